#include "refresh/refresh_job.hpp"

#include "core/log.hpp"

namespace orvanta {

// The collectors are not wired into a refresh pass yet: a pass reports that it
// did nothing, and no job starts.

bool startRefresh(App&, bool, const RefreshCollectors&) { return false; }

Status refreshAllWithContext(App&, bool, const Context&, const RefreshCollectors&) {
  ORV_LOG(
      "opportunity refresh: the refresh pass is not available in this version; nothing was "
      "collected");
  return {};
}

}  // namespace orvanta
