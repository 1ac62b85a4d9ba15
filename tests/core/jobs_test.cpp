/*
 * Exercises the one job slot an App has: starting a job, reporting progress, cancelling, ending,
 * and the two HTTP handlers that show progress and request a cancel. Most job bodies wait at a
 * gate the fixture owns, so a test can look at the running record or cancel before it lets the
 * body return. Once the job threads have ended, the test reads the progress record, the state file
 * on disk and sometimes the log. App's progress and state are shared with the job thread, so reads
 * made while a job may run go through app.mu.
 */
#include "core/jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// 2026-03-04 15:05:00 UTC, 09:05 in Chicago.
const TimePoint kNow = std::chrono::sys_days{std::chrono::March / 4 / 2026} + 15h + 5min;
// Chicago is still six hours behind UTC on this date, as daylight saving time starts later in
// March: 15:05 - 6:00 = 09:05.
constexpr const char* kNowISO = "2026-03-04T09:05:00-06:00";

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 60000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// An App that saves into a folder of its own, and a clock pinned for the time stamps.
class JobsTest : public testing::Test {
 protected:
  // No state file is written here, so one that exists later shows that a job saved it.
  void SetUp() override {
    clock::setFixed(kNow);
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
  }
  void TearDown() override {
    // Job threads work on app and save into dir, so they must be gone before the fixture destroys
    // either. The clock stays pinned until then because a job stamps its end time too. A gated job
    // that was never released would use up the whole 60 seconds and fail here.
    EXPECT_TRUE(waitForJobThreads(60s));
    clock::clearFixed();
  }

  // Returns a copy taken under the lock, so the checks that follow see one consistent record even
  // while a job thread goes on writing.
  Progress progress() {
    std::shared_lock lock(app.mu);
    return app.progress;
  }

  // A job whose body waits for release() and then returns what `finish` gives.
  JobSpec gatedJob(std::function<JobOutcome(const Context&)> finish = nullptr) {
    // The body holds its own copy of the shared future, so several jobs can wait at the same gate,
    // and one started after release() passes straight through.
    auto gate = gate_;
    return JobSpec{
        .name = "test job",
        .start = {.stage = "Starting", .detail = "Preparing", .percent = 5},
        .body =
            [gate, finish](const Context& ctx) {
              gate.wait();
              return finish ? finish(ctx) : JobOutcome::complete("All done");
            },
    };
  }
  // May be called once per test, since a second set_value on the same promise throws. The gate
  // then stays open for later jobs.
  void release() { release_.set_value(); }

  // Whether the job's end wrote the state file.
  bool stateSaved() const { return std::filesystem::exists(app.statePath); }
  void forgetSavedState() { std::filesystem::remove(app.statePath); }

  test_support::TempDir dir;
  App app;

 private:
  std::promise<void> release_;
  // Initialised from release_, which therefore has to be declared before it.
  std::shared_future<void> gate_ = release_.get_future().share();
};

// Calls a handler directly, with no server between. The request carries nothing but its method,
// and the reply starts from its defaults.
Reply call(void (*handler)(App&, const Request&, Reply&), App& app, const char* method) {
  Request req;
  req.method = method;
  Reply reply;
  handler(app, req, reply);
  return reply;
}

TEST_F(JobsTest, StartFillsTheWholeRecordAndEndMarksCompletion) {
  // Leftovers of an earlier run are put in fields that the job's start values do not name, such as
  // Completed and Error. A start that only overwrote stage, detail and percent would let them show
  // through.
  app.progress = {.Stage = "old",
                  .Detail = "old",
                  .Percent = 100,
                  .Completed = 3,
                  .Current = "x",
                  .FinishedAt = "yesterday",
                  .Error = "old error"};
  ASSERT_TRUE(startJob(app, gatedJob()));
  // The body is still held at the gate, so this record cannot move on to completion before it is
  // checked.
  Progress running = progress();
  EXPECT_TRUE(running.Running);
  EXPECT_EQ(running.Stage, "Starting");
  EXPECT_EQ(running.Detail, "Preparing");
  EXPECT_EQ(running.Percent, 5);
  EXPECT_TRUE(running.CanCancel);
  EXPECT_EQ(running.StartedAt, kNowISO);
  EXPECT_EQ(running.Completed, 0);
  EXPECT_EQ(running.Current, "");
  EXPECT_EQ(running.FinishedAt, "");
  EXPECT_EQ(running.Error, "");

  release();
  ASSERT_TRUE(waitForJobThreads(60s));
  Progress done = progress();
  EXPECT_FALSE(done.Running);
  EXPECT_EQ(done.Stage, "Complete");
  EXPECT_EQ(done.Detail, "All done");
  EXPECT_EQ(done.Percent, 100);
  EXPECT_FALSE(done.CanCancel);
  EXPECT_EQ(done.FinishedAt, kNowISO);
  EXPECT_TRUE(stateSaved());
  std::shared_lock lock(app.mu);
  // Once a job has ended, nothing may be left for a later cancel request to act on.
  EXPECT_FALSE(app.activeCancel);
}

