#pragma once

#include <string_view>

#include "core/state.hpp"
#include "matching/matching_baseline.hpp"

namespace orvanta {

inline constexpr const char* kMatchingPendingStatus =
    "Pending — changes detected; click Perform Matching when ready";
inline constexpr const char* kMatchingWaitingStatus =
    "Waiting for opportunities — matching will be user initiated";
inline constexpr const char* kMatchingUnaffectedStatus =
    "Current — change did not affect active matching inputs";

// Marks matching pending for the given reason. The caller holds the write
// lock of mu (or, at load, no other task exists). Neither saves nor starts a run.
void markMatchingPendingLocked(State& state, std::string_view reason);

// Lowers the pending mark: not pending, no reason, no time.
void clearMatchingPendingLocked(State& state);

struct App;

// Reports changed matching inputs: compares the state with the stored
// baseline and marks matching pending for the reason when anything differs
// or the baseline is unusable; otherwise clears the mark and records that the
// change did not affect matching. Then saves. Takes the write lock of mu
// itself; the caller must not hold it. Never starts a run.
void markMatchingPending(App& app, std::string_view reason);

// The dirty counts of the live state, taken under the read lock of mu; the
// caller must not hold it.
MatchingDirtyCounts liveMatchingDirtyCounts(App& app);

}  // namespace orvanta
