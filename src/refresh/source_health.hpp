#pragma once

// The health row of each opportunity source and the outcome of a whole
// refresh attempt. Collectors never abort a refresh: each reports a status
// word, and these rules turn the words into the attempt bookkeeping that the
// retry of failed sources and the page rely on.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.hpp"
#include "core/state.hpp"
#include "core/text.hpp"

namespace orvanta {

struct App;

// Status words of a source row.
inline constexpr std::string_view kSourceQueued = "QUEUED";
inline constexpr std::string_view kSourceUpdating = "UPDATING";
inline constexpr std::string_view kSourceNotRun = "NOT RUN";
inline constexpr std::string_view kSourceOK = "OK";
inline constexpr std::string_view kSourceLive = "LIVE";
inline constexpr std::string_view kSourceUpToDate = "UP TO DATE";
inline constexpr std::string_view kSourceWarning = "WARNING";
inline constexpr std::string_view kSourceError = "ERROR";

// Outcomes of a whole refresh attempt, and the word while one runs.
inline constexpr std::string_view kRefreshRunning = "RUNNING";
inline constexpr std::string_view kRefreshNotRun = "NOT RUN";
inline constexpr std::string_view kRefreshPartial = "PARTIAL";
inline constexpr std::string_view kRefreshComplete = "COMPLETE";

// The NSF catalog and Grants.gov rows: full catalogues that only a whole
// refresh pass reads.
bool isFederalCatalogSource(std::string_view id);
// Those two and the university news: sources whose results feed each other,
// read only by the whole pass. Every other row is a direct funder source.
bool isCoupledRefreshSource(std::string_view id);

// Whether a status is the given word, compared after trimming and without
// regard to letter case.
bool statusIs(std::string_view status, std::string_view word);

// "OK", "LIVE" or "UP TO DATE", in any letter case and with blanks around.
bool healthStatusSuccessful(std::string_view status);
// "WARNING" or "ERROR", likewise.
bool healthStatusFailed(std::string_view status);
// Empty, "NOT RUN", "QUEUED" or "UPDATING": an attempt never reached the row.
bool healthStatusUnattempted(std::string_view status);

// The attempt bookkeeping of one report. Every report stamps lastChecked; a
// success also stamps lastSuccess and clears the retry flag and the failure
// count; a failure sets the flag and counts up; any other word stamps only.
// Serves the opportunity rows and the award source cards alike.
template <class Row>
void updateSourceAttemptHealth(Row& row, std::string_view status) {
  row.LastChecked = nowISO();
  if (healthStatusSuccessful(status)) {
    row.LastSuccess = row.LastChecked;
    row.NeedsRetry = false;
    row.ConsecutiveFailures = 0;
  } else if (healthStatusFailed(status)) {
    row.NeedsRetry = true;
    ++row.ConsecutiveFailures;
  }
}

// The ids of rows that need a retry or failed; once a refresh has run
// (lastRefresh not blank), also of rows it never reached. Sorted by byte
// value, each once.
template <class Row>
std::vector<std::string> failedSourceIDs(const std::vector<Row>& rows,
                                         std::string_view lastRefresh) {
  const bool attempted = !trimSpaceView(lastRefresh).empty();
  std::vector<std::string> ids;
  for (const Row& row : rows) {
    if (row.NeedsRetry || healthStatusFailed(row.Status) ||
        (attempted && healthStatusUnattempted(row.Status))) {
      ids.push_back(row.ID);
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Reports one source: the first row with exactly this id takes the status,
// message and count, and its attempt bookkeeping. An unknown id changes
// nothing. Takes the write lock of app.mu itself; the caller saves.
void setSource(App& app, std::string_view id, std::string_view status, std::string_view message,
               std::int64_t count);

std::vector<std::string> opportunityFailedSourceIDs(const State& state);

// For a job's end line in the log: "20 sources ok · 1 failed", the rows whose
// last status succeeded and the refresh's list of failed sources.
std::string sourceCountsText(std::size_t ok, std::size_t failed);
template <class Row>
std::string sourceCounts(const std::vector<Row>& rows, std::size_t failed) {
  const auto ok = std::count_if(rows.begin(), rows.end(),
                                [](const Row& row) { return healthStatusSuccessful(row.Status); });
  return sourceCountsText(static_cast<std::size_t>(ok), failed);
}

// What an opportunity refresh leaves, for its end line in the log:
// "312 opportunities · 40 signals · 20 sources ok · 1 failed".
std::string opportunityRefreshCounts(const State& state);

// Recomputes the failed list and the refresh outcome from the source rows:
// "NOT RUN" before any attempt, else "PARTIAL" with failed rows, else
// "COMPLETE", which also moves lastOpportunityCompleteRefresh. The caller
// holds the write lock.
void updateOpportunityRefreshCompletenessLocked(State& state);

// Ends an attempt: stamps lastOpportunityRefresh, then recomputes the outcome.
void finalizeOpportunityRefreshAttemptLocked(State& state);

// At load: fills an empty opportunity or funded-project refresh status of an
// older state file from its stored rows. A stored status stays as it is.
// Returns whether it filled one.
bool inferLegacyRefreshIntegrity(State& state);

// What a refresh the program stopped in the middle of says afterwards.
inline constexpr std::string_view kInterruptedMessage =
    "Interrupted: the program stopped during this refresh";

// At load, when nothing can still be running: an opportunity or funded-project
// refresh left running by a process that is gone becomes what a failed one
// leaves. Rows it left "QUEUED" or "UPDATING" failed with the interrupted
// message and need a retry; a status left "RUNNING" is finalised as the end of
// a cancelled refresh does, otherwise the outcome is recomputed from the rows.
// Returns whether it changed the state.
bool settleInterruptedRefreshes(State& state);

}  // namespace orvanta
