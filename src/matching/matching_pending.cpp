#include "matching/matching_pending.hpp"

#include <mutex>

#include "core/app.hpp"
#include "core/dates.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"

namespace orvanta {

void markMatchingPendingLocked(State& state, std::string_view reason) {
  state.MatchingPending = true;
  state.MatchingPendingReason = trimSpace(reason);
  state.MatchingPendingAt = nowISO();
  state.MatchingStatus =
      state.Opportunities.empty() ? kMatchingWaitingStatus : kMatchingPendingStatus;
}

// Until the baseline comparison exists every report marks matching pending.
void markMatchingPending(App& app, std::string_view reason) {
  {
    std::unique_lock lock(app.mu);
    markMatchingPendingLocked(app.state, reason);
  }
  (void)save(app);
}

}  // namespace orvanta