TEST_F(JobsTest, SecondStartIsRefusedWithoutTouchingTheFirst) {
  ASSERT_TRUE(startJob(app, gatedJob()));
  setProgress(app, "Working", "Step two", 40);
  Progress before = progress();

  bool prepared = false;
  JobSpec second = gatedJob();
  second.start = {.stage = "Second", .detail = "Other", .percent = 1};
  // The assignment also yields true, so this check would accept the job if it were asked. That
  // prepared stays false shows that a busy slot refuses before the job's own checks run, and so
  // before they can change any state.
  second.prepareLocked = [&](App&, JobStart&) { return prepared = true; };
  EXPECT_FALSE(startJob(app, second));
  EXPECT_FALSE(runJobInRequest(app, second));
  EXPECT_FALSE(prepared);

  Progress after = progress();
  EXPECT_EQ(after.StartedAt, before.StartedAt);
  EXPECT_EQ(after.Stage, "Working");
  EXPECT_EQ(after.Percent, 40);
  release();
}

// A false from prepareLocked refuses the start as a whole: the previous record stays on display
// and no save takes place. No body ever waits at the gate, so the test need not release it.
TEST_F(JobsTest, RefusedChecksLeaveTheSlotIdle) {
  app.progress.Stage = "Complete";
  JobSpec job = gatedJob();
  job.prepareLocked = [](App&, JobStart&) { return false; };
  EXPECT_FALSE(startJob(app, job));
  EXPECT_FALSE(progress().Running);
  EXPECT_EQ(progress().Stage, "Complete");
  EXPECT_FALSE(stateSaved());
}

TEST_F(JobsTest, ChecksMayMarkTheStateAndWordTheFirstProgress) {
  JobSpec job = gatedJob();
  // The hook gets the start values by reference and runs before the first progress is written, so
  // its detail replaces "Preparing". It changes app.state without taking a lock itself.
  job.prepareLocked = [](App& a, JobStart& start) {
    a.state.OpportunityRefreshStatus = "RUNNING";
    start.detail = "Retrying 3 failed source(s)";
    return true;
  };
  ASSERT_TRUE(startJob(app, job));
  EXPECT_EQ(progress().Detail, "Retrying 3 failed source(s)");
  {
    std::shared_lock lock(app.mu);
    EXPECT_EQ(app.state.OpportunityRefreshStatus, "RUNNING");
  }
  release();
}

// A cancel with no job running still sets the request flag but leaves the finished record alone.
// The next start has to clear the flag, or the new job would begin already cancelled.
TEST_F(JobsTest, CancelWhileIdleLeavesTheProgressAndIsForgottenByTheNextStart) {
  app.progress = {.Running = false, .Stage = "Complete", .Detail = "All done", .Percent = 100};
  Reply reply = call(handleCancelWork, app, "POST");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"ok\":true}\n");
  EXPECT_TRUE(cancelRequested(app));
  Progress idle = progress();
  EXPECT_FALSE(idle.Running);
  EXPECT_EQ(idle.Stage, "Complete");
  EXPECT_EQ(idle.Detail, "All done");
  EXPECT_EQ(idle.Percent, 100);

  std::promise<std::pair<bool, bool>> seen;
  JobSpec job = gatedJob();
  job.body = [&](const Context& ctx) {
    // Both views of a cancel are read on the job's side: the flag in app and the job's own
    // context. The promise carries them back, and get() below blocks until the body has run.
    seen.set_value({cancelRequested(app), ctx.cancelled()});
    return JobOutcome::complete("done");
  };
  ASSERT_TRUE(startJob(app, job));
  EXPECT_EQ(seen.get_future().get(), std::make_pair(false, false));
}

