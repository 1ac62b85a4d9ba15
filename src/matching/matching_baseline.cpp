#include "matching/matching_baseline.hpp"

namespace orvanta {

// Fingerprints join with the matching rules; until then nothing counts as stale.
MatchingDirtyCounts matchingDirtyCounts(const State&) { return {}; }

// Least form until the fingerprints exist: the current version and empty tables.
MatchingBaseline snapshotMatchingBaseline(const State&) {
  return MatchingBaseline{.Version = kMatchingBaselineVersion};
}

}  // namespace orvanta
