#pragma once

// Copies of the state that exports and reports build from without a lock.

#include "core/state.hpp"

namespace orvanta {

struct App;

// The state as users see it (the enabled-people view), copied under the read
// lock of mu, so nothing changes under the builders once it is released.
State enabledViewSnapshot(App& app);

// The state as stored, copied under the read lock of mu.
State storedSnapshot(App& app);

}  // namespace orvanta
