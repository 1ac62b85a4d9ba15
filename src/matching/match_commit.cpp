/*
 * Moves match results from a scored snapshot into the live state, or empties them. Records are
 * paired by position, so both states must list the same records in the same order; the function
 * itself compares just the sizes.
 */
#include "matching/match_commit.hpp"

#include <utility>

namespace orvanta {

bool commitMatchResults(State& live, State& snapshot) {
  // Checked before the first write, so a refusal leaves both states untouched.
  if (live.Opportunities.size() != snapshot.Opportunities.size() ||
      live.News.size() != snapshot.News.size()) {
    return false;
  }
  for (std::size_t i = 0; i < live.Opportunities.size(); ++i) {
    Opportunity& to = live.Opportunities[i];
    Opportunity& from = snapshot.Opportunities[i];
    // Swapped, not assigned: the replaced results are freed with the
    // snapshot, after the caller's lock.
    std::swap(to.Matches, from.Matches);
    // Plain scores are copied, as they own no memory worth handing back.
    to.MatchScore = from.MatchScore;
    std::swap(to.Teams, from.Teams);
    to.TeamScore = from.TeamScore;
    std::swap(to.PastRecipients, from.PastRecipients);
    std::swap(to.MatchFingerprint, from.MatchFingerprint);
  }
  for (std::size_t i = 0; i < live.News.size(); ++i) {
    NewsItem& to = live.News[i];
    NewsItem& from = snapshot.News[i];
    std::swap(to.FacultyMatches, from.FacultyMatches);
    std::swap(to.DepartmentIDs, from.DepartmentIDs);
    to.SignalStrength = from.SignalStrength;
    std::swap(to.MatchFingerprint, from.MatchFingerprint);
  }
  return true;
}

// Keeps the records themselves and drops the population hash along with their fingerprints, so
// none of these still describes the removed matches.
void clearMatchingResults(State& state) {
  for (Opportunity& o : state.Opportunities) {
    o.Matches.clear();
    o.Teams.clear();
    o.MatchScore = 0;
    o.TeamScore = 0;
    o.MatchFingerprint.clear();
  }
  for (NewsItem& n : state.News) {
    n.FacultyMatches.clear();
    n.DepartmentIDs.clear();
    n.MatchFingerprint.clear();
  }
  state.MatchingPopulationHash.clear();
}

}  // namespace orvanta
