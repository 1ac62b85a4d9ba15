#include "matching/matching_pending.hpp"

#include "core/dates.hpp"
#include "core/text.hpp"

namespace orvanta {

void markMatchingPendingLocked(State& state, std::string_view reason) {
  state.MatchingPending = true;
  state.MatchingPendingReason = trimSpace(reason);
  state.MatchingPendingAt = nowISO();
  state.MatchingStatus =
      state.Opportunities.empty() ? kMatchingWaitingStatus : kMatchingPendingStatus;
}

}  // namespace orvanta
