/*
 * Runs the funded-project refresh jobs from start to finish with canned NSF and NIH answers, then
 * checks the stored ledger, the source cards and the progress report. A starter gets the clients
 * and returns while the job works on other threads, so a test must wait for the job threads before
 * it reads results. The canned clients count their calls and report progress. The hook inside the
 * NSF client lets a test cancel, edit state or block at the moment when the sources have been read
 * but nothing is stored. Job and test share the app state and progress, guarded by app->mu.
 */
#include "funding/funded_refresh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/jobs.hpp"
#include "funded_world.hpp"
#include "funding/funded_refresh_routes.hpp"
#include "funding/funded_sources.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using test_support::nihRecord;
using test_support::nsfRecord;

// Canned answers of the two source clients, with the calls they received.
struct CannedSources {
  NSFRefreshResult nsf;
  NIHRefreshResult nih;
  std::function<void()> duringNSF;  // runs inside the NSF client
  // The counters are plain ints raised on job threads, so read them only after waitForJobThreads
  // has returned.
  int nsfCalls = 0;
  int nihCalls = 0;

  // Both lambdas hold a pointer to this struct, not a copy of the answers. The struct must
  // therefore outlive any job started with these clients, and an answer changed between two runs
  // is seen by the second.
  FundedSourceClients clients() {
    return {
        .nsf =
            [this](Fetcher&, const std::vector<Faculty>&, const std::vector<FundedProject>&,
                   const NSFProgress& progress, const State&, const std::string&) {
              ++nsfCalls;
              // Five reports, 0 of 4 to 4 of 4, so a run moves the progress bar through both ends
              // of this client's share.
              for (int i = 0; i <= 4; ++i) progress(i, 4);
              // Runs after the last progress report and before the answer is handed over, so
              // whatever the hook changes lands ahead of the store step.
              if (duringNSF) duringNSF();
              return nsf;
            },
        .nih =
            [this](Fetcher&, const std::vector<Faculty>&, const std::vector<FundedProject>&,
                   const NIHProgress& progress, const State&) {
              ++nihCalls;
              for (int i = 0; i <= 4; ++i) progress(i, 4);
              return nih;
            },
    };
  }
};

// The range is half-open: nsfRecords(1, 4) gives records 1, 2 and 3. Ranges with the same start
// overlap, so nsfRecords(0, 7) is the first seven of nsfRecords(0, 10), which the drop tests rely
// on.
std::vector<FundedProject> nsfRecords(int from, int to) {
  std::vector<FundedProject> out;
  for (int i = from; i < to; ++i) out.push_back(nsfRecord(i));
  return out;
}

std::size_t countSource(const State& s, std::string_view source) {
  return std::ranges::count(s.FundedProjects, source, &FundedProject::Source);
}

class FundedRefresh : public ::testing::Test, public test_support::FundedWorld {
 protected:
  // The members are destroyed after TearDown, and a job still running would then use a dead canned
  // or app. The wait prevents that even when a test has returned early on a failed ASSERT.
  void TearDown() override { EXPECT_TRUE(waitForJobThreads(60s)); }

  // A failed ASSERT here leaves only this helper; the calling test goes on and its own checks then
  // run against an unfinished refresh.
  void runFull() {
    ASSERT_TRUE(startFundedProjectRefresh(*app, canned.clients()));
    ASSERT_TRUE(waitForJobThreads(60s));
  }

  CannedSources canned;
};

