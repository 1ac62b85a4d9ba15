/*
 * Refreshes the stored matches of one opportunity or signal for a chosen set of people without
 * rescoring anyone else. Both update functions prepare the record against the shared scoring
 * context, then merge the kept matches with the targets' new ones. An opportunity is then sorted
 * and gets new teams if a target touches the team pool, while a signal is scored in the form of an
 * opportunity and has no teams. Both renew the match fingerprint last. A TargetedScoring refers to
 * the caller's people and context and must not outlive them.
 */
#include "matching/targeted_scoring.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/text.hpp"
#include "expertise/profile_summary.hpp"
#include "matching/award_evidence.hpp"
#include "matching/evidence_scorer.hpp"
#include "matching/fingerprints.hpp"
#include "matching/scoring_pass.hpp"
#include "matching/team_builder.hpp"

namespace orvanta {
namespace {

// Teams are drawn from the ten best matches.
constexpr std::size_t kTeamPoolSize = 10;

// Expects the list best first, since only its first ten entries are looked at.
bool targetInTopMatches(const std::vector<FacultyMatch>& matches, const IDSet& targets) {
  const std::size_t n = std::min(matches.size(), kTeamPoolSize);
  return std::any_of(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(n),
                     [&](const FacultyMatch& m) { return targets.contains(m.FacultyID); });
}

bool targetInTeams(const std::vector<TeamRecommendation>& teams, const IDSet& targets) {
  return std::any_of(teams.begin(), teams.end(), [&](const TeamRecommendation& t) {
    return std::any_of(t.FacultyIDs.begin(), t.FacultyIDs.end(),
                       [&](const std::string& id) { return targets.contains(id); });
  });
}

// The stored matches of people outside the targets, in order, then the target
// people's fresh pairs that reach minScore, ranked in the whole population.
// The stored list is reused in place.
std::vector<FacultyMatch> mergedMatches(std::vector<FacultyMatch>&& current, EvidenceItem& item,
                                        const TargetedScoring& run, int minScore) {
  std::vector<FacultyMatch> merged = std::move(current);
  std::erase_if(merged, [&](const FacultyMatch& m) { return run.targetIDs.contains(m.FacultyID); });
  for (std::size_t position : run.targetPositions) {
    if (auto match = scoreFacultyEvidenceKept(item, minScore, *run.people[position], position)) {
      merged.push_back(std::move(*match));
    }
  }
  // Runs over the kept matches too, since a pair that came, went or moved can shift their rank.
  assignPercentiles(merged, run.people.size());
  return merged;
}

}  // namespace

IDSet stringSet(const std::vector<std::string>& ids) {
  IDSet set;
  for (const std::string& id : ids) {
    if (!trimSpaceView(id).empty()) set.insert(id);
  }
  return set;
}

TargetedScoring::TargetedScoring(const PeopleRefs& people, const ScoringContext& ctx,
                                 std::string populationFingerprint, IDSet targetIDs)
    : people(people),
      ctx(ctx),
      populationFingerprint(std::move(populationFingerprint)),
      targetIDs(std::move(targetIDs)) {
  // The targetIDs parameter has been moved from by now, so the loop must read the member through
  // this.
  for (std::size_t i = 0; i < people.size(); ++i) {
    if (this->targetIDs.contains(people[i]->ID)) targetPositions.push_back(i);
  }
}

void updateOpportunityFacultySubset(Opportunity& opportunity, const TargetedScoring& run) {
  auto prepared = prepareOpportunity(run.ctx, opportunity);
  EvidenceItem item(run.ctx, opportunity, *prepared, currentYear());
  // Has to run before the merge moves Matches away. It catches a target who was in the old pool or
  // teams and may now drop out.
  bool teamsAffected = targetInTopMatches(opportunity.Matches, run.targetIDs) ||
                       targetInTeams(opportunity.Teams, run.targetIDs);
  std::vector<FacultyMatch> matches =
      mergedMatches(std::move(opportunity.Matches), item, run, kOpportunityMatchMinScore);
  sortByScoreThenConfidence(matches);
  // Needs the sorted list. A target rising from 14th to 8th is caught only here; one moving from
  // 14th to 12th leaves the stored teams and TeamScore as they are.
  teamsAffected = teamsAffected || targetInTopMatches(matches, run.targetIDs);
  opportunity.Matches = std::move(matches);
  opportunity.PastRecipients = pastRecipientsForOpportunity(item.Awards);
  // After the sort the front match has the highest score.
  opportunity.MatchScore = opportunity.Matches.empty() ? 0 : opportunity.Matches.front().Score;
  if (teamsAffected) {
    opportunity.Teams = buildTeams(opportunity.Matches, run.ctx, opportunity);
    opportunity.TeamScore = opportunity.Teams.empty() ? 0 : opportunity.Teams.front().Score;
  }
  opportunity.MatchFingerprint =
      opportunityMatchFingerprint(run.populationFingerprint, opportunity);
}

void updateNewsFacultySubset(NewsItem& item, const TargetedScoring& run) {
  const Opportunity asOpportunity = newsAsOpportunity(item);
  auto prepared = prepareOpportunity(run.ctx, asOpportunity);
  EvidenceItem scored(run.ctx, asOpportunity, *prepared, currentYear());
  // Ranked by score only, which the percentiles already did.
  std::vector<FacultyMatch> matches =
      mergedMatches(std::move(item.FacultyMatches), scored, run, kSignalMatchMinScore);
  storeSignalMatches(item, std::move(matches));
  item.MatchFingerprint = newsMatchFingerprint(run.populationFingerprint, item);
}

}  // namespace orvanta
