#pragma once

#include "core/context.hpp"
#include "core/error.hpp"
#include "refresh/refresh_collectors.hpp"

namespace orvanta {

struct App;

// Starts an opportunity refresh as the one background job. False, with
// nothing changed, when a job already holds the slot. The caller must not
// hold mu.
bool startRefresh(App& app, bool deep,
                  const RefreshCollectors& collectors = liveRefreshCollectors());

// One whole opportunity refresh pass, run on the caller's thread. Source
// failures end up in the source rows; the only error returned is that of the
// final save. The caller must not hold mu.
Status refreshAllWithContext(App& app, bool deep, const Context& ctx,
                             const RefreshCollectors& collectors = liveRefreshCollectors());

}  // namespace orvanta
