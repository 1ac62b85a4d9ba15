#pragma once

#include "core/state.hpp"

namespace orvanta {

// The state as users see it: match, team and signal-match lists limited to
// enabled people. The caller holds the read lock of the state.
State projectStateForSelection(const State& state);

}  // namespace orvanta