TEST_F(JobsTest, CancelReachesTheRunningJobsContext) {
  ASSERT_TRUE(startJob(app, gatedJob([&](const Context& ctx) {
                         // The gate opens only after the cancel; the context must already say so.
                         return ctx.cancelled() ? JobOutcome::cancelled()
                                                : JobOutcome::complete("not cancelled");
                       })));
  setProgress(app, "Opportunity refresh", "NSF catalog", 30);
  call(handleCancelWork, app, "POST");

  Progress cancelling = progress();
  EXPECT_TRUE(cancelling.Running);
  EXPECT_FALSE(cancelling.CanCancel);
  EXPECT_EQ(cancelling.Stage, "Cancelling…");
  // A cancel request changes the stage and detail but keeps the percentage reached so far.
  EXPECT_EQ(cancelling.Percent, 30);
  EXPECT_TRUE(cancelRequested(app));

  release();
  ASSERT_TRUE(waitForJobThreads(60s));
  Progress done = progress();
  EXPECT_FALSE(done.Running);
  EXPECT_EQ(done.Stage, "Cancelled");
  // cancelled() was given no text, so the detail stays the one the cancel request chose. That
  // choice was made from the stage and detail it found, "Opportunity refresh" and "NSF catalog".
  EXPECT_EQ(done.Detail,
            "Cancellation requested — stopping the active NSF task and keeping results already "
            "completed");
  EXPECT_EQ(done.Error, "");
  EXPECT_TRUE(stateSaved());
}

TEST_F(JobsTest, SleepsInsideAJobWakeOnCancel) {
  std::atomic<bool> woke = false;
  JobSpec job = gatedJob();
  job.body = [&](const Context& ctx) {
    // sleepFor returns false when it is cut short, so woke becomes true only if the cancel ended
    // the sleep. The cancel may arrive before the body gets as far as sleeping, and the result
    // must be the same.
    woke = !sleepFor(ctx, 60s);
    return JobOutcome::cancelled("Stopped");
  };
  ASSERT_TRUE(startJob(app, job));
  call(handleCancelWork, app, "POST");
  ASSERT_TRUE(waitForJobThreads(60s));
  EXPECT_TRUE(woke);
  EXPECT_EQ(progress().Detail, "Stopped");
}

