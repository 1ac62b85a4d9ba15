/*
 * The source rows decide everything here: setSource writes one report onto its row, and the
 * outcome of a whole refresh is derived from the rows instead of being tracked separately. Rows
 * must therefore hold their final status before an outcome is computed. The two passes meant for
 * load time repair state left by an interrupted or older run through the same derivation.
 */
#include "refresh/source_health.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "core/app.hpp"
#include "funding/funded_refresh_completeness.hpp"
#include "refresh/nsf_coverage.hpp"
#include "refresh/signals.hpp"

namespace orvanta {

bool isFederalCatalogSource(std::string_view id) {
  return id == kNSFFullSourceID || id == kGrantsGovSourceID;
}

// Signal production skips these rows when it scans funder pages, so a source added here also stops
// yielding page links.
bool isCoupledRefreshSource(std::string_view id) {
  return isFederalCatalogSource(id) || id == kQRUNewsSourceID;
}

namespace {

// Only the status is trimmed; the words are just lowercased, so a word with outer blanks would
// never match.
bool statusIsAny(std::string_view status, std::initializer_list<std::string_view> words) {
  const std::string folded = toLowerUnicode(trimSpaceView(status));
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return folded == asciiLower(w); });
}

}  // namespace

bool statusIs(std::string_view status, std::string_view word) {
  return statusIsAny(status, {word});
}

bool healthStatusSuccessful(std::string_view status) {
  return statusIsAny(status, {kSourceOK, kSourceLive, kSourceUpToDate});
}

bool healthStatusFailed(std::string_view status) {
  return statusIsAny(status, {kSourceWarning, kSourceError});
}

// Together with the two checks above, this splits the eight source words into disjoint groups. A
// word outside them is neither failed nor unattempted, so its row is listed as failed only while
// NeedsRetry is set.
bool healthStatusUnattempted(std::string_view status) {
  return statusIsAny(status, {"", kSourceNotRun, kSourceQueued, kSourceUpdating});
}

void setSource(App& app, std::string_view id, std::string_view status, std::string_view message,
               std::int64_t count) {
  StateWriteLock lock(app);
  auto& rows = app.state.Sources;
  auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.ID == id; });
  if (row == rows.end()) return;
  row->Status = status;
  row->Message = message;
  row->Count = count;
  // Starting from zero, WARNING, UPDATING, WARNING leaves two consecutive failures, because
  // UPDATING only stamps the check time; a following OK resets the count.
  updateSourceAttemptHealth(*row, status);
}

std::vector<std::string> opportunityFailedSourceIDs(const State& state) {
  return failedSourceIDs(state.Sources, state.LastOpportunityRefresh);
}

std::string sourceCountsText(std::size_t ok, std::size_t failed) {
  return fmt::format("{} sources ok · {} failed", ok, failed);
}

// Reads the stored failed list without recomputing it, so the outcome must be settled before this
// is called.
std::string opportunityRefreshCounts(const State& state) {
  return fmt::format("{} opportunities · {} signals · {}", state.Opportunities.size(),
                     state.News.size(),
                     sourceCounts(state.Sources, state.OpportunityRefreshFailedSources.size()));
}

void updateOpportunityRefreshCompletenessLocked(State& state) {
  state.OpportunityRefreshFailedSources = opportunityFailedSourceIDs(state);
  const auto failed = state.OpportunityRefreshFailedSources.size();
  if (trimSpaceView(state.LastOpportunityRefresh).empty()) {
    state.OpportunityRefreshStatus = kRefreshNotRun;
    state.OpportunityRefreshMessage = "Opportunity sources have not been refreshed yet";
  } else if (failed > 0) {
    state.OpportunityRefreshStatus = kRefreshPartial;
    state.OpportunityRefreshMessage = fmt::format(
        "Partial refresh: {} source(s) failed or returned incomplete results; last verified "
        "records were preserved where available",
        failed);
  } else {
    state.OpportunityRefreshStatus = kRefreshComplete;
    state.OpportunityRefreshMessage =
        "All configured opportunity/signal sources completed successfully";
    // Copies the attempt's stamp, not the current time, so a later recompute cannot date
    // completion after the attempt. A partial outcome leaves the older value.
    state.LastOpportunityCompleteRefresh = state.LastOpportunityRefresh;
  }
}

void finalizeOpportunityRefreshAttemptLocked(State& state) {
  // Stamped first because unreached rows count as failed only once this is set; on a first run, a
  // blank value would yield NOT RUN.
  state.LastOpportunityRefresh = nowISO();
  updateOpportunityRefreshCompletenessLocked(state);
}

namespace {

template <class Rows>
bool failInterruptedRows(Rows& rows) {
  bool changed = false;
  for (auto& row : rows) {
    if (!statusIsAny(row.Status, {kSourceQueued, kSourceUpdating})) continue;
    row.Status = kSourceError;
    row.Message = kInterruptedMessage;
    updateSourceAttemptHealth(row, kSourceError);
    changed = true;
  }
  return changed;
}

}  // namespace

bool settleInterruptedRefreshes(State& state) {
  // Rows are failed before any outcome is computed, since the outcome reads them. Both calls run
  // unconditionally, so one changed list never hides the other.
  const bool opportunityRows = failInterruptedRows(state.Sources);
  const bool fundedRows = failInterruptedRows(state.FundedProjectSources);
  const bool opportunityRunning = statusIs(state.OpportunityRefreshStatus, kRefreshRunning);
  const bool fundedRunning = statusIs(state.FundedProjectRefreshStatus, kRefreshRunning);
  if (opportunityRunning) {
    finalizeOpportunityRefreshAttemptLocked(state);
  } else if (opportunityRows) {
    // Only rows were left unfinished, so the time of the last whole attempt stays as it was.
    updateOpportunityRefreshCompletenessLocked(state);
  }
  if (fundedRunning) {
    finalizeFundedProjectRefreshAttemptLocked(state);
  } else if (fundedRows) {
    updateFundedProjectRefreshCompletenessLocked(state);
  }
  return opportunityRows || fundedRows || opportunityRunning || fundedRunning;
}

bool inferLegacyRefreshIntegrity(State& state) {
  // Both flags are taken before the updates, which fill the very status being tested.
  bool opportunities = trimSpaceView(state.OpportunityRefreshStatus).empty();
  bool funded = trimSpaceView(state.FundedProjectRefreshStatus).empty();
  if (opportunities) updateOpportunityRefreshCompletenessLocked(state);
  if (funded) updateFundedProjectRefreshCompletenessLocked(state);
  return opportunities || funded;
}

}  // namespace orvanta
