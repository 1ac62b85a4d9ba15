#pragma once

// The single background job: taking the slot, reporting progress, honouring
// cancellation and giving the slot back. Every job goes through startJob (or
// runJobInRequest for a job that answers inside its request), so the start
// and end bookkeeping exists once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/app.hpp"
#include "core/context.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/progress.hpp"
#include "json/field_table.hpp"

namespace orvanta {

// The answer to a start refused because another job holds the slot.
inline constexpr const char* kJobSlotBusyText =
    "ORVANTA is already running another refresh, validation, matching, or Idea Match job";

// The job's first progress, written when it takes the slot.
struct JobStart {
  std::string stage{};
  std::string detail{};
  std::int64_t percent = 0;
};

// How a job ended. The end bookkeeping writes it into the progress record.
struct JobOutcome {
  enum class Kind { Complete, Cancelled, Failed };

  Kind kind = Kind::Complete;
  std::string stage = "Complete";
  std::optional<std::string> detail{};        // none: the detail stays as the job left it
  std::optional<std::int64_t> percent = 100;  // none: the percentage stays as the job left it
  std::string error{};                        // the failure's text; empty unless Failed
  // What the job's final record counts (records, sources ok and failed,
  // outcomes, matches written), for its end line in the log only; the page
  // reads the records themselves. Empty: the line has no counts.
  std::string counts{};

  // Success: "Complete", or the job's partial-result stage, with its closing detail.
  static JobOutcome complete(std::string detail, std::string stage = "Complete");
  // Cancelled; without a detail the cancel route's wording stays.
  static JobOutcome cancelled(std::optional<std::string> detail = std::nullopt,
                              std::string stage = "Cancelled");
  // Failure: a stage saying the job completed with warnings, and the error's text.
  static JobOutcome failed(const Error& error, std::string stage = "Completed with warnings",
                           std::optional<std::string> detail = std::nullopt);
};

// One job, as its starter describes it.
struct JobSpec {
  std::string name{};  // for the log, e.g. "opportunity refresh"
  JobStart start{};
  // Under the write lock of mu, once the slot was found free: the job's own
  // checks, then its own marks in the state. Returning false refuses the start
  // and leaves the progress record as it was (a mark made before refusing stays;
  // the caller saves it). May adjust the first progress.
  std::function<bool(App&, JobStart&)> prepareLocked{};
  // The work, without any lock held. Outside requests get the context, so a
  // cancel aborts them; loops check it (or cancelRequested) between items.
  std::function<JobOutcome(const Context&)> body{};
  // Under the write lock of mu at the end, before the outcome is written: the
  // job's own final bookkeeping. It may rewrite the outcome.
  std::function<void(App&, JobOutcome&)> finishLocked{};
};

// Takes the slot and runs the job on a thread of its own. False, with nothing
// changed, when a job already holds the slot or prepareLocked refused. The
// caller must not hold mu.
bool startJob(App& app, JobSpec job);

// The same contract, with the body run on the caller's thread; returns once
// the job's end has run. False when the slot could not be taken.
bool runJobInRequest(App& app, JobSpec job);

// Waits until every job thread has ended, end bookkeeping and save included.
// False when the time ran out first.
bool waitForJobThreads(std::chrono::milliseconds timeout);

// Cancels a leftover context, opens a new one whose stop is the cancel
// function kept in activeCancel, lowers both cancel flags, and returns the
// context. The caller holds the write lock of mu. Stop callbacks registered on
// the context run under that lock when the job is cancelled: they must not
// take mu.
Context beginCancelableJobLocked(App& app);

// The end every job shares: not running, finishedAt now, percent 100, not
// cancellable, the cancel function called and dropped. The caller holds the
// write lock of mu. startJob and runJobInRequest call it; a job ends through
// them rather than calling it itself.
void finishCancelableJobLocked(App& app);

// A cancel flag is raised. Takes the read lock of mu.
bool cancelRequested(App& app);

// Reports a step of the running job. The percentage is clamped to 0..100;
// while a job runs it never goes down and stays at most 99. Takes the write
// lock of mu.
void setProgress(App& app, std::string_view stage, std::string_view detail, std::int64_t percent);

// Tests only: receives every percentage a job hands to setProgress, before
// it is clamped, so a test sees what the job reported rather than what the
// slot kept. An empty function stops the reports.
void setProgressObserverForTesting(std::function<void(std::int64_t percent)> observer);

// The percentage of step done of total within a job's stretch: base plus that
// share of span, the share in floating point and truncated toward zero.
std::int64_t progressPercent(std::int64_t base, double span, std::int64_t done, std::int64_t total);

// The wording shown when the user cancels, chosen from the job's stage and detail.
std::string cancellationDetailForProgress(const Progress& progress);

// GET /api/progress: the progress record and the matching status members.
void handleProgress(App& app, const Request& req, Reply& reply);
// POST /api/cancel-work and /api/cancel-expertise.
void handleCancelWork(App& app, const Request& req, Reply& reply);

// The progress reply: six members, always present.
struct ProgressReply {
  Progress ProgressRecord{};
  std::string MatchingStatus{};
  bool MatchingPending = false;
  std::string MatchingPendingReason{};
  std::string MatchingPendingAt{};
  std::string LastScoringRun{};
};

inline constexpr auto jsonFields(json::Tag<ProgressReply>) {
  using R = ProgressReply;
  using json::field;
  return std::tuple{
      field("progress", &R::ProgressRecord),
      field("matchingStatus", &R::MatchingStatus),
      field("matchingPending", &R::MatchingPending),
      field("matchingPendingReason", &R::MatchingPendingReason),
      field("matchingPendingAt", &R::MatchingPendingAt),
      field("lastScoringRun", &R::LastScoringRun),
  };
}

}  // namespace orvanta
