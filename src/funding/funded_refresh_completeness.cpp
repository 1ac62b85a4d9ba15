/*
 * Derives the funded refresh status, its message and the failed list from the source cards and the
 * time of the last attempt. A full refresh calls the prepare step before its work and the finalize
 * step after it; a retry calls just the recomputation at its end. The functions that change the
 * state expect the write lock to be held.
 */
#include "funding/funded_refresh_completeness.hpp"

#include <fmt/format.h>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "funding/funded_sources.hpp"
#include "refresh/source_health.hpp"

namespace orvanta {

std::vector<std::string> fundedFailedSourceIDs(const State& state) {
  return failedSourceIDs(state.FundedProjectSources, state.LastFundedProjectRefresh);
}

// The failed list is stored first, and the status follows from it. An empty or blank attempt time
// wins over failed cards, so a state that has had no refresh reads as not run.
void updateFundedProjectRefreshCompletenessLocked(State& state) {
  state.FundedProjectRefreshFailedSources = fundedFailedSourceIDs(state);
  const auto failed = state.FundedProjectRefreshFailedSources.size();
  if (trimSpaceView(state.LastFundedProjectRefresh).empty()) {
    state.FundedProjectRefreshStatus = kRefreshNotRun;
    state.FundedProjectRefreshMessage = "Funding sources have not been refreshed yet";
  } else if (failed > 0) {
    state.FundedProjectRefreshStatus = kRefreshPartial;
    state.FundedProjectRefreshMessage = fmt::format(
        "Partial refresh: {} funding source(s) need retry; prior verified award records were "
        "preserved where available",
        failed);
  } else {
    state.FundedProjectRefreshStatus = kRefreshComplete;
    state.FundedProjectRefreshMessage = "All funded-project sources completed successfully";
    // Copies the attempt's time instead of reading the clock, so when a retry clears the last
    // failure the complete time is that of the last stamped attempt.
    state.LastFundedProjectCompleteRefresh = state.LastFundedProjectRefresh;
  }
}

void prepareFundedProjectRefreshAttemptLocked(State& state) {
  // Must precede the loop, which reaches only the cards already in the list.
  ensureFundedProjectSources(state);
  for (FundedProjectSourceHealth& card : state.FundedProjectSources) {
    card.Status = kSourceQueued;
    card.Message = "Waiting for this refresh attempt";
  }
  state.FundedProjectRefreshStatus = kRefreshRunning;
  state.FundedProjectRefreshMessage = "Funding refresh is running";
  state.FundedProjectRefreshFailedSources = List<std::string>::emptyValue();
}

void finalizeFundedProjectRefreshAttemptLocked(State& state) {
  // The stamp comes before the recomputation, which would otherwise report the first attempt as
  // not run.
  state.LastFundedProjectRefresh = nowISO();
  updateFundedProjectRefreshCompletenessLocked(state);
}

// Uses the stored failed list and does not judge the cards again, so the figure is as fresh as the
// last completeness update.
std::string fundedRefreshCounts(const State& state) {
  return fmt::format(
      "{} funded project records · {}", state.FundedProjects.size(),
      sourceCounts(state.FundedProjectSources, state.FundedProjectRefreshFailedSources.size()));
}

}  // namespace orvanta
