#include "matching/match_commit.hpp"

#include <utility>

namespace orvanta {

bool commitMatchResults(State& live, State& snapshot) {
  if (live.Opportunities.size() != snapshot.Opportunities.size() ||
      live.News.size() != snapshot.News.size()) {
    return false;
  }
  for (std::size_t i = 0; i < live.Opportunities.size(); ++i) {
    Opportunity& to = live.Opportunities[i];
    Opportunity& from = snapshot.Opportunities[i];
    to.Matches = std::move(from.Matches);
    to.MatchScore = from.MatchScore;
    to.Teams = std::move(from.Teams);
    to.TeamScore = from.TeamScore;
    to.PastRecipients = std::move(from.PastRecipients);
    to.MatchFingerprint = std::move(from.MatchFingerprint);
  }
  for (std::size_t i = 0; i < live.News.size(); ++i) {
    NewsItem& to = live.News[i];
    NewsItem& from = snapshot.News[i];
    to.FacultyMatches = std::move(from.FacultyMatches);
    to.DepartmentIDs = std::move(from.DepartmentIDs);
    to.SignalStrength = from.SignalStrength;
    to.MatchFingerprint = std::move(from.MatchFingerprint);
  }
  return true;
}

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
