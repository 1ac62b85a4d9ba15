#include "matching/matching_snapshot.hpp"

#include <shared_mutex>

#include "core/app.hpp"

namespace orvanta {

// A value copy is deep: the records hold their lists by value.
State matchingSnapshotLocked(const State& state) { return state; }

State matchingSnapshot(App& app) {
  std::shared_lock lock(app.mu);
  return matchingSnapshotLocked(app.state);
}

}  // namespace orvanta
