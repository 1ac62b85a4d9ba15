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

}  // namespace orvanta
