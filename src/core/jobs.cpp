#include "core/jobs.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/dates.hpp"
#include "core/duration_text.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "core/write_json.hpp"

namespace orvanta {

JobOutcome JobOutcome::complete(std::string detail, std::string stage) {
  return {.kind = Kind::Complete, .stage = std::move(stage), .detail = std::move(detail)};
}

JobOutcome JobOutcome::cancelled(std::optional<std::string> detail, std::string stage) {
  return {.kind = Kind::Cancelled, .stage = std::move(stage), .detail = std::move(detail)};
}

JobOutcome JobOutcome::failed(const Error& error, std::string stage,
                              std::optional<std::string> detail) {
  return {.kind = Kind::Failed,
          .stage = std::move(stage),
          .detail = std::move(detail),
          .error = error.text()};
}

namespace {

using JobClock = std::chrono::steady_clock;

// The job threads still alive, so that a test can wait for the last save
// before its App goes away.
struct JobThreads {
  std::mutex mu;
  std::condition_variable ended;
  int alive = 0;
};

JobThreads& jobThreads() {
  static JobThreads threads;
  return threads;
}

void jobThreadBegins() {
  std::lock_guard lock(jobThreads().mu);
  ++jobThreads().alive;
}

void jobThreadEnds() {
  JobThreads& t = jobThreads();
  std::lock_guard lock(t.mu);
  --t.alive;
  t.ended.notify_all();
}

// The record a starter puts in place of the previous one; this replacement
// is what resets the percentage.
Progress freshProgress(const JobStart& start) {
  return {.Running = true,
          .Stage = start.stage,
          .Detail = start.detail,
          .Percent = std::clamp<std::int64_t>(start.percent, 0, 99),
          .CanCancel = true,
          .StartedAt = nowISO()};
}

// The start in one write-locked section, so two racing starters can never
// both win: refuse when running, the job's own checks and marks, the new
// record, the context.
std::optional<Context> takeJobSlot(App& app, const JobSpec& job) {
  StateWriteLock lock(app);
  if (app.progress.Running) return std::nullopt;
  JobStart start = job.start;
  if (job.prepareLocked && !job.prepareLocked(app, start)) return std::nullopt;
  app.progress = freshProgress(start);
  ORV_LOG("{} started", job.name);
  return beginCancelableJobLocked(app);
}

JobOutcome unexpectedFailure(const JobSpec& job, std::string_view what) {
  ORV_LOG("{}: unexpected failure: {}", job.name, what);
  return JobOutcome::failed(Error("unexpected failure: " + std::string(what)));
}

JobOutcome runBody(const JobSpec& job, const Context& ctx) {
  try {
    return job.body(ctx);
  } catch (const std::exception& e) {
    return unexpectedFailure(job, e.what());
  } catch (...) {
    return unexpectedFailure(job, "unknown exception");
  }
}

void finishBookkeepingLocked(App& app, const JobSpec& job, JobOutcome& outcome) {
  if (!job.finishLocked) return;
  try {
    job.finishLocked(app, outcome);
  } catch (const std::exception& e) {
    outcome = unexpectedFailure(job, e.what());
  } catch (...) {
    outcome = unexpectedFailure(job, "unknown exception");
  }
}

void writeOutcomeLocked(App& app, const JobOutcome& outcome) {
  std::int64_t leftAt = app.progress.Percent;
  finishCancelableJobLocked(app);
  Progress& p = app.progress;
  p.Percent = outcome.percent ? std::clamp<std::int64_t>(*outcome.percent, 0, 100) : leftAt;
  p.Stage = outcome.stage;
  if (outcome.detail) p.Detail = *outcome.detail;
  p.Error = outcome.kind == JobOutcome::Kind::Failed ? outcome.error : std::string();
}

// One line per job in the log, from the record the page shows, so the log
// says how a job ended in the user's own words, then what its final record
// counts.
void logJobEnd(const JobSpec& job, const Progress& ended, std::string_view counts,
               std::chrono::nanoseconds took) {
  std::string line =
      fmt::format("{} ended after {}: {}", job.name, formatDuration(took), ended.Stage);
  if (!ended.Detail.empty()) line += " — " + ended.Detail;
  if (!counts.empty()) line += fmt::format("{}{}", ended.Detail.empty() ? " — " : " · ", counts);
  if (!ended.Error.empty()) line += " (error: " + ended.Error + ")";
  ORV_LOG("{}", line);
}

// The job's results stand in memory but not on disk: it ended failed, and
// says why in its detail and its error, whatever it reported before.
void reportUnsaved(JobOutcome& outcome, const Error& storage) {
  const std::string unsaved = "the results could not be saved: " + storage.text();
  if (outcome.kind != JobOutcome::Kind::Failed) {
    std::string counts = std::move(outcome.counts);
    outcome = JobOutcome::failed(storage);
    outcome.counts = std::move(counts);
  }
  if (outcome.error.find(storage.text()) == std::string::npos) {
    outcome.error = outcome.error.empty() ? storage.text() : outcome.error + " | " + storage.text();
  }
  outcome.detail = "Completed in memory, but " + unsaved;
}

// The end, on every way out of the body: the job's own bookkeeping under the
// write lock, the save with no lock held, then the outcome under the write
// lock, so that the slot is given back only with an outcome that tells
// whether the results reached the disk.
void endJob(App& app, const JobSpec& job, JobOutcome outcome, JobClock::time_point began) {
  {
    StateWriteLock lock(app);
    finishBookkeepingLocked(app, job, outcome);
  }
  if (Status saved = save(app); !saved) {
    ORV_LOG("saving the end of the {} failed: {}", job.name, saved.error().text());
    reportUnsaved(outcome, saved.error());
  }
  Progress ended;
  {
    StateWriteLock lock(app);
    writeOutcomeLocked(app, outcome);
    ended = app.progress;
  }
  logJobEnd(job, ended, outcome.counts, JobClock::now() - began);
}

void runJobThread(App& app, const JobSpec& job, const Context& ctx, JobClock::time_point began) {
  try {
    endJob(app, job, runBody(job, ctx), began);
  } catch (const std::exception& e) {
    ORV_LOG("{}: job thread failed: {}", job.name, e.what());
  } catch (...) {
    ORV_LOG("{}: job thread failed", job.name);
  }
  jobThreadEnds();
}

}  // namespace

bool startJob(App& app, JobSpec job) {
  JobClock::time_point began = JobClock::now();
  std::optional<Context> ctx = takeJobSlot(app, job);
  if (!ctx) return false;
  auto shared = std::make_shared<const JobSpec>(std::move(job));
  jobThreadBegins();
  try {
    std::thread([&app, shared, ctx = *ctx, began] {
      runJobThread(app, *shared, ctx, began);
    }).detach();
  } catch (const std::system_error& e) {
    // The slot is taken but no thread will give it back: end the job here.
    jobThreadEnds();
    endJob(app, *shared,
           JobOutcome::failed(Error("could not start the job: " + std::string(e.what()))), began);
    return false;
  }
  return true;
}

bool runJobInRequest(App& app, JobSpec job) {
  JobClock::time_point began = JobClock::now();
  std::optional<Context> ctx = takeJobSlot(app, job);
  if (!ctx) return false;
  endJob(app, job, runBody(job, *ctx), began);
  return true;
}

bool waitForJobThreads(std::chrono::milliseconds timeout) {
  JobThreads& t = jobThreads();
  std::unique_lock lock(t.mu);
  return t.ended.wait_for(lock, timeout, [&] { return t.alive == 0; });
}

Context beginCancelableJobLocked(App& app) {
  if (app.activeCancel) app.activeCancel();
  std::stop_source source;
  app.activeCancel = [source]() mutable { source.request_stop(); };
  app.jobCancelRequested = false;
  app.expertiseCancelRequested = false;
  return Context(source.get_token());
}

void finishCancelableJobLocked(App& app) {
  Progress& p = app.progress;
  p.Running = false;
  p.FinishedAt = nowISO();
  p.Percent = 100;
  p.CanCancel = false;
  if (app.activeCancel) {
    app.activeCancel();
    app.activeCancel = nullptr;
  }
}

bool cancelRequested(App& app) {
  std::shared_lock lock(app.mu);
  return app.jobCancelRequested || app.expertiseCancelRequested;
}

std::int64_t progressPercent(std::int64_t base, double span, std::int64_t done,
                             std::int64_t total) {
  const double share =
      span * static_cast<double>(done) / static_cast<double>(std::max<std::int64_t>(total, 1));
  return base + static_cast<std::int64_t>(std::trunc(share));
}

namespace {

std::mutex progressObserverMu;
std::function<void(std::int64_t)> progressObserver;  // guarded by progressObserverMu

void reportToObserver(std::int64_t percent) {
  std::lock_guard lock(progressObserverMu);
  if (progressObserver) progressObserver(percent);
}

}  // namespace

void setProgressObserverForTesting(std::function<void(std::int64_t percent)> observer) {
  std::lock_guard lock(progressObserverMu);
  progressObserver = std::move(observer);
}

void setProgress(App& app, std::string_view stage, std::string_view detail, std::int64_t percent) {
  reportToObserver(percent);
  StateWriteLock lock(app);
  Progress& p = app.progress;
  percent = std::clamp<std::int64_t>(percent, 0, 100);
  if (p.Running) percent = std::max(std::min<std::int64_t>(percent, 99), p.Percent);
  p.Stage = stage;
  p.Detail = detail;
  p.Percent = percent;
}

namespace {

struct CancelWording {
  std::vector<std::string_view> keywords;
  std::string_view wording;
};

// First match wins, so the order matters: an opportunity refresh busy with
// NSF pages gets the NSF wording.
const std::vector<CancelWording>& cancelWordings() {
  static const std::vector<CancelWording> table = {
      {{"spa"},
       "Cancellation requested — stopping the active QRU SPA report task and checkpointing "
       "completed verified reports"},
      {{"nsf"},
       "Cancellation requested — stopping the active NSF task and keeping results already "
       "completed"},
      {{"nih"},
       "Cancellation requested — stopping the active NIH RePORTER task and keeping results "
       "already completed"},
      {{"faculty director", "faculty refresh"},
       "Cancellation requested — stopping the active faculty-directory refresh after the current "
       "request"},
      {{"scholarly", "openalex", "crossref"},
       "Cancellation requested — stopping the active scholarly-evidence refresh and keeping "
       "completed provider results"},
      {{"match"},
       "Cancellation requested — stopping matching. Partial matching results will not be "
       "committed; the previous completed snapshot is preserved and Perform Matching will remain "
       "available."},
      {{"opportunit"},
       "Cancellation requested — stopping the active opportunity refresh and keeping completed "
       "source results"},
  };
  return table;
}

constexpr std::string_view kCancelOtherTask =
    "Cancellation requested — stopping the active task and keeping completed work";

}  // namespace

std::string cancellationDetailForProgress(const Progress& progress) {
  std::string text = toLowerUnicode(trimSpace(progress.Stage + " " + progress.Detail));
  for (const CancelWording& row : cancelWordings()) {
    bool hit = std::any_of(row.keywords.begin(), row.keywords.end(),
                           [&](std::string_view k) { return text.find(k) != std::string::npos; });
    if (hit) return std::string(row.wording);
  }
  return std::string(kCancelOtherTask);
}

void handleProgress(App& app, const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  ProgressReply out;
  {
    std::shared_lock lock(app.mu);
    const State& s = app.state;
    out = {.ProgressRecord = app.progress,
           .MatchingStatus = s.MatchingStatus,
           .MatchingPending = s.MatchingPending,
           .MatchingPendingReason = s.MatchingPendingReason,
           .MatchingPendingAt = s.MatchingPendingAt,
           .LastScoringRun = s.LastScoringRun};
  }
  writeJSON(reply, out);
}

void handleCancelWork(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  {
    StateWriteLock lock(app);
    std::string wording = cancellationDetailForProgress(app.progress);
    app.expertiseCancelRequested = true;
    app.jobCancelRequested = true;
    // Kept for the job's end, which calls it again and clears it.
    if (app.activeCancel) app.activeCancel();
    // With nothing running, no job end would ever replace the wording: the
    // slot keeps telling how the last job ended.
    if (app.progress.Running) {
      app.progress.Stage = "Cancelling…";
      app.progress.Detail = std::move(wording);
      app.progress.CanCancel = false;
    }
  }
  writeJSON(reply, OkReply{});
}

}  // namespace orvanta
