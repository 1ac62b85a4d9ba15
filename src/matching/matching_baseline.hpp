#pragma once

#include <cstdint>

#include "core/state.hpp"

namespace orvanta {

// The baseline version the load compares with the stored one.
inline constexpr const char* kMatchingBaselineVersion =
    "entity-delta-v6/evidence-fit-v7.4-structural-program-identity";

struct MatchingDirtyCounts {
  std::int64_t staleOpportunities = 0;
  std::int64_t staleSignals = 0;
  std::int64_t openOpportunities = 0;
};

// How many saved matches no longer fit their inputs. The caller holds the
// read lock of mu.
MatchingDirtyCounts matchingDirtyCounts(const State& state);

// The per-entity fingerprints of the given state, with the current version.
MatchingBaseline snapshotMatchingBaseline(const State& state);

}  // namespace orvanta
