#pragma once

// The matching baseline (per-entity fingerprints at the last committed run),
// the delta of a state against it, and the count of stale stored matches.

#include <cstdint>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "matching/fingerprints.hpp"

namespace orvanta {

// The baseline version the load compares with the stored one.
inline constexpr const char* kMatchingBaselineVersion =
    "entity-delta-v6/evidence-fit-v7.4-structural-program-identity";

// What differs between a state and its stored baseline. The id lists are
// sorted person ids, opportunity keys and signal keys.
struct matchingDelta {
  bool Full = false;  // the baseline cannot be used: rescore everything
  std::vector<std::string> FacultyIDs{};
  std::vector<std::string> OpportunityIDs{};
  std::vector<std::string> NewsIDs{};

  bool hasWork() const {
    return Full || !FacultyIDs.empty() || !OpportunityIDs.empty() || !NewsIDs.empty();
  }
};

struct MatchingDirtyCounts {
  std::int64_t staleOpportunities = 0;
  std::int64_t staleSignals = 0;
  std::int64_t openOpportunities = 0;
};

// How many stored matches no longer fit their inputs: open opportunities and
// signals whose stored match fingerprint differs from a fresh one, and the
// number of open opportunities. Closed opportunities count nowhere. The
// caller holds the read lock of mu.
MatchingDirtyCounts matchingDirtyCounts(const State& state);
// The same with the state's population fingerprint computed by the caller.
MatchingDirtyCounts matchingDirtyCounts(const State& state, const std::string& population);

// The current baseline entries of a state. People: "active" with their match
// data and funding evidence when enabled, else "inactive". Opportunities:
// material fingerprint and whether closed. Signals: material fingerprint.
FingerprintMap matchingBaselineFacultyMap(const State& state);
FingerprintMap matchingBaselineFacultyMap(const State& state,
                                          const MatchDataFingerprints& fingerprints);
FingerprintMap matchingBaselineOpportunityMap(const State& state);
FingerprintMap matchingBaselineNewsMap(const State& state);

// The per-entity fingerprints of the given state, with the current version.
// Its maps are present even when empty, so that a stored empty roster or
// feed keeps the baseline usable.
MatchingBaseline snapshotMatchingBaseline(const State& state);
MatchingBaseline snapshotMatchingBaseline(const State& state,
                                          const MatchDataFingerprints& fingerprints);

// The sorted keys present in either map whose values differ; a missing
// entry counts as empty text.
std::vector<std::string> changedFacultyFingerprintIDs(const FingerprintMap& a,
                                                      const FingerprintMap& b);

// The state against its own stored baseline: Full when the stored version
// is another one or a stored map is missing (null).
matchingDelta matchingDeltaFromBaseline(const State& state);
matchingDelta matchingDeltaFromBaseline(const State& state,
                                        const MatchDataFingerprints& fingerprints);
// The same against the state's baseline taken now (snapshotMatchingBaseline),
// which a run that computed it records at its commit.
matchingDelta matchingDeltaFromBaseline(const State& state, const MatchingBaseline& current);

// One line for status texts: "full matching baseline update", the counts of
// changed people, opportunities and signals, or "no matching-relevant changes".
std::string matchingDeltaSummary(const matchingDelta& delta);

}  // namespace orvanta