// However the body leaves, by a failed outcome or by throwing, the job must run finishLocked once,
// free the slot, stamp the end and save. Each body first reports 98 percent and the detail
// "Writing", which shows what an ending keeps and what it replaces.
TEST_F(JobsTest, EndBookkeepingRunsOnEveryWayOut) {
  struct Case {
    const char* name;
    std::function<JobOutcome(const Context&)> body;
    const char* stage;
    const char* error;
    std::int64_t percent;
  };
  const Case cases[] = {
      {"failure", [](const Context&) { return JobOutcome::failed(Error("save failed")); },
       "Completed with warnings", "save failed", 100},
      {"failure keeping the percentage",
       [](const Context&) {
         JobOutcome out = JobOutcome::failed(Error("disk full"));
         // An outcome without a percentage keeps the last one reported, here 98, where failed()
         // alone would end at 100.
         out.percent.reset();
         return out;
       },
       "Completed with warnings", "disk full", 98},
      {"exception",
       [](const Context&) -> JobOutcome { throw std::runtime_error("index out of range"); },
       "Completed with warnings", "unexpected failure: index out of range", 100},
      {"unknown exception", [](const Context&) -> JobOutcome { throw 42; },
       "Completed with warnings", "unexpected failure: unknown exception", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file saved by the previous case would otherwise satisfy the stateSaved() check below.
    forgetSavedState();
    int finished = 0;
    JobSpec job{.name = c.name,
                .start = {.stage = "Starting", .detail = "Preparing", .percent = 2},
                .body =
                    [&](const Context& ctx) {
                      setProgress(app, "Saving", "Writing", 98);
                      return c.body(ctx);
                    },
                .finishLocked = [&](App&, JobOutcome&) { ++finished; }};
    ASSERT_TRUE(startJob(app, job));
    ASSERT_TRUE(waitForJobThreads(60s));
    Progress done = progress();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(done.Running);
    EXPECT_FALSE(done.CanCancel);
    EXPECT_EQ(done.FinishedAt, kNowISO);
    EXPECT_EQ(done.Stage, c.stage);
    EXPECT_EQ(done.Detail, "Writing");
    EXPECT_EQ(done.Error, c.error);
    EXPECT_EQ(done.Percent, c.percent);
    EXPECT_TRUE(stateSaved());
    std::shared_lock lock(app.mu);
    EXPECT_FALSE(app.activeCancel);
  }
}

TEST_F(JobsTest, FinalBookkeepingMayRewriteTheOutcome) {
  JobSpec job = gatedJob();
  // Runs after the body and may replace its outcome before that is recorded: "All done" from the
  // gated body never reaches the final progress. complete() takes the detail first and the stage
  // second.
  job.finishLocked = [](App& a, JobOutcome& out) {
    a.state.OpportunityRefreshStatus = "PARTIAL";
    out = JobOutcome::complete("2 sources failed", "Partial refresh");
  };
  // runJobInRequest returns only when the job has ended, so the gate must be open before the call
  // or it would wait for ever.
  release();
  ASSERT_TRUE(runJobInRequest(app, job));
  Progress done = progress();
  EXPECT_EQ(done.Stage, "Partial refresh");
  EXPECT_EQ(done.Detail, "2 sources failed");
  EXPECT_TRUE(stateSaved());
}

TEST_F(JobsTest, TheLogSaysWhenAJobStartedAndHowItEnded) {
  const std::string log = dir / "jobs.log";
  ASSERT_TRUE(logging::openFile(log));
  JobSpec job = gatedJob([](const Context&) {
    JobOutcome out =
        JobOutcome::failed(Error("NSF: HTTP 503"), "Completed with warnings", "12 awards kept");
    out.counts = "12 funded project records · 1 source ok · 1 failed";
    return out;
  });
  release();
  ASSERT_TRUE(runJobInRequest(app, job));
  logging::closeFile();

  std::string text = test_support::readFile(log);
  EXPECT_NE(text.find("test job started\n"), std::string::npos) << text;
  // The time taken differs from run to run, so the line is matched in two pieces around it, the
  // second searched for from where the first was found.
  std::size_t end = text.find("test job ended after ");
  ASSERT_NE(end, std::string::npos) << text;
  EXPECT_NE(text.find(": Completed with warnings — 12 awards kept · 12 funded project records · 1 "
                      "source ok · 1 failed (error: NSF: HTTP 503)\n",
                      end),
            std::string::npos)
      << text;
}

// Results that stand only in memory are no success: the job ends failed
// with the storage error, whatever it reported itself.
TEST_F(JobsTest, AFailedFinalSaveEndsTheJobFailedWithTheStorageError) {
  // A data folder path that is a file makes every save fail, even as root.
  test_support::writeFile(dir / "blocker", "not a folder");
  app.dataDir = dir / "blocker";
  app.statePath = dir / "blocker/state.json";
  release();
  // The gate opened above serves both passes. A job that fared well gets the default warning stage
  // and the storage error alone. One that failed itself keeps its own stage, and its error comes
  // first, joined to the storage error by a bar.
  for (bool failedItself : {false, true}) {
    SCOPED_TRACE(failedItself);
    auto outcome = [failedItself](const Context&) {
      if (failedItself) return JobOutcome::failed(Error("2 sources failed"), "Refresh warned");
      return JobOutcome::complete("All current");
    };
    ASSERT_TRUE(runJobInRequest(app, gatedJob(outcome)));
    const Progress done = progress();
    EXPECT_FALSE(done.Running);
    EXPECT_EQ(done.Stage, failedItself ? "Refresh warned" : "Completed with warnings");
    const std::string error = failedItself ? "2 sources failed | save state: " : "save state: ";
    // Only the beginning is compared, because what follows the prefix is the storage error's own
    // wording.
    EXPECT_TRUE(done.Error.starts_with(error)) << done.Error;
    EXPECT_TRUE(done.Detail.starts_with(
        "Completed in memory, but the results could not be saved: save state: "))
        << done.Detail;
  }
}

// While a job runs, the percentage never falls and stops at 99, leaving 100 to the job's end: 40
// after 60 stays 60, and 150 becomes 99. While idle, the given value is only clamped to 0 through
// 100, so it may fall from 60 to 10.
TEST_F(JobsTest, SetProgressHoldsThePercentageWhileRunning) {
  struct Case {
    const char* name;
    bool running;
    std::int64_t stored;
    std::int64_t given;
    std::int64_t want;
  };
  const Case cases[] = {
      {"100 while running", true, 10, 100, 99},
      {"150 while running", true, 10, 150, 99},
      {"-5 while running", true, 60, -5, 60},
      {"40 after 60", true, 60, 40, 60},
      {"70 after 60", true, 60, 70, 70},
      {"100 while idle", false, 60, 100, 100},
      {"10 after 60 while idle", false, 60, 10, 10},
      {"-5 while idle", false, 60, -5, 0},
      {"150 while idle", false, 60, 150, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Running is set by hand and no job thread exists, so the record can be used here without the
    // lock.
    app.progress = {.Running = c.running, .Stage = "old", .Detail = "old", .Percent = c.stored};
    setProgress(app, "new stage", "new detail", c.given);
    EXPECT_EQ(app.progress.Percent, c.want);
    EXPECT_EQ(app.progress.Stage, "new stage");
    EXPECT_EQ(app.progress.Detail, "new detail");
  }
}

// Rows are tried in order, so a text that fits several gets the wording of the earliest.
// "Opportunity refresh" with "NSF catalog" gets the NSF wording, not the one for opportunities.
// Words match inside longer ones and in any letter case: "Workspace" contains "spa" and so gets
// the SPA wording, although the detail speaks of matching.
TEST(CancellationWording, FirstMatchingRowWins) {
  struct Case {
    const char* name;
    const char* stage;
    const char* detail;
    const char* wording;
  };
  const Case cases[] = {
      {"opportunity refresh on NSF pages", "Opportunity refresh", "NSF catalog",
       "Cancellation requested — stopping the active NSF task and keeping results already "
       "completed"},
      {"matching", "Matching", "",
       "Cancellation requested — stopping matching. Partial matching results will not be "
       "committed; the previous completed snapshot is preserved and Perform Matching will remain "
       "available."},
      {"empty record", "", "",
       "Cancellation requested — stopping the active task and keeping completed work"},
      {"spa inside a longer word", "Workspace", "matching people",
       "Cancellation requested — stopping the active QRU SPA report task and checkpointing "
       "completed verified reports"},
      {"NIH source", "Funded projects · NIH RePORTER", "Querying",
       "Cancellation requested — stopping the active NIH RePORTER task and keeping results "
       "already completed"},
      {"faculty directory", "FACULTY DIRECTORY", "Reading pages",
       "Cancellation requested — stopping the active faculty-directory refresh after the current "
       "request"},
      {"scholarly run", "Faculty expertise", "Reading OpenAlex works",
       "Cancellation requested — stopping the active scholarly-evidence refresh and keeping "
       "completed provider results"},
      {"opportunity words only", "Starting", "Preparing opportunity refresh",
       "Cancellation requested — stopping the active opportunity refresh and keeping completed "
       "source results"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cancellationDetailForProgress({.Stage = c.stage, .Detail = c.detail}), c.wording);
  }
}

TEST(ProgressRoute, SixMembersAlwaysPresent) {
  App app;
  Reply reply = call(handleProgress, app, "GET");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  // Empty strings and false values are written out rather than dropped, but canCancel is left out
  // while false and appears once it is true, as the second reply shows.
  EXPECT_EQ(reply.body,
            "{\"progress\":{\"running\":false,\"stage\":\"\",\"detail\":\"\",\"percent\":0},"
            "\"matchingStatus\":\"\",\"matchingPending\":false,\"matchingPendingReason\":\"\","
            "\"matchingPendingAt\":\"\",\"lastScoringRun\":\"\"}\n");

  app.state.MatchingStatus = "Matching <current>";
  app.state.MatchingPending = true;
  app.progress = {.Running = true, .Stage = "Matching", .Percent = 40, .CanCancel = true};
  EXPECT_EQ(call(handleProgress, app, "GET").body,
            "{\"progress\":{\"running\":true,\"stage\":\"Matching\",\"detail\":\"\",\"percent\":40,"
            "\"canCancel\":true},\"matchingStatus\":\"Matching \\u003ccurrent\\u003e\","
            "\"matchingPending\":true,\"matchingPendingReason\":\"\",\"matchingPendingAt\":\"\","
            "\"lastScoringRun\":\"\"}\n");
}

TEST(ProgressRoute, WrongMethods) {
  struct Case {
    const char* name;
    void (*handler)(App&, const Request&, Reply&);
    const char* method;
    const char* body;
  };
  const Case cases[] = {
      {"PUT progress", handleProgress, "PUT", "GET required\n"},
      {"POST progress", handleProgress, "POST", "GET required\n"},
      {"GET cancel", handleCancelWork, "GET", "POST required\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh App for each case, so the flag checked last can only have been set by this call. A
    // cancel with the wrong method must be turned away before it takes effect.
    App app;
    Reply reply = call(c.handler, app, c.method);
    EXPECT_EQ(reply.status, 405);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(app.jobCancelRequested);
  }
}

}  // namespace
}  // namespace orvanta
