#include "reports/view_snapshot.hpp"

#include <shared_mutex>

#include "core/app.hpp"
#include "matching/projection.hpp"

namespace orvanta {

State enabledViewSnapshot(App& app) {
  // The projection returns independent copies of every list, so it can be
  // taken straight from the shared state without a second copy.
  std::shared_lock lock(app.mu);
  return projectStateForSelection(app.state);
}

State storedSnapshot(App& app) {
  std::shared_lock lock(app.mu);
  return app.state;
}

}  // namespace orvanta
