#pragma once

// The outcome of a funded-project refresh, kept from the two award source
// cards by the same rules as the opportunity sources.

#include <string>
#include <vector>

#include "core/state.hpp"

namespace orvanta {

// Ids of the award source cards that need a retry, failed, or (once a refresh
// has run) were never reached; sorted, each once.
std::vector<std::string> fundedFailedSourceIDs(const State& state);

// Stores the failed list and sets the funded refresh status and message:
// "NOT RUN" before any refresh, else "PARTIAL" with failed cards, else
// "COMPLETE", which also moves lastFundedProjectCompleteRefresh. The caller
// holds the write lock.
void updateFundedProjectRefreshCompletenessLocked(State& state);

// The start of a full refresh: both cards "QUEUED", the status "RUNNING" and
// no failed source yet. The caller holds the write lock.
void prepareFundedProjectRefreshAttemptLocked(State& state);

// The end of a full refresh attempt, also a cancelled one: the attempt is
// stamped and the completeness recomputed, so cards it did not reach count
// as failed. The caller holds the write lock.
void finalizeFundedProjectRefreshAttemptLocked(State& state);

// What a funded-project refresh leaves, for its end line in the log:
// "3060 funded project records · 2 sources ok · 0 failed".
std::string fundedRefreshCounts(const State& state);

}  // namespace orvanta
