#pragma once

#include <string_view>

#include "core/state.hpp"

namespace orvanta {

inline constexpr const char* kMatchingPendingStatus =
    "Pending — changes detected; click Perform Matching when ready";
inline constexpr const char* kMatchingWaitingStatus =
    "Waiting for opportunities — matching will be user initiated";

// Marks matching pending for the given reason. The caller holds the write
// lock of mu (or, at load, no other task exists). Neither saves nor starts a run.
void markMatchingPendingLocked(State& state, std::string_view reason);

struct App;

// Reports changed matching inputs: marks matching pending for the reason (or
// clears the mark when nothing matching reads changed), then saves. Takes the
// write lock of mu itself; the caller must not hold it. Never starts a run.
void markMatchingPending(App& app, std::string_view reason);

}  // namespace orvanta
