#pragma once

// Rescoring only some people of one opportunity or signal: every other stored
// match is kept, the target people's pairs are scored afresh, and teams are
// rebuilt only where a target person is or could become a member.

#include <string>
#include <unordered_set>
#include <vector>

#include "core/state.hpp"
#include "matching/scoring_context.hpp"

namespace orvanta {

using IDSet = std::unordered_set<std::string>;

// The ids that are not blank (untrimmed ids are the keys).
IDSet stringSet(const std::vector<std::string>& ids);

// What every targeted update of one pass shares.
struct TargetedScoring {
  TargetedScoring(const PeopleRefs& people, const ScoringContext& ctx,
                  std::string populationFingerprint, IDSet targetIDs);

  const PeopleRefs& people;  // the enabled people, in roster order
  const ScoringContext& ctx;
  std::string populationFingerprint;
  IDSet targetIDs;
  // The positions in people of the enabled target people, in roster order:
  // the order new pairs are appended in. A target person no longer enabled is
  // not here and so loses the match.
  std::vector<std::size_t> targetPositions;
};

// Rescores the target people of one opportunity in place and renews its
// match fingerprint.
void updateOpportunityFacultySubset(Opportunity& opportunity, const TargetedScoring& run);
// The same for one signal.
void updateNewsFacultySubset(NewsItem& item, const TargetedScoring& run);

}  // namespace orvanta
