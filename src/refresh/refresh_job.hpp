#pragma once

#include "core/context.hpp"
#include "core/error.hpp"

namespace orvanta {

struct App;

// Starts an opportunity refresh as the one background job; false when a job
// runs (or none can start).
bool startRefresh(App& app, bool deep);

// One whole opportunity refresh pass, run on the caller's thread.
Status refreshAllWithContext(App& app, bool deep, const Context& ctx);

}  // namespace orvanta