// A drop is judged by the fresh count against the prior one. Seven of ten is 70 percent, below
// three quarters, so the seven are merged with the three missing ones and ten stay. Eight of ten
// is 80 percent and is believed, so two records go. With four prior records even an empty answer
// is believed.
TEST_F(FundedRefresh, SuspiciousDropKeepsPriorRecordsOnlyBelowThreeQuarters) {
  struct Case {
    const char* name;
    int prior;
    int fresh;
    std::size_t stored;
    const char* card;
  };
  const Case cases[] = {
      {"seven of ten keeps the other three", 10, 7, 10, "WARNING"},
      {"eight of ten stores the eight", 10, 8, 8, "OK"},
      {"four prior are too few to judge", 4, 0, 0, "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so each sets the ledger anew instead of building on what the
    // case before it stored.
    setLedger(nsfRecords(0, c.prior));
    canned.nsf.records = nsfRecords(0, c.fresh);
    runFull();
    EXPECT_EQ(read([](const State& s) { return countSource(s, "NSF Award Search"); }), c.stored);
    EXPECT_EQ(card("nsf-awards").Status, c.card);
  }
  EXPECT_EQ(card("nsf-awards").Status, "OK");
}

TEST_F(FundedRefresh, AFailedFinalSaveEndsTheRefreshFailed) {
  canned.nsf.records = nsfRecords(0, 2);
  // Makes saving fail with this text, which must then appear both as the progress error and at the
  // end of the detail.
  app->saveRefusal = "state.json is kept read-only";
  runFull();
  // The checks below read app->progress and app->state directly, so the lock is held to the end of
  // the test.
  std::shared_lock lock(app->mu);
  EXPECT_EQ(app->progress.Stage, "Completed with warnings");
  EXPECT_EQ(app->progress.Error, "state.json is kept read-only");
  EXPECT_EQ(app->progress.Detail,
            "Completed in memory, but the results could not be saved: state.json is kept "
            "read-only");
  EXPECT_EQ(countSource(app->state, "NSF Award Search"), 2u);  // kept in memory
}

TEST_F(FundedRefresh, FailingNIHLeavesAPartialRefreshWithItsWarning) {
  // The NIH client will fail, so this prior record is the only NIH one that can be in the ledger
  // afterwards; with the one fresh NSF record that makes the two expected below.
  setLedger({nihRecord(1)});
  canned.nsf.records = {nsfRecord(1)};
  canned.nsf.stats.QRUHistoryChecked = true;
  canned.nih.error = Error("HTTP 500: overloaded");
  runFull();

  EXPECT_EQ(card("nsf-awards").Status, "OK");
  EXPECT_EQ(card("nsf-awards").Message,
            "1 verified faculty-linked NSF award records · 1 current faculty · $100K sponsor-side "
            "award value · QRU-recipient history checked live");
  EXPECT_EQ(card("nih-reporter").Status, "WARNING");
  // The failed client returned no records, so the count of 1 comes from the preserved ledger. The
  // client's error text closes the message.
  EXPECT_EQ(card("nih-reporter").Message,
            "1 verified NIH faculty+institution records · 1 current faculty · $100K sponsor-side "
            "project value · HTTP 500: overloaded");
  read([](const State& s) {
    EXPECT_EQ(s.FundedProjectRefreshFailedSources, std::vector<std::string>{"nih-reporter"});
    EXPECT_EQ(s.FundedProjectRefreshStatus, "PARTIAL");
    EXPECT_EQ(s.FundedProjects.size(), 2u) << "the NIH record stays";
    return 0;
  });
  Progress p = progress();
  EXPECT_EQ(p.Stage, "Funded project refresh completed with warnings");
  // A full refresh prefixes the error with the short source name; a retry uses the card id
  // instead, as in "nih-reporter: HTTP 503".
  EXPECT_EQ(p.Error, "NIH: HTTP 500: overloaded");
  EXPECT_EQ(p.Detail,
            "Partial refresh: 1 funding source(s) need retry; prior verified award records were "
            "preserved where available");
}

TEST_F(FundedRefresh, CancelledRefreshStampsTheAttemptAndChangesNoRecord) {
  setLedger({nsfRecord(1)});
  // Records 1 to 3 would make a ledger of three if the cancelled run stored them, so the size of 1
  // checked below shows that nothing was written.
  canned.nsf.records = nsfRecords(1, 4);
  canned.duringNSF = [this] {
    // The hook takes app->mu on the job's side, so the refresh must not hold that mutex while it
    // calls a client; it would deadlock here.
    std::unique_lock lock(app->mu);
    app->activeCancel();
  };
  runFull();

  read([](const State& s) {
    // A cancelled run still counts as an attempt: the time is stamped and both sources are listed
    // as failed, although the NSF client did return an answer.
    EXPECT_FALSE(s.LastFundedProjectRefresh.empty());
    EXPECT_EQ(s.FundedProjects.size(), 1u);
    EXPECT_EQ(s.FundedProjectRefreshStatus, "PARTIAL");
    EXPECT_EQ(s.FundedProjectRefreshFailedSources,
              (std::vector<std::string>{"nih-reporter", "nsf-awards"}));
    return 0;
  });
  EXPECT_EQ(card("nsf-awards").Status, "UPDATING");
  Progress p = progress();
  EXPECT_EQ(p.Stage, "Cancelled");
  EXPECT_EQ(p.Detail,
            "Funded-project refresh cancelled; no award records were changed and the retained QRU "
            "SPA workbook was left unchanged");
  // Cancelling is not an error, so the stage alone tells it and the error text stays empty.
  EXPECT_EQ(p.Error, "");
}

TEST_F(FundedRefresh, BothClientsReportWithoutTheBarGoingBack) {
  // The observer runs on the threads that report progress, not on the test's own, hence the mutex
  // around seen.
  std::mutex seenMu;
  std::vector<std::int64_t> seen;
  setProgressObserverForTesting([&](std::int64_t) {
    std::lock_guard lock(seenMu);
    seen.push_back(progress().Percent);
  });
  canned.nsf.records = {nsfRecord(1)};
  runFull();
  // The observer is set through a free function and holds references to locals of this test, so it
  // must be cleared before they go out of scope.
  setProgressObserverForTesting({});
  // Equal neighbours pass, so the bar may stand still but not fall. The observer sees the
  // percentage before each write and thus misses the last one, which is why the final 100 is
  // checked separately.
  EXPECT_TRUE(std::ranges::is_sorted(seen));
  EXPECT_EQ(progress().Percent, 100);
}

TEST_F(FundedRefresh, ChangedEvidenceMarksMatchingPendingAndUnchangedDoesNot) {
  // Two awards linked to two different people, which gives the count of 2 in the pending reason.
  canned.nsf.records = {nsfRecord(1), nsfRecord(2, "alan")};
  runFull();
  read([](const State& s) {
    EXPECT_TRUE(s.MatchingPending);
    EXPECT_EQ(s.MatchingPendingReason, "funding history changed for 2 faculty/researcher(s)");
    return 0;
  });
  EXPECT_EQ(progress().Stage, "Complete");
  EXPECT_EQ(progress().Detail, "Funded project records and funding statistics are current");
  read([](const State& s) {
    EXPECT_EQ(s.FundedProjectRefreshStatus, "COMPLETE");
    EXPECT_EQ(s.LastFundedProjectCompleteRefresh, s.LastFundedProjectRefresh);
    return 0;
  });

  {
    // Matching is marked as done by hand, so a flag found set after the second run can only have
    // come from that run. The canned NSF answer is unchanged.
    std::unique_lock lock(app->mu);
    app->state.MatchingPending = false;
    app->state.MatchingPendingReason.clear();
  }
  // The observer runs before each report is written, so it sees the one before.
  std::vector<std::string> details;
  setProgressObserverForTesting([&](std::int64_t) { details.push_back(progress().Detail); });
  ASSERT_TRUE(startFundedProjectSourceRefresh(*app, "nsf-awards", canned.clients()));
  ASSERT_TRUE(waitForJobThreads(60s));
  setProgressObserverForTesting({});
  EXPECT_FALSE(read([](const State& s) { return s.MatchingPending; }));
  // This text is passing: the observer could see it only because another report followed, so it is
  // looked up among the collected details and not in the final progress.
  EXPECT_NE(std::ranges::find(details,
                              "Source checked; award matching evidence is unchanged · Perform "
                              "Matching remains current"),
            details.end());
}

TEST_F(FundedRefresh, OneSourceRouteTrimsTheIdAndRefreshesOnlyThatSource) {
  // Binds the route to the canned clients, so the request passes through the router and the
  // handler but gets the test's answers.
  router.handle("/api/refresh-funded-project-source", [this](const Request& req, Reply& reply) {
    handleRefreshFundedProjectSource(*app, req, reply, canned.clients());
  });
  canned.nih.records = {nihRecord(1)};
  canned.nih.stats = {.FacultyQueries = 3, .InstitutionsCovered = 1};
  // The id is sent with a space on each side. The reply must echo it trimmed, and the call counts
  // show that the trimmed id picked the right client.
  Reply reply =
      call("POST", "/api/refresh-funded-project-source", R"({"source":" nih-reporter "})");
  ASSERT_TRUE(waitForJobThreads(60s));
  EXPECT_EQ(reply.body, "{\"started\":true,\"source\":\"nih-reporter\"}\n");
  EXPECT_EQ(canned.nihCalls, 1);
  EXPECT_EQ(canned.nsfCalls, 0);
  EXPECT_EQ(card("nih-reporter").Message,
            "1 verified NIH faculty+institution records · 1 current faculty · $100K "
            "source-reported value · 3 faculty queries across 1 institution(s)");
  EXPECT_EQ(progress().Stage, "Complete");
  EXPECT_EQ(progress().Detail, "NIH RePORTER is current; award-informed matching is synchronized");
}

// Five of ten is below three quarters. The single-source path first writes the card as a success,
// then again as a warning, so the card ends with both a success time and one failure. Its count is
// that of the ten preserved records, not of the five received.
TEST_F(FundedRefresh, OneSourceSuspiciousDropWritesTheCardTwice) {
  setLedger(nsfRecords(0, 10));
  canned.nsf.records = nsfRecords(0, 5);
  ASSERT_TRUE(startFundedProjectSourceRefresh(*app, "nsf-awards", canned.clients()));
  ASSERT_TRUE(waitForJobThreads(60s));

  FundedProjectSourceHealth nsf = card("nsf-awards");
  EXPECT_EQ(nsf.Status, "WARNING");
  EXPECT_EQ(nsf.Message,
            "source returned a suspiciously smaller award ledger; treating the refresh as "
            "incomplete · prior verified records preserved");
  EXPECT_EQ(nsf.Count, 10);
  EXPECT_FALSE(nsf.LastSuccess.empty()) << "the first write counted as a success";
  EXPECT_EQ(nsf.ConsecutiveFailures, 1);
  EXPECT_EQ(read([](const State& s) { return s.FundedProjects.size(); }), 10u);
  EXPECT_EQ(progress().Stage, "NSF Award Search update completed with warnings");
  EXPECT_EQ(progress().Detail, "Verified records were saved; review the source card for details");
}

TEST_F(FundedRefresh, RetryRunsEachFailedSourceFromItsOwnStretchOfTheBar) {
  {
    std::unique_lock lock(app->mu);
    app->state.LastFundedProjectRefresh = "2026-12-01T10:00:00-06:00";
    // Creates the source cards first; the loop below can only set the status of cards that exist.
    ensureFundedProjectSources(app->state);
    for (auto& c : app->state.FundedProjectSources) c.Status = "OK";
  }
  EXPECT_FALSE(startRetryFailedFundedSources(*app, canned.clients())) << "nothing failed";

  {
    std::unique_lock lock(app->mu);
    for (auto& c : app->state.FundedProjectSources) c.Status = "WARNING";
  }
  std::vector<std::int64_t> reported;
  // Collects the percentage passed to the observer, which is the one about to be written;
  // progress() would still give the one before.
  setProgressObserverForTesting([&](std::int64_t percent) { reported.push_back(percent); });
  ASSERT_TRUE(startRetryFailedFundedSources(*app, canned.clients()));
  ASSERT_TRUE(waitForJobThreads(60s));
  setProgressObserverForTesting({});

  // With two sources to retry, the first starts at 3 and the second at 48. Searching for 48 from
  // the position of the 3 checks their order as well as their presence.
  auto three = std::ranges::find(reported, 3);
  ASSERT_NE(three, reported.end());
  EXPECT_NE(std::find(three, reported.end(), 48), reported.end());
  EXPECT_EQ(canned.nsfCalls, 1);
  EXPECT_EQ(canned.nihCalls, 1);
  EXPECT_EQ(progress().Stage, "Complete");
  EXPECT_EQ(progress().Detail, "Previously failed funding sources are now current");
  EXPECT_EQ(read([](const State& s) { return s.FundedProjectRefreshStatus; }), "COMPLETE");
}

TEST_F(FundedRefresh, RetryWithASourceStillFailingEndsWithWarnings) {
  {
    std::unique_lock lock(app->mu);
    app->state.LastFundedProjectRefresh = "2026-12-01T10:00:00-06:00";
    ensureFundedProjectSources(app->state);
    // Index 0 is the NSF card and index 1 the NIH card. Only the second is marked failed, so the
    // NSF client must not be called. ERROR leads to a retry just as WARNING does in the test
    // above.
    app->state.FundedProjectSources[0].Status = "OK";
    app->state.FundedProjectSources[1].Status = "ERROR";
  }
  canned.nih.error = Error("HTTP 503");
  ASSERT_TRUE(startRetryFailedFundedSources(*app, canned.clients()));
  ASSERT_TRUE(waitForJobThreads(60s));
  Progress p = progress();
  EXPECT_EQ(p.Stage, "Retry completed with warnings");
  EXPECT_EQ(p.Error, "nih-reporter: HTTP 503");
  EXPECT_EQ(canned.nsfCalls, 0);
}

// Edits made through the routes while the sources are read all survive the
// store step, as does a workbook import made meanwhile.
TEST_F(FundedRefresh, EditsMadeDuringTheRefreshSurviveItsStoreStep) {
  // H7 is linked to two people, so that rejecting one match leaves the record in place with the
  // other.
  FundedProject shared = nihRecord(7);
  shared.Faculty.push_back(test_support::fundedLink("grace", "Grace Hopper"));
  setLedger({nsfRecord(1), nsfRecord(2), shared, test_support::workbookRecord("old")});
  // Both sources answer with the records as they were before the edits, including N2 and Grace's
  // link. A store step that simply took these answers would undo every edit made below.
  canned.nsf.records = {nsfRecord(1), nsfRecord(2)};
  canned.nih.records = {shared};
  canned.duringNSF = [this] {
    EXPECT_EQ(call("PUT", "/api/funded-project", R"({"id":"N1","title":"Edited title"})").status,
              200);
    EXPECT_EQ(deleteProject("N2").status, 200);
    EXPECT_EQ(call("POST", "/api/reject-funded-project-match",
                   R"({"projectId":"H7","facultyId":"grace"})")
                  .status,
              200);
    EXPECT_EQ(call("POST", "/api/funded-project", R"({"title":"Hand-entered award"})").status, 200);
    std::unique_lock lock(app->mu);
    // Imitates a workbook import, which replaces the workbook records as a set: the old one goes
    // and a new one comes.
    std::erase_if(app->state.FundedProjects,
                  [](const FundedProject& p) { return p.Source == kSPAWorkbookSource; });
    app->state.FundedProjects.push_back(test_support::workbookRecord("new"));
  };
  runFull();

  std::shared_lock lock(app->mu);
  const State& s = app->state;
  {
    // ASSERT, because the lines below dereference the result.
    ASSERT_NE(find(s, "N1"), nullptr);
    EXPECT_EQ(find(s, "N1")->Title, "Edited title");
    EXPECT_TRUE(find(s, "N1")->UserEdited);
    EXPECT_EQ(find(s, "N2"), nullptr);
    ASSERT_NE(find(s, "H7"), nullptr);
    EXPECT_EQ(find(s, "H7")->Faculty.size(), 1u);
    EXPECT_EQ(find(s, "H7")->Faculty[0].FacultyID, "alan");
    // Exactly one: the hand-entered award is neither lost nor doubled by the merge.
    EXPECT_EQ(std::ranges::count(s.FundedProjects, "Hand-entered award", &FundedProject::Title), 1);
    EXPECT_EQ(find(s, "spa_old"), nullptr);
    EXPECT_NE(find(s, "spa_new"), nullptr);
  }
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

// The same broken body "{" gives 503 when offline and 400 when online, so the offline check comes
// before the body is parsed. An unknown source id is told apart from a malformed body by its text.
TEST_F(FundedRefresh, RoutesRefuseBeforeStartingAJob) {
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    bool offline;
    int status;
    std::string_view text;
  };
  const Case cases[] = {
      {"GET", "/api/refresh-funded-projects", "", false, 405, "POST required\n"},
      {"GET", "/api/refresh-funded-project-source", "", false, 405, "POST required\n"},
      {"PUT", "/api/retry-failed-funded-sources", "", false, 405, "POST required\n"},
      {"POST", "/api/refresh-funded-projects", "", true, 503, kOfflineReplyText},
      {"POST", "/api/refresh-funded-project-source", "{", true, 503, kOfflineReplyText},
      {"POST", "/api/retry-failed-funded-sources", "", true, 503, kOfflineReplyText},
      {"POST", "/api/refresh-funded-project-source", "{", false, 400, "invalid request\n"},
      {"POST", "/api/refresh-funded-project-source", R"({"source":"scopus"})", false, 400,
       "unknown funded-project source\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
    online = !c.offline;
    Reply reply = call(c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.text);
  }
  // After all the refusals no job is running and no stage was ever set, so none of the requests
  // got as far as starting one.
  EXPECT_FALSE(progress().Running);
  EXPECT_EQ(progress().Stage, "");
}

TEST_F(FundedRefresh, StartersRefuseWhileAJobRuns) {
  std::mutex gateMu;
  std::condition_variable gateCv;
  bool open = false;
  // Holds the first job inside the NSF client until the test opens the gate, so the starts below
  // surely meet a running job. The predicate covers a gate opened before the wait begins.
  canned.duringNSF = [&] {
    std::unique_lock lock(gateMu);
    gateCv.wait(lock, [&] { return open; });
  };
  ASSERT_TRUE(startFundedProjectRefresh(*app, canned.clients()));
  EXPECT_FALSE(startFundedProjectRefresh(*app, canned.clients()));
  EXPECT_FALSE(startFundedProjectSourceRefresh(*app, "nih-reporter", canned.clients()));
  EXPECT_FALSE(startFundedProjectSourceRefresh(*app, "nsf", canned.clients())) << "unknown id";
  {
    std::lock_guard lock(gateMu);
    open = true;
  }
  gateCv.notify_all();
  ASSERT_TRUE(waitForJobThreads(60s));
  // One call each, from the first job: the refused starts never reached a client.
  EXPECT_EQ(canned.nsfCalls, 1);
  EXPECT_EQ(canned.nihCalls, 1);
}

}  // namespace
}  // namespace orvanta
