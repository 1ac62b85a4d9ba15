/*
 * Checks a refresh from its separate rules up to whole passes. The first tests call the rules
 * directly: judging one direct source's result, wording the notice, and carrying over edits made
 * meanwhile. The rest use a fixture with an App on a temporary directory, a fixed clock and canned
 * collectors; a test changes the hooks, runs a pass, and then reads app->state. runJob starts the
 * pass as a background job and waits for it, while refreshAllWithContext runs it within the call.
 * Collectors run without app->mu held, so hooks that touch the state take that lock themselves.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "app/load_app.hpp"
#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/closed_record.hpp"
#include "core/dates.hpp"
#include "core/jobs.hpp"
#include "core/services.hpp"
#include "refresh/direct_results.hpp"
#include "refresh/refresh_collectors.hpp"
#include "refresh/refresh_job.hpp"
#include "refresh/signals.hpp"
#include "refresh/source_health.hpp"
#include "refresh/update_notice.hpp"
#include "refresh/write_back.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::TempDir;
using test_support::writeFile;

constexpr const char* kNSFName = "NSF Full Funding Catalog";
constexpr const char* kDarpaName = "DARPA Opportunities";

// Number and URL are derived from the id, so records with different ids share neither, and two
// built with the same id agree in both. The deadline lies after the fixed clock of March 2026,
// which makes a record current unless its status says otherwise. The source serves as sponsor and
// as reference name; it is copied into Sponsor first because the reference then moves it away.
Opportunity record(std::string id, std::string title, std::string source,
                   std::string status = "Posted") {
  Opportunity o;
  o.ID = id;
  o.Title = std::move(title);
  o.Number = "NUM-" + id;
  o.URL = "https://funder.example/" + id;
  o.Sponsor = source;
  o.Status = std::move(status);
  o.FullDeadline = "2026-09-01";
  o.SourceRefs = List<SourceRef>{{SourceRef{.Source = std::move(source), .URL = o.URL}}};
  return o;
}

// Ids run from prefix-0 upwards, and the titles differ in two places: records("old", 3, s) ends
// with old-2, titled "old programme 2 on topic 14". Calling it again with the same arguments gives
// equal records, which the reconciler tests rely on.
std::vector<Opportunity> records(const std::string& prefix, int count, const std::string& source) {
  std::vector<Opportunity> out;
  for (int i = 0; i < count; ++i)
    out.push_back(record(fmt::format("{}-{}", prefix, i),
                         fmt::format("{} programme {} on topic {}", prefix, i, i * 7), source));
  return out;
}

SourceHealth row(std::string id, std::string name) {
  return SourceHealth{.ID = std::move(id), .Name = std::move(name)};
}

// ---- the rule for one direct source's result

TEST(DirectSourceResults, MessagesStatusAndCount) {
  // Before the records' deadline: they are current calls.
  clock::setFixed(TimePoint(std::chrono::seconds(1772636400)));
  const SourceHealth darpa = row("darpa", kDarpaName);
  struct Case {
    const char* name;
    int prior;
    int fresh;
    const char* status;
    const char* message;
    const char* wantStatus;
    const char* wantMessage;
    std::int64_t wantCount;
  };
  // Each count is fresh plus preserved records. In the drop case 1 fresh record meets 3 prior
  // ones, so the fresh one stays, all 3 prior ones are added and the count is 4. In the confirmed
  // empty case the message itself reports no open calls, so the 2 prior records are let go and the
  // status stays OK.
  const Case cases[] = {
      {"error keeps the prior records", 4, 0, "ERROR", "HTTP 503", "ERROR",
       "HTTP 503 \u00b7 preserved 4 prior record(s) until a confirmed source inventory is "
       "available",
       4},
      {"suspicious drop, then the preserved note", 3, 1, "OK", "Loaded", "WARNING",
       "Suspicious inventory drop detected (1 fresh vs 3 prior); treating this source as "
       "incomplete and preserving prior verified records \u00b7 preserved 3 prior record(s) "
       "until a confirmed source inventory is available",
       4},
      {"zero records without a closed signal", 2, 0, "OK", "Loaded", "WARNING",
       "Source returned zero records without an explicit closed/no-open signal \u00b7 preserved "
       "2 prior record(s)",
       2},
      {"zero records and nothing to keep", 0, 0, "OK", "Loaded", "WARNING",
       "Source returned zero records without an explicit closed/no-open signal", 0},
      {"confirmed empty", 2, 0, "OK", "Official page currently reports no open calls", "OK",
       "Official page currently reports no open calls", 0},
      {"trusted result", 2, 2, "OK", "2 calls", "OK", "2 calls", 2},
  };
  for (const Case& c : cases) {
    const std::vector<Opportunity> prior = records("old", c.prior, kDarpaName);
    std::vector<Opportunity> kept;
    const directSourceResult result{darpa, records("new", c.fresh, kDarpaName), c.status,
                                    c.message};
    // The callback stands in for the pass's own store: it receives the prior records to keep and
    // returns how many it took, and that number enters the reported count. A case that preserves
    // nothing leaves kept empty.
    const SourceReport report =
        treatDirectSourceResult(result, prior, [&](std::vector<Opportunity> r) {
          kept.insert(kept.end(), r.begin(), r.end());
          return static_cast<std::int64_t>(r.size());
        });
    EXPECT_EQ(report.status, c.wantStatus) << c.name;
    EXPECT_EQ(report.message, c.wantMessage) << c.name;
    EXPECT_EQ(report.count, c.wantCount) << c.name;
    EXPECT_EQ(static_cast<std::int64_t>(kept.size()), c.wantCount - c.fresh) << c.name;
  }
  // The fixed time outlives this test unless it is cleared. The checks above are EXPECTs, which do
  // not return early, so this line is reached even when a case fails.
  clock::clearFixed();
}

// A page read without any date holds no call: it makes the row a warning
// only for a current prior call sitting on it (by its address or a
// reference's), and keeps exactly those calls.
TEST(DirectSourceResults, UndatedPagesKeepOnlyTheCurrentPriorCallsOnThem) {
  clock::setFixed(TimePoint(std::chrono::seconds(1772636400)));
  const SourceHealth darpa = row("darpa", kDarpaName);
  // The three prior calls cover the ways a page can relate to a record. old-0 is current but on no
  // listed page, old-1 has moved to another address while its reference still names the old one,
  // and old-2 sits on a listed page but is closed.
  std::vector<Opportunity> prior = records("old", 3, kDarpaName);
  prior[1].URL = "https://funder.example/listing";  // its reference names the page
  prior[2].Status = "Closed";
  auto undated = [](std::string_view path) {
    const std::string url = "https://funder.example/" + std::string(path);
    return UndatedPage{.URL = url, .Note = url + " (no call date on the page)"};
  };
  struct Case {
    const char* name;
    std::vector<UndatedPage> pages;
    const char* wantStatus;
    std::string wantMessage;
    std::vector<std::string> wantKept;
  };
  // In the second case "about" belongs to no call and old-2 is closed, so old-1 alone turns the
  // row into a warning. The message names just that page, and the count is 2 fresh plus 1 kept, 3
  // in all. In the first case the same two harmless pages leave status and message as the
  // collector gave them.
  const Case cases[] = {
      {"pages without a current prior call decide nothing",
       {undated("about"), undated("old-2")},
       "OK",
       "2 calls",
       {}},
      {"a current prior call on one keeps that call only",
       {undated("about"), undated("old-1"), undated("old-2")},
       "WARNING",
       "2 calls \u00b7 preserved 1 prior record(s) whose page showed no call date; the source "
       "can be retried \u00b7 not read: https://funder.example/old-1 (no call date on the page)",
       {"old-1"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> kept;
    const directSourceResult result{darpa, records("new", 2, kDarpaName), "OK", "2 calls", c.pages};
    const SourceReport report =
        treatDirectSourceResult(result, prior, [&](std::vector<Opportunity> r) {
          for (const Opportunity& o : r) kept.push_back(o.ID);
          return static_cast<std::int64_t>(r.size());
        });
    EXPECT_EQ(report.status, c.wantStatus) << c.name;
    EXPECT_EQ(report.message, c.wantMessage) << c.name;
    EXPECT_EQ(kept, c.wantKept) << c.name;
    EXPECT_EQ(report.count, std::ssize(c.wantKept) + 2) << c.name;
  }
  clock::clearFixed();
}

// ---- the update notice

TEST(UpdateNotice, MajorUpdateBoundary) {
  struct Case {
    std::int64_t dirty, active;
    bool major;
  };
  // The pairs sit on both sides of the limits. 25 of 166 is 15.06 percent and major, 25 of 167 is
  // 14.97 percent and not. 24 is too few even when it exceeds the active count, while 100 is
  // enough at any share, here a tenth of a percent; 99 of 1000 meets neither limit. With no active
  // records 25 still counts as major, so the rule must cope with a zero total.
  for (const Case& c : {Case{25, 166, true}, Case{25, 167, false}, Case{24, 1, false},
                        Case{100, 100000, true}, Case{99, 1000, false}, Case{25, 0, true}}) {
    EXPECT_EQ(isMajorUpdate(c.dirty, c.active), c.major) << c.dirty << " of " << c.active;
  }
}

TEST(UpdateNotice, OrdinaryAndMajorWording) {
  // The wording derives two figures from these counts: merges are raw minus canonical, 120 - 100 =
  // 20, and reused matches are active minus dirty, 90 - 10 = 80. The total is passed in, and 109
  // is 100 canonical plus 4 added and 5 retained; the 3 preserved records are already within the
  // canonical ones.
  UpdateCounts counts{.raw = 120,
                      .canonical = 100,
                      .preserved = 3,
                      .addedOfficial = 4,
                      .retained = 5,
                      .total = 109,
                      .dirty = 10,
                      .active = 90};
  const std::string head =
      "SourceFusion: 120 raw current records \u2192 100 current canonical opportunities \u00b7 20 "
      "duplicate/cross-source merges \u00b7 3 prior current opportunities preserved because "
      "source coverage was unconfirmed \u00b7 4 sponsor-confirmed closed/archive records added "
      "\u00b7 5 older historical records retained (109 total records). ";
  EXPECT_EQ(updateNotice(counts, false),
            head +
                "10 changed/new current opportunities require matching; 80 current matches "
                "reused.");
  // The major wording follows the flag alone. These counts, with 10 dirty records, would not pass
  // isMajorUpdate, so the caller has to make that decision before asking for the text.
  EXPECT_EQ(updateNotice(counts, true),
            head +
                "Major source update: 10 of 90 current opportunities require matching; "
                "unchanged matches are still reused.");
}

// ---- writing back over edits made meanwhile

TEST(OpportunityReconciler, KeepsMarksAdditionsAndHistoricalEdits) {
  Opportunity a = record("a", "Quantum sensing networks", kDarpaName);
  Opportunity h = record("h", "Legacy coastal resilience call", kDarpaName, "Closed");
  h.Historical = true;
  const std::vector<Opportunity> snapshot{a, h};

  // Three versions of each record are in play: the snapshot from the start of the pass, the fresh
  // list the pass produced, and the live list edited meanwhile. The new synopsis exists only in
  // the fresh copy and the marks only in the live one, so the result shows which side each field
  // is taken from.
  Opportunity freshA = a;
  freshA.Synopsis = "fresh text";
  Opportunity freshH = h;
  std::vector<Opportunity> fresh{freshA, freshH};

  std::vector<Opportunity> live = snapshot;
  live[0].Priority = true;
  live[0].PriorityAt = "2026-03-04T09:00:00-06:00";
  live[0].Tags = List<std::string>{{"watch"}};
  live[1].Tags = List<std::string>{{"archive"}};
  Opportunity q = record("q", "Closed query result on soil carbon", "Grants.gov", "Closed");
  q.HistoricalQueryTerms = "soil";
  live.push_back(q);

  // The reconciler is given fresh at construction but changes it during reconcileLocked, so the
  // vector has to stay alive and in place between the two calls.
  OpportunityReconciler reconciler(snapshot, fresh);
  reconciler.reconcileLocked(live);

  ASSERT_EQ(fresh.size(), 3u);
  EXPECT_TRUE(fresh[0].Priority);
  EXPECT_EQ(fresh[0].PriorityAt, "2026-03-04T09:00:00-06:00");
  EXPECT_EQ(fresh[0].Tags, (List<std::string>{{"watch"}}));
  EXPECT_EQ(fresh[0].Synopsis, "fresh text") << "only the marks move";
  EXPECT_EQ(fresh[1].Tags, (List<std::string>{{"archive"}}));
  EXPECT_TRUE(fresh[1].Historical);
  EXPECT_EQ(fresh[2].ID, "q");
  // q was added without the Historical flag. It is in the live list but not in the snapshot, so it
  // is appended as an addition, and being a closed query's result it is filed as history on the
  // way.
  EXPECT_TRUE(fresh[2].Historical);
}

TEST(OpportunityReconciler, ChangesNothingWithoutConcurrentEdits) {
  const std::vector<Opportunity> snapshot = records("s", 5, kDarpaName);
  // The fresh list lacks s-3 and s-4, which are in both the snapshot and the live list. They must
  // not come back: a record counts as added meanwhile when the snapshot does not have it, not
  // merely when the pass dropped it.
  std::vector<Opportunity> fresh = records("s", 3, kDarpaName);
  fresh[1].Synopsis = "new";
  const std::vector<Opportunity> before = fresh;
  OpportunityReconciler reconciler(snapshot, fresh);
  reconciler.reconcileLocked(snapshot);
  EXPECT_EQ(fresh, before);
}

TEST(NewsMarksReconciler, PassesChangedMarksToTheNewFeed) {
  NewsItem n{.ID = "n1", .Title = "Signal"};
  NewsItem m{.ID = "n2", .Title = "Other"};
  const std::vector<NewsItem> snapshot{n, m};
  std::vector<NewsItem> live = snapshot;
  live[0].Priority = true;
  live[0].PriorityAt = "2026-03-04T09:00:00-06:00";
  std::vector<NewsItem> fresh{NewsItem{.ID = "n1", .Title = "Signal (new)"},
                              NewsItem{.ID = "n2", .Title = "Other", .Priority = false}};
  // Here the fresh feed is an argument of the call rather than of the constructor. n1 was marked
  // after the snapshot, so its priority and time move to the fresh item while the new title stays;
  // n2 has no change to pass on.
  NewsMarksReconciler(snapshot).reconcileLocked(live, fresh);
  EXPECT_TRUE(fresh[0].Priority);
  EXPECT_EQ(fresh[0].PriorityAt, "2026-03-04T09:00:00-06:00");
  EXPECT_EQ(fresh[0].Title, "Signal (new)");
  EXPECT_FALSE(fresh[1].Priority);
}

// ---- whole passes with canned collectors

bool waitUntil(const std::function<bool()>& condition) {
  // Uses the steady clock because the application clock is fixed in these tests and would never
  // reach a deadline. The condition is tried before the time is looked at, so it runs at least
  // once. Callers pass conditions that lock app->mu, so they must not hold it while waiting.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

GgHit hitFor(const Opportunity& o, std::string agencyCode, std::string agencyName) {
  return GgHit{.ID = o.ID,
               .Number = o.Number,
               .Title = o.Title,
               .AgencyCode = std::move(agencyCode),
               .AgencyName = std::move(agencyName),
               .CloseDate = "09/01/2026",
               .OppStatus = "posted"};
}

// Gives each test its own App, data directory and set of collectors. Members are destroyed in
// reverse order, so the App goes before the directory it was loaded from. The hooks and canned
// lists are read when a collector runs, not when it is built, so a test can set them at any time
// before starting a pass.
class RefreshPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2026-03-04 15:00 UTC.
    clock::setFixed(TimePoint(std::chrono::seconds(1772636400)));
    fs::create_directories(dataDir());
    app = loadAppFrom({dataDir(), "", ""});
    ASSERT_TRUE(app);
    c = healthyCollectors();
    // The observer receives each percentage as the job hands it over, possibly on a job thread,
    // hence the mutex. It captures the fixture and therefore has to be removed before the fixture
    // goes away.
    setProgressObserverForTesting([this](std::int64_t percent) {
      std::lock_guard guard(seenMu);
      reported.push_back(percent);
    });
  }
  void TearDown() override {
    // Waiting comes first: a job thread still running could use the App, the hooks or the
    // observer. Once the threads are done, the observer and the fixed clock can be withdrawn.
    EXPECT_TRUE(waitForJobThreads(60s));
    setProgressObserverForTesting(nullptr);
    clock::clearFixed();
  }

  std::string dataDir() const { return dir.path() / "data"; }

  // Every collector succeeds: 25 NSF pages, Grants.gov listings, one record
  // per direct source, and a live university news row.
  RefreshCollectors healthyCollectors() {
    RefreshCollectors t;
    t.sitemapURLs = [this](Fetcher&, const Context&) {
      observe();
      ++sitemapWalks;
      return NsfSitemapCrawl{.urls = {"https://www.nsf.gov/funding/opportunities/x"},
                             .stats = {.RobotsSitemaps = 1, .SitemapFiles = 2},
                             .error = std::nullopt};
    };
    // The catalog does not look at the addresses found by the walk; it returns the same 25 records
    // whatever it is given. The single address in the crawl is there so that the walk has a result
    // to hand on.
    t.sitemapCatalog = [this](Fetcher&, const std::vector<std::string>&,
                              const NsfCatalogProgress& progress) {
      observe();
      if (progress) progress(1, 1);
      return NsfCatalog{.current = records("nsf", 25, "NSF"), .archived = {}, .fetchErrors = 0};
    };
    t.feeds = [this](Fetcher&) {
      observe();
      return NsfFeeds{};
    };
    t.feedPage = [](Fetcher&, const std::string& url) { return rssDetailResult{.URL = url}; };
    t.postedInventory = [this](Fetcher&) {
      observe();
      GgHits hits;
      for (const Opportunity& o : records("gg", 3, "Grants.gov"))
        hits.hits.push_back(hitFor(o, "DOE", "Department of Energy"));
      return hits;
    };
    t.closedInventory = [this](Fetcher&) {
      observe();
      return closed;
    };
    t.nsfArchivedInventory = [](Fetcher&) { return GgHits{}; };
    t.postedSearch = [](Fetcher&, std::string_view) { return GgHits{}; };
    // Turns each posted hit into a record, so the 3 listings above come out as 3 detailed records.
    // The deadline is set here in the same form as record() uses.
    t.fullPostedCatalog = [this](App&, Fetcher&, std::span<const GgHit> hits, std::string_view,
                                 const CatalogProgress& progress) {
      observe();
      if (progress) progress("Grants.gov details", 60);
      GrantsGovCatalog catalog;
      for (const GgHit& h : hits) {
        Opportunity o = ggHitToOpportunity(h);
        o.FullDeadline = "2026-09-01";
        catalog.records.push_back(o);
        catalog.stats.Detailed++;
      }
      // Records in extraCatalog join the catalog as they are, without passing through a hit, so a
      // test can choose fields such as the sponsor or the references itself.
      catalog.records.insert(catalog.records.end(), extraCatalog.begin(), extraCatalog.end());
      return catalog;
    };
    // A hook answers for every direct source, not just the one a test is interested in. That is
    // why the hooks below repeat the healthy single record for the other ids; without it those
    // sources would report nothing and the pass would no longer be healthy around the case under
    // test.
    t.directSource = [this](Fetcher& f, const SourceHealth& r) {
      observe();
      if (directHook) return directHook(f, r);
      return CollectResult{{record(r.ID + "-1", r.Name + " open call", r.Name)}, "OK", "1 call"};
    };
    t.news = [this](App& a, Fetcher&, const NsfFeeds&) {
      observe();
      // The hook runs in the middle of the pass, before the signals are returned, which lets a
      // test look at or disturb the state between the stages. The collector then sets its own
      // health row, since the feed it returns carries no status.
      if (newsHook) newsHook(a);
      setSource(a, kQRUNewsSourceID, "LIVE", "3 items", 3);
      return SignalFeed{.items = {NewsItem{.ID = "news-1", .Title = "A funding signal"}},
                        .kept = {}};
    };
    return t;
  }

  // Records the job's percentage each time a collector runs.
  void observe() {
    // Takes app->mu before seenMu, and nothing in the fixture takes them the other way round, so
    // the two cannot block each other. A collector called with app->mu held exclusively would hang
    // here.
    std::shared_lock lock(app->mu);
    std::lock_guard guard(seenMu);
    seen.push_back(app->progress.Percent);
  }

  // Returns after Running has been cleared and the job's threads have ended, so a test can set new
  // hooks or read the state without racing the job. A failed ASSERT leaves this helper but not the
  // calling test.
  void runJob(bool deep = true) {
    ASSERT_TRUE(startRefresh(*app, deep, c));
    ASSERT_TRUE(waitUntil([this] {
      std::shared_lock lock(app->mu);
      return !app->progress.Running;
    }));
    ASSERT_TRUE(waitForJobThreads(60s));
  }

  Progress progress() {
    std::shared_lock lock(app->mu);
    return app->progress;
  }
  // Returns a copy, which stays valid after the lock is released. An unknown id gives a default
  // row, so a misspelt id shows up as an empty status rather than as a crash.
  SourceHealth source(std::string_view id) {
    std::shared_lock lock(app->mu);
    for (const SourceHealth& r : app->state.Sources)
      if (r.ID == id) return r;
    return {};
  }
  // Takes no lock, unlike progress() and source(): the caller holds app->mu or knows that no job
  // is running. The pointer leads into the live vector and is good until the list is next changed
  // or replaced.
  const Opportunity* find(std::string_view id) {
    for (const Opportunity& o : app->state.Opportunities)
      if (o.ID == id) return &o;
    return nullptr;
  }

  TempDir dir;
  std::unique_ptr<App> app;
  RefreshCollectors c;
  std::function<CollectResult(Fetcher&, const SourceHealth&)> directHook;
  std::function<void(App&)> newsHook;
  GgHits closed;
  std::vector<Opportunity> extraCatalog;
  std::atomic<int> sitemapWalks = 0;
  std::mutex seenMu;
  std::vector<std::int64_t> seen;      // the slot's percentage as each collector ran
  std::vector<std::int64_t> reported;  // every percentage the job handed to setProgress
};

TEST_F(RefreshPassTest, HealthyPassCompletesWithFusedRecordsRowsAndCoverage) {
  runJob();
  const Progress p = progress();
  EXPECT_EQ(p.Stage, "Complete");
  EXPECT_EQ(p.Detail, "Opportunity sources and signals are current");
  EXPECT_EQ(p.Percent, 100);
  // What the job reports, not what the slot keeps: setProgress would hide a
  // step backwards.
  EXPECT_FALSE(reported.empty());
  // Equal neighbours are allowed, since stages may report the same percentage twice; a lower value
  // after a higher one fails.
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()))
      << "progress went down: " << testing::PrintToString(reported);
  EXPECT_EQ(seen.front(), 12);

  std::shared_lock lock(app->mu);
  const State& s = app->state;
  EXPECT_EQ(s.OpportunityRefreshStatus, "COMPLETE");
  EXPECT_EQ(s.Sources.size(), 21u);
  for (const SourceHealth& r : s.Sources)
    EXPECT_TRUE(healthStatusSuccessful(r.Status)) << r.ID << ": " << r.Status << " " << r.Message;
  EXPECT_EQ(s.NSFCoverage.CanonicalNSF, 25);
  EXPECT_EQ(s.NSFCoverage.SitemapActive, 25);
  // Comparing with nowISO() works because the clock is fixed; with a running clock the two times
  // could differ.
  EXPECT_EQ(s.NSFCoverage.LastFullCatalog, nowISO());
  // 25 NSF pages, 3 Grants.gov listings and one record of each of 18 funders.
  EXPECT_EQ(s.Opportunities.size(), 46u);
  ASSERT_EQ(s.News.size(), 1u);
  EXPECT_EQ(s.LastNewsRefresh, nowISO());
  EXPECT_TRUE(s.UpdateNotice.starts_with("SourceFusion: 46 raw current records"));
  // No record has been matched before this first pass, so all 46 count as changed, together with
  // the one news item.
  EXPECT_TRUE(s.MatchingPending) << "new records have no matches yet";
  EXPECT_EQ(s.MatchingPendingReason, "46 opportunity(s) and 1 funding signal(s) changed");
}

TEST_F(RefreshPassTest, FailedSourceEndsPartialAndKeepsItsPriorRecords) {
  runJob();
  // The first job has stored darpa-1 as a current record, and that is the prior record the failing
  // second job has to preserve. Its count of 1 therefore consists of no fresh record and one kept
  // one.
  directHook = [](Fetcher&, const SourceHealth& r) {
    if (r.ID == "darpa") return CollectResult{{}, "ERROR", "HTTP 503"};
    return CollectResult{{record(r.ID + "-1", r.Name + " open call", r.Name)}, "OK", "1 call"};
  };
  runJob();
  const Progress p = progress();
  EXPECT_EQ(p.Stage, "Partial refresh");
  EXPECT_EQ(p.Percent, 100);
  std::shared_lock lock(app->mu);
  EXPECT_EQ(p.Detail, app->state.OpportunityRefreshMessage);
  EXPECT_EQ(app->state.OpportunityRefreshStatus, "PARTIAL");
  // source() locks app->mu itself, and a thread may not lock a shared mutex it already holds, so
  // the lock is released first. With the job finished, find() can do without it.
  lock.unlock();
  const SourceHealth darpa = source("darpa");
  EXPECT_EQ(darpa.Status, "ERROR");
  EXPECT_EQ(darpa.Message,
            "HTTP 503 \u00b7 preserved 1 prior record(s) until a confirmed source inventory is "
            "available");
  EXPECT_EQ(darpa.Count, 1);
  EXPECT_TRUE(darpa.NeedsRetry);
  const Opportunity* kept = find("darpa-1");
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(kept->Historical);
}

TEST_F(RefreshPassTest, CancelledPassStillFusesWritesAndEndsPartial) {
  runJob();
  fake::FakeServer server;
  fake::FakeReply page;
  page.body = "<html>ok</html>";
  server.get("/page", page);
  // Cancelled before the direct sources: each one's request fails at once.
  c.closedInventory = [this](Fetcher&) {
    // Cancels the job from inside its own collector, using the cancel function the running job has
    // placed in the App. The hit list is returned empty but without an error.
    std::unique_lock lock(app->mu);
    if (app->activeCancel) app->activeCancel();
    return GgHits{};
  };
  // The server would answer if it were reached, so a failure here comes from the cancelled context
  // carried by the fetcher. The ids end in -2: had a request got through, darpa-2 would be in the
  // state, which the last check rules out.
  directHook = [&server](Fetcher& f, const SourceHealth& r) {
    const FetchReply reply = f.get(server.url("/page"));
    if (reply.failed()) return CollectResult{{}, "ERROR", reply.error->text()};
    return CollectResult{{record(r.ID + "-2", r.Name + " second call", r.Name)}, "OK", "1 call"};
  };
  runJob();
  EXPECT_EQ(progress().Stage, "Partial refresh");
  EXPECT_EQ(source("darpa").Status, "ERROR");
  EXPECT_EQ(source("darpa").Count, 1);
  std::shared_lock lock(app->mu);
  EXPECT_NE(find("darpa-1"), nullptr) << "the unreached source keeps its prior record";
  EXPECT_EQ(find("darpa-2"), nullptr);
}

// The real collectors and signal producers under a cancelled context: every
// outside read fails at once, so every source and producer keeps what it had.
TEST_F(RefreshPassTest, CancelledPassWithTheRealCollectorsKeepsSignalsAndMarks) {
  // Every listed service is sent to a local port where nothing listens, so a read that did not
  // heed the cancelled context would still fail on this machine instead of reaching a public
  // service.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(fake::closedPort());
  for (const ServiceInfo& info : serviceTable()) setServiceOriginForTesting(info.service, nowhere);
  Opportunity darpaCall = record("darpa-1", "DARPA open call on autonomy", kDarpaName);
  darpaCall.Priority = true;
  darpaCall.Tags = {"dod"};
  NewsItem feedItem{.ID = "news-1", .Title = "NSF invests in AI institutes", .Source = "NSF News"};
  feedItem.URL = "https://nsf.example/news/1";
  feedItem.Priority = true;
  feedItem.PriorityAt = "2026-03-01T09:00:00-06:00";
  feedItem.Tags = {"ai"};
  NewsItem forecast{.ID = "forecast-358001", .Title = "Forecast: coastal sensing"};
  forecast.URL = "https://grants.example/search-results-detail/358001";
  forecast.Source = "Grants.gov Forecasts";
  forecast.Priority = true;
  forecast.Tags = {"later", "ocean"};
  NewsItem story{.ID = "qrunews-1", .Title = "Robotics grant awarded to lab"};
  story.URL = "https://www.qru.example/eng/news-stories/2026/02/robots/";
  story.Source = "QRU College of Engineering";
  {
    std::unique_lock lock(app->mu);
    app->state.Opportunities = {darpaCall};
    app->state.News = std::vector<NewsItem>{feedItem, forecast, story};
  }
  // The stop is requested before the pass begins, so no stage sees a live context. The pass must
  // nevertheless run to its end and return true, because it still has to write back what it kept.
  std::stop_source stop;
  stop.request_stop();

  ASSERT_TRUE(
      refreshAllWithContext(*app, true, Context(stop.get_token()), liveRefreshCollectors()));
  resetServiceSettingsForTesting();

  std::shared_lock lock(app->mu);
  const State& s = app->state;
  ASSERT_EQ(s.News.size(), 3u);
  EXPECT_EQ(s.NewsRefreshMessage,
            "Prior signals kept where a producer could not be read: NSF News (1) \u00b7 "
            "Grants.gov Forecasts (1) \u00b7 QRU College of Engineering (1)");
  // Whole items are compared, not just ids, so titles, addresses, tags and priority times have to
  // come through unchanged. The story has no marks and must not gain any either.
  for (const NewsItem& n : s.News) {
    const NewsItem& before = n.ID == "news-1"            ? feedItem
                             : n.ID == "forecast-358001" ? forecast
                                                         : story;
    EXPECT_EQ(n, before) << n.ID;
  }
  const Opportunity* kept = find("darpa-1");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->Priority);
  EXPECT_EQ(kept->Tags, (List<std::string>{{"dod"}}));
  EXPECT_FALSE(kept->Historical);
  lock.unlock();
  EXPECT_NE(source("darpa").Message.find("preserved 1 prior record(s)"), std::string::npos)
      << source("darpa").Message;
}

// History only grows: closed records of a source must not make a healthy
// inventory look like a drop, and when the source does fail, its closed
// records stay closed.
TEST_F(RefreshPassTest, OnlyCurrentRecordsJudgeASourceAndHistoryStaysHistory) {
  struct Case {
    const char* name;
    CollectResult darpa;
    const char* status;
    std::int64_t count;
  };
  // Both cases start from 6 current and 4 historical records. In the first, 4 fresh calls are
  // weighed against the 6 current ones and accepted; against all 10 they would look like a much
  // larger loss. In the second nothing fresh arrives, so all 10 prior records are kept and
  // counted.
  const Case cases[] = {
      {"six to four current records is no drop",
       {records("darpa", 4, kDarpaName), "OK", "4 calls"},
       "OK",
       4},
      {"a failure keeps every prior record", {{}, "ERROR", "HTTP 503"}, "ERROR", 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<Opportunity> prior = records("darpa", 6, kDarpaName);
    for (int i = 0; i < 4; ++i) {
      Opportunity h =
          record(fmt::format("darpa-old-{}", i), fmt::format("Past DARPA call {} on materials", i),
                 kDarpaName, "Closed");
      h.Historical = true;
      prior.push_back(h);
    }
    {
      // Replaces the whole list, so the second case does not start from what the first pass left
      // behind.
      std::unique_lock lock(app->mu);
      app->state.Opportunities = prior;
    }
    directHook = [&k](Fetcher&, const SourceHealth& r) {
      if (r.ID == "darpa") return k.darpa;
      return CollectResult{{record(r.ID + "-1", r.Name + " open call", r.Name)}, "OK", "1 call"};
    };
    ASSERT_TRUE(refreshAllWithContext(*app, false, Context::background(), c));
    const SourceHealth darpa = source("darpa");
    EXPECT_EQ(darpa.Status, k.status) << darpa.Message;
    EXPECT_EQ(darpa.Count, k.count) << darpa.Message;
    std::shared_lock lock(app->mu);
    for (int i = 0; i < 4; ++i) {
      const Opportunity* h = find(fmt::format("darpa-old-{}", i));
      ASSERT_NE(h, nullptr);
      EXPECT_TRUE(h->Historical) << h->ID;
    }
  }
}

// The same listing serves as the closed inventory's hit and as the basis of the stored query
// result, so both carry one id and one number and have to meet in fusion. The conversion turns
// 351000 into the record id gg-351000. The Historical flag and the query terms are not part of a
// listing, so the tests add them.
GgHit closedListing() {
  return GgHit{.ID = "351000",
               .Number = "PD-23-42",
               .Title = "Soil carbon networks",
               .AgencyCode = "NSF",
               .AgencyName = "National Science Foundation",
               .CloseDate = "11/30/2023",
               .OppStatus = "closed"};
}

// A closed query's find that the refresh's official history also lists: the
// stored record's terms survive the next refresh.
TEST_F(RefreshPassTest, ClosedQueryTermsSurviveTheNextRefresh) {
  closed.hits = {closedListing()};
  Opportunity found = ggHitToOpportunity(closedListing());
  found.Historical = true;
  // The terms exist in the stored record alone, so finding them afterwards proves that they were
  // carried over to the inventory's copy. The mixed case shows that the text is kept as entered.
  found.HistoricalQueryTerms = "soil Carbon";
  {
    std::unique_lock lock(app->mu);
    app->state.Opportunities = {found};
  }
  ASSERT_TRUE(refreshAllWithContext(*app, false, Context::background(), c));
  std::shared_lock lock(app->mu);
  const Opportunity* kept = find("gg-351000");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->Historical);
  EXPECT_EQ(kept->HistoricalQueryTerms, "soil Carbon");
}

// A closed query stores its find while the pass runs, and the user marks it;
// the pass's new list holds the same listing from the closed inventory.
TEST_F(RefreshPassTest, ClosedQueryRecordAddedDuringThePassKeepsMarksAndTerms) {
  closed.hits = {closedListing()};
  // The record enters the live list after the pass has begun, so the pass's starting snapshot does
  // not have it. The new list, however, already holds the same listing from the closed inventory,
  // without marks or terms. Appending it as a plain addition would leave two copies; the edits
  // have to be merged into the one already there.
  directHook = [this](Fetcher&, const SourceHealth& r) {
    if (r.ID == "darpa") {
      Opportunity q = ggHitToOpportunity(closedListing());
      q.Historical = true;
      q.HistoricalQueryTerms = "soil";
      q.Priority = true;
      q.PriorityAt = "2026-03-04T09:00:00-06:00";
      q.Tags = {"carbon"};
      q.VerifiedAt = "2026-03-04T09:05:00-06:00";
      q.VerificationStatus = "VERIFIED";
      std::unique_lock lock(app->mu);
      app->state.Opportunities.push_back(q);
    }
    return CollectResult{{record(r.ID + "-1", r.Name + " open call", r.Name)}, "OK", "1 call"};
  };
  ASSERT_TRUE(refreshAllWithContext(*app, false, Context::background(), c));
  std::shared_lock lock(app->mu);
  // Counts by number rather than by id, so a second copy kept under another id would be noticed
  // too.
  const auto copies =
      std::count_if(app->state.Opportunities.begin(), app->state.Opportunities.end(),
                    [](const Opportunity& o) { return o.Number == "PD-23-42"; });
  EXPECT_EQ(copies, 1);
  const Opportunity* kept = find("gg-351000");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->HistoricalQueryTerms, "soil");
  EXPECT_TRUE(kept->Priority);
  EXPECT_EQ(kept->PriorityAt, "2026-03-04T09:00:00-06:00");
  EXPECT_EQ(kept->Tags, (List<std::string>{{"carbon"}}));
  EXPECT_EQ(kept->VerificationStatus, "VERIFIED");
}

TEST_F(RefreshPassTest, FailingFinalSaveEndsCompletedWithWarningsAt98) {
  // Puts a plain file where the data directory was while the signals are being collected, so the
  // save that follows cannot write. The job then ends with an error text and stops at 98 percent
  // instead of 100, although the collectors themselves all succeeded.
  newsHook = [this](App&) {
    fs::remove_all(dataDir());
    writeFile(dataDir(), "not a folder");
  };
  runJob();
  const Progress p = progress();
  EXPECT_EQ(p.Stage, "Completed with warnings");
  EXPECT_FALSE(p.Error.empty());
  EXPECT_EQ(p.Percent, 98);
}

TEST_F(RefreshPassTest, RefusedWhileAJobRuns) {
  {
    std::unique_lock lock(app->mu);
    // Sets the flag by hand in place of a real job. The refused start must leave no trace: no
    // source row queued and no running status. As no job owns the flag, the test clears it again
    // at the end.
    app->progress.Running = true;
  }
  EXPECT_FALSE(startRefresh(*app, true, c));
  std::unique_lock lock(app->mu);
  for (const SourceHealth& r : app->state.Sources) EXPECT_NE(r.Status, "QUEUED") << r.ID;
  EXPECT_NE(app->state.OpportunityRefreshStatus, "RUNNING");
  app->progress.Running = false;
}

TEST_F(RefreshPassTest, SitemapCatalogRunsWhenDeepOrOlderThanTwelveHours) {
  struct Case {
    const char* name;
    bool deep;
    std::string lastFullCatalog;
    bool walks;
  };
  const std::string elevenHours = formatRFC3339(clock::now() - 11h);
  const std::string thirteenHours = formatRFC3339(clock::now() - 13h);
  // The times lie one hour on either side of the twelve-hour limit, measured from the fixed clock.
  // An empty or unreadable time counts as due, and a deep pass walks even after 11 hours.
  const Case cases[] = {{"ticker, 11 hours", false, elevenHours, false},
                        {"ticker, 13 hours", false, thirteenHours, true},
                        {"ticker, never", false, "", true},
                        {"ticker, unreadable", false, "yesterday", true},
                        {"deep, 11 hours", true, elevenHours, true}};
  for (const Case& k : cases) {
    {
      std::unique_lock lock(app->mu);
      app->state.NSFCoverage.LastFullCatalog = k.lastFullCatalog;
      // Neither old record is among the 25 the canned walk returns. When the walk runs, its
      // inventory replaces them and they become history; when it does not, nothing has shown them
      // to be gone and they stay current.
      app->state.Opportunities = records("nsf-old", 2, kNSFName);
    }
    sitemapWalks = 0;
    ASSERT_TRUE(refreshAllWithContext(*app, k.deep, Context::background(), c)) << k.name;
    std::shared_lock lock(app->mu);
    const NSFCoverage& cov = app->state.NSFCoverage;
    EXPECT_EQ(sitemapWalks > 0, k.walks) << k.name;
    EXPECT_EQ(cov.SitemapFiles, k.walks ? 2 : 0) << k.name;
    // A skipped walk must leave the earlier time untouched. Were it renewed by each short pass,
    // the catalog would never become due.
    EXPECT_EQ(cov.LastFullCatalog, k.walks ? nowISO() : k.lastFullCatalog) << k.name;
    const Opportunity* old = find("nsf-old-0");
    ASSERT_NE(old, nullptr) << k.name;
    EXPECT_EQ(old->Historical, k.walks) << k.name << ": preserved unless the walk replaced it";
  }
}

TEST_F(RefreshPassTest, PreservedClosedNSFRecordIsNotCurrentAndItsLiveTwinStaysLive) {
  // A prior NSF record that closed, kept because the walk is not due, and a
  // live Grants.gov listing of the same call.
  Opportunity closedCall = record("nsf-closed", "Closed NSF call on polar ice", kNSFName, "Closed");
  // The twin is copied before its own fields are changed, so both records share number, URL and
  // title and will be fused. They differ in id, status, sponsor and reference.
  closedCall.Agency = "NSF";
  Opportunity liveTwin = closedCall;
  liveTwin.ID = "gg-live-twin";
  liveTwin.Status = "posted";
  liveTwin.Sponsor = "National Science Foundation";
  liveTwin.SourceRefs = List<SourceRef>{{SourceRef{.Source = "Grants.gov", .URL = "https://g/x"}}};
  extraCatalog = {liveTwin};
  {
    std::unique_lock lock(app->mu);
    // A catalog time of now, together with a pass that is not deep, keeps the walk from running.
    // The 25 canned NSF records are therefore absent, and the live listing is the one record left
    // to count.
    app->state.NSFCoverage.LastFullCatalog = nowISO();
    app->state.Opportunities = {closedCall};
  }
  ASSERT_TRUE(refreshAllWithContext(*app, false, Context::background(), c));
  std::shared_lock lock(app->mu);
  // Only the live listing counts among the current NSF records.
  EXPECT_EQ(app->state.NSFCoverage.CanonicalNSF, 1);
  // The fused record goes by the prior record's id but takes its state from the live listing, so
  // it is neither historical nor closed. The duplicate count of 2 covers both records.
  const Opportunity* fused = find("nsf-closed");
  ASSERT_NE(fused, nullptr);
  EXPECT_FALSE(fused->Historical);
  EXPECT_FALSE(opportunityIsClosedRecord(*fused));
  EXPECT_EQ(fused->DuplicateCount, 2);
}

TEST_F(RefreshPassTest, EditsDuringThePassSurvive) {
  runJob();
  directHook = [this](Fetcher&, const SourceHealth& r) {
    // Both edits happen under the lock while the second pass is collecting. The pass's own copy of
    // nsf-3 has no priority, and no collector returns closed-query, so both edits would be lost if
    // the new list simply replaced the live one.
    if (r.ID == "darpa") {
      std::unique_lock lock(app->mu);
      for (Opportunity& o : app->state.Opportunities)
        if (o.ID == "nsf-3") o.Priority = true;
      Opportunity q =
          record("closed-query", "Archived call on river ecology", "Grants.gov", "Closed");
      q.Historical = true;
      app->state.Opportunities.push_back(q);
    }
    return CollectResult{{record(r.ID + "-1", r.Name + " open call", r.Name)}, "OK", "1 call"};
  };
  runJob();
  std::shared_lock lock(app->mu);
  ASSERT_NE(find("nsf-3"), nullptr);
  EXPECT_TRUE(find("nsf-3")->Priority);
  EXPECT_NE(find("closed-query"), nullptr);
}

TEST_F(RefreshPassTest, MatchingStatusWaitsForEnabledFacultyAfterTheFirstWrite) {
  std::string statusDuringSignals;
  // Copies the status from inside the news collector, since the value wanted is the one written
  // with the opportunities, before the signals are in. Reading it after the job would show
  // whatever the end of the pass left there.
  newsHook = [&statusDuringSignals](App& a) {
    std::shared_lock lock(a.mu);
    statusDuringSignals = a.state.MatchingStatus;
  };
  {
    std::unique_lock lock(app->mu);
    for (Faculty& f : app->state.Faculty) f.Enabled = false;
  }
  runJob();
  EXPECT_EQ(statusDuringSignals, "Waiting for enabled faculty");
}

}  // namespace
}  // namespace orvanta
