#include "matching/matching_pending.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/dates.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "matching/matching_baseline.hpp"

namespace orvanta {

void markMatchingPendingLocked(State& state, std::string_view reason) {
  state.MatchingPending = true;
  state.MatchingPendingReason = trimSpace(reason);
  state.MatchingPendingAt = nowISO();
  state.MatchingStatus =
      state.Opportunities.empty() ? kMatchingWaitingStatus : kMatchingPendingStatus;
}

void clearMatchingPendingLocked(State& state) {
  state.MatchingPending = false;
  state.MatchingPendingReason.clear();
  state.MatchingPendingAt.clear();
}

void markMatchingPending(App& app, std::string_view reason) {
  {
    std::unique_lock lock(app.mu);
    if (matchingDeltaFromBaseline(app.state).hasWork()) {
      markMatchingPendingLocked(app.state, reason);
    } else {
      clearMatchingPendingLocked(app.state);
      app.state.MatchingStatus = kMatchingUnaffectedStatus;
    }
  }
  saveOrLog(app, "the matching status");
}

MatchingDirtyCounts liveMatchingDirtyCounts(App& app) {
  std::shared_lock lock(app.mu);
  return matchingDirtyCounts(app.state);
}

}  // namespace orvanta
