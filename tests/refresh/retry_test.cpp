/*
 * Checks how failed opportunity sources are collected again and how their results are merged into
 * the stored state, without reaching any real source. The fixture pins the clock and seeds an App
 * with source rows. A scripted collectors table then feeds results to the retry job, which runs on
 * its own thread. Tests set the scripts and state first, start the job, wait for the job threads,
 * and only then read the rows and records without a lock. One test calls the stripping helper
 * alone, and the last calls the direct retry without the job.
 */
#include "refresh/retry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/jobs.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// The fixed clock stands four hours after the stored refresh, so LastOpportunityRefresh tells
// whether a run was written: it reads kNow after a recovery and still kLastRefresh when nothing
// was stored.
constexpr const char* kNow = "2026-03-07T08:00:00-06:00";
constexpr const char* kLastRefresh = "2026-03-07T04:00:00-06:00";
// The count is part of the text, so this fits only runs in which exactly one source fails.
constexpr const char* kPartialMessage =
    "Partial refresh: 1 source(s) failed or returned incomplete results; last verified records "
    "were preserved where available";

// A failed status starts the row at one consecutive failure and marks it for retry, so failing
// once more must give 2. The flag is computed first because status is moved into the row
// afterwards.
SourceHealth sourceRow(std::string id, std::string name, std::string status) {
  const bool failed = status == "ERROR" || status == "WARNING";
  return SourceHealth{.ID = std::move(id),
                      .Name = std::move(name),
                      .Status = std::move(status),
                      .NeedsRetry = failed,
                      .ConsecutiveFailures = failed ? 1 : 0};
}

// A record read from the named sources; titles and addresses differ per id, so
// fusion keeps records with different ids apart.
Opportunity record(const std::string& id, const std::vector<std::string>& sources) {
  Opportunity o;
  o.ID = id;
  o.Title = "Programme " + id;
  o.Sponsor = "Sponsor " + id;
  o.URL = "https://funder.example/calls/" + id;
  o.Status = "Open";
  o.FirstSeen = kLastRefresh;
  o.SourceRefs = List<SourceRef>::emptyValue();
  for (const std::string& s : sources) o.SourceRefs.push_back({.Source = s, .URL = o.URL});
  // One reference per source keeps the count in step with SourceRefs. A record from two sources
  // starts at 2 and must read 1 once one of them is stripped.
  o.DuplicateCount = static_cast<std::int64_t>(sources.size());
  return o;
}

// Differs from record() only in the flag, so a test that treats the two differently is reacting to
// Historical alone.
Opportunity historical(const std::string& id, const std::vector<std::string>& sources) {
  Opportunity o = record(id, sources);
  o.Historical = true;
  return o;
}

std::vector<std::string> refSources(const Opportunity& o) {
  std::vector<std::string> out;
  for (const SourceRef& r : o.SourceRefs) out.push_back(r.Source);
  return out;
}

// A collectors table that hands back canned results and notes what the retry
// reached, with the progress shown while each direct source was collected.
class ScriptedCollectors {
 public:
  struct Script {
    CollectResult result;
    // Called on the job's thread with neither app.mu nor mu_ held by collect(), so it may lock the
    // app or cancel the job.
    std::function<void()> during{};  // runs while the source is being collected
  };
  // Progress as it stood when the collector was entered, copied because the job overwrites it as
  // it moves on.
  struct Call {
    std::string id;
    std::string detail;
    std::int64_t percent = 0;
  };

  explicit ScriptedCollectors(App& app) : app_(app) {}

  // A second script for the same id replaces the first, which lets a loop of cases reuse one
  // object. Call it before the job starts: collect() reads scripts_ without a lock.
  void script(const std::string& id, CollectResult result, std::function<void()> during = {}) {
    scripts_[id] = Script{std::move(result), std::move(during)};
  }

  // The lambdas capture this, so the object must outlive any job started with the table. Tests
  // that build a local one wait for the job threads before it goes out of scope. Everything except
  // directSource returns an empty value and goes through reached().
  RefreshCollectors table() {
    return RefreshCollectors{
        .sitemapURLs = [this](Fetcher&,
                              const Context&) { return reached("sitemapURLs", NsfSitemapCrawl{}); },
        .sitemapCatalog =
            [this](Fetcher&, const std::vector<std::string>&, const NsfCatalogProgress&) {
              return reached("sitemapCatalog", NsfCatalog{});
            },
        .feeds = [this](Fetcher&) { return reached("feeds", NsfFeeds{}); },
        .feedPage = [this](Fetcher&,
                           const std::string&) { return reached("feedPage", rssDetailResult{}); },
        .postedInventory = [this](Fetcher&) { return reached("postedInventory", GgHits{}); },
        .closedInventory = [this](Fetcher&) { return reached("closedInventory", GgHits{}); },
        .nsfArchivedInventory = [this](Fetcher&) { return reached("nsfArchived", GgHits{}); },
        .postedSearch = [this](Fetcher&,
                               std::string_view) { return reached("postedSearch", GgHits{}); },
        .fullPostedCatalog =
            [this](App&, Fetcher&, std::span<const GgHit>, std::string_view,
                   const CatalogProgress&) {
              return reached("fullPostedCatalog", GrantsGovCatalog{});
            },
        .directSource = [this](Fetcher&, const SourceHealth& row) { return collect(row); },
        .news = [this](App&, Fetcher&, const NsfFeeds&) { return reached("news", SignalFeed{}); },
    };
  }

  // Returns a copy taken under the lock, so the caller can walk it while a job is still adding
  // calls.
  std::vector<Call> directCalls() const {
    std::lock_guard lock(mu_);
    return directCalls_;
  }
  // Takes no lock itself: directCalls() locks mu_, and a std::mutex must not be locked twice by
  // the same thread.
  std::vector<std::string> directIDs() const {
    std::vector<std::string> ids;
    for (const Call& c : directCalls()) ids.push_back(c.id);
    return ids;
  }
  // Whether a collector of the federal catalogs or the feeds was called.
  bool federalReached() const {
    // The news collector records itself here too, so true means that something other than a direct
    // source was called.
    std::lock_guard lock(mu_);
    return !reached_.empty();
  }

 private:
  template <class T>
  T reached(const char* name, T value) {
    std::lock_guard lock(mu_);
    reached_.push_back(name);
    return value;
  }

  // Notes the call together with the progress of that moment, then runs the scripted callback,
  // then returns the scripted result. An id without a script yields an ERROR result, so a source
  // that a test did not expect shows up as a failed row instead of passing unnoticed.
  CollectResult collect(const SourceHealth& row) {
    {
      // The block ends before the callback runs. A callback that takes app.mu exclusively, as the
      // one storing a closed record does, would otherwise wait forever on the shared lock held by
      // its own thread.
      std::shared_lock state(app_.mu);
      std::lock_guard lock(mu_);
      directCalls_.push_back({row.ID, app_.progress.Detail, app_.progress.Percent});
    }
    const auto it = scripts_.find(row.ID);
    if (it == scripts_.end()) return {.records = {}, .status = "ERROR", .message = "not scripted"};
    if (it->second.during) it->second.during();
    return it->second.result;
  }

  App& app_;
  std::map<std::string, Script> scripts_;
  mutable std::mutex mu_;
  std::vector<Call> directCalls_;
  std::vector<std::string> reached_;
};

class Retry : public ::testing::Test {
 protected:
  // The default state has one failed row and one healthy row, so a plain retry() covers darpa
  // alone and progress reads 1 / 1. Tests that need other rows replace or extend Sources before
  // starting.
  void SetUp() override {
    clock::setFixed(*parseRFC3339(kNow));
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    app.state.LastOpportunityRefresh = kLastRefresh;
    app.state.Sources = {sourceRow("darpa", "DARPA Opportunities", "ERROR"),
                         sourceRow("onr", "Office of Naval Research", "OK")};
  }
  void TearDown() override {
    // Job threads use app, collectors and the fixed clock, so they must end before the clock is
    // released and the fixture's members are destroyed.
    EXPECT_TRUE(waitForJobThreads(60s));
    clock::clearFixed();
  }

  // Runs the retry job to its end and returns its final progress.
  Progress retry() {
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(startRetryFailedOpportunitySources(app, collectors.table()));
    EXPECT_TRUE(waitForJobThreads(60s));
    return progress();
  }

  // Copies under the shared lock, unlike row(), find() and the id lists below, which read
  // app.state directly and are meant for when no job is running.
  Progress progress() {
    std::shared_lock lock(app.mu);
    return app.progress;
  }
  const SourceHealth& row(const std::string& id) const {
    for (const SourceHealth& r : app.state.Sources)
      if (r.ID == id) return r;
    throw std::runtime_error("no row " + id);
  }
  // The pointer refers into app.state.Opportunities and lasts only until that list is changed or
  // replaced. Null means no record has the id, whether current or historical.
  const Opportunity* find(const std::string& id) const {
    for (const Opportunity& o : app.state.Opportunities)
      if (o.ID == id) return &o;
    return nullptr;
  }
  // A record that must exist; a missing one fails the test through the throw.
  const Opportunity& get(const std::string& id) const {
    if (const Opportunity* o = find(id)) return *o;
    throw std::runtime_error("no record " + id);
  }
  // Sorted, so that expectations do not depend on the order in which the merge stores records. A
  // record appears either here or in historicalIDs(), decided by its flag.
  std::vector<std::string> currentIDs() const {
    std::vector<std::string> ids;
    for (const Opportunity& o : app.state.Opportunities)
      if (!o.Historical) ids.push_back(o.ID);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::vector<std::string> historicalIDs() const {
    std::vector<std::string> ids;
    for (const Opportunity& o : app.state.Opportunities)
      if (o.Historical) ids.push_back(o.ID);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Cancels through the request handler and drops the reply. Scripts call it from within a
  // collection, so the cancel arrives at a known point and not by timing.
  void cancelJob() {
    Request req;
    req.method = "POST";
    Reply reply;
    handleCancelWork(app, req, reply);
  }

  // Declaration order matters: collectors keeps a reference to app and must be built after it, and
  // dir is destroyed last, after the app whose paths lie in it.
  test_support::TempDir dir;
  App app;
  ScriptedCollectors collectors{app};
};

TEST(StripSourceContribution, RemovesOnlyTheRowsReferences) {
  const SourceHealth darpa = sourceRow("darpa", "DARPA Opportunities", "ERROR");
  Opportunity noRefs = record("no-refs", {});
  noRefs.SourceRefs = List<SourceRef>::emptyValue();
  // The first name differs from the row's in case and outer spaces and must still match. Its
  // record loses its only reference and is stripped away, while "shared" goes from two references
  // to one and stays. Five records in, four kept, one reported.
  const std::vector<Opportunity> records = {
      record("only-darpa", {" darpa OPPORTUNITIES "}),
      record("shared", {"DARPA Opportunities", "Office of Naval Research"}),
      historical("old-darpa", {"DARPA Opportunities"}),
      record("other", {"Office of Naval Research"}),
      noRefs,
  };
  std::vector<Opportunity> strippedAway;
  const std::vector<Opportunity> kept =
      stripOpportunitySourceContribution(records, darpa, &strippedAway);

  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0].ID, "shared");
  EXPECT_EQ(refSources(kept[0]), std::vector<std::string>{"Office of Naval Research"});
  EXPECT_EQ(kept[0].DuplicateCount, 1);
  // Indexes shift by one from here because records[0] was dropped: kept[1] is records[2], and so
  // on.
  EXPECT_EQ(kept[1], records[2]) << "a historical record is kept as it is";
  EXPECT_EQ(kept[2], records[3]);
  EXPECT_EQ(kept[3], records[4]) << "a record without references owes nothing to the source";
  ASSERT_EQ(strippedAway.size(), 1u);
  EXPECT_EQ(strippedAway[0], records[0]);
  EXPECT_EQ(records[1].SourceRefs.size(), 2u) << "the input is not changed";
}

TEST_F(Retry, RecoveredSourceSwapsItsContributionForTheFreshRecords) {
  Opportunity marked = record("darpa-old", {"DARPA Opportunities"});
  marked.Priority = true;
  marked.PriorityAt = "2026-03-01T10:00:00-06:00";
  marked.Tags = {"quantum", "dod"};
  app.state.Opportunities = {marked,
                             record("shared", {"DARPA Opportunities", "Office of Naval Research"}),
                             record("onr-only", {"Office of Naval Research"}),
                             historical("darpa-hist", {"DARPA Opportunities"})};
  collectors.script("darpa", {.records = {record("new-1", {"DARPA Opportunities"}),
                                          record("new-2", {"DARPA Opportunities"}),
                                          record("new-3", {"DARPA Opportunities"})},
                              .status = "OK",
                              .message = "Parsed 3 current calls"});

  const Progress p = retry();

  EXPECT_FALSE(p.Running);
  EXPECT_EQ(p.Stage, "Complete");
  EXPECT_EQ(p.Detail, "Previously failed opportunity sources are now current");
  EXPECT_EQ(p.Percent, 100);
  EXPECT_EQ(p.Error, "");
  const auto calls = collectors.directCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].detail, "Retrying 1 / 1 · DARPA Opportunities");
  EXPECT_EQ(calls[0].percent, 5);

  const SourceHealth& darpa = row("darpa");
  EXPECT_EQ(darpa.Status, "OK");
  EXPECT_EQ(darpa.Message, "Parsed 3 current calls");
  // Three although four darpa records went in or stood before as current or historical leftovers:
  // "shared" has lost its darpa reference, and the two historical records do not count.
  EXPECT_EQ(darpa.Count, 3) << "the fresh records only";
  EXPECT_FALSE(darpa.NeedsRetry);
  EXPECT_EQ(darpa.ConsecutiveFailures, 0);
  EXPECT_EQ(app.state.OpportunityRefreshStatus, "COMPLETE");
  EXPECT_EQ(app.state.LastOpportunityRefresh, kNow);
  // None of the open records has matches computed under the current inputs.
  EXPECT_TRUE(app.state.MatchingPending);
  // The five are the current records checked next: three fresh ones, "shared" and "onr-only".
  EXPECT_EQ(app.state.MatchingPendingReason,
            "retry recovered 5 changed opportunity(s) and 0 funding signal(s)");

  EXPECT_EQ(currentIDs(),
            (std::vector<std::string>{"new-1", "new-2", "new-3", "onr-only", "shared"}));
  EXPECT_EQ(refSources(get("shared")), std::vector<std::string>{"Office of Naval Research"});
  EXPECT_EQ(get("shared").DuplicateCount, 1);
  // The stored history stays, and the call DARPA no longer lists joins it
  // with the user's marks.
  EXPECT_EQ(historicalIDs(), (std::vector<std::string>{"darpa-hist", "darpa-old"}));
  const Opportunity* old = find("darpa-old");
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(old->Priority);
  EXPECT_EQ(old->PriorityAt, "2026-03-01T10:00:00-06:00");
  EXPECT_EQ(old->Tags, (List<std::string>{"quantum", "dod"}));
}

TEST_F(Retry, SourceFailingAgainKeepsItsPriorRecords) {
  app.state.Opportunities = {record("darpa-old", {"DARPA Opportunities"})};
  collectors.script("darpa", {.records = {record("new-1", {"DARPA Opportunities"})},
                              .status = "ERROR",
                              .message = "page answered 503"});

  const Progress p = retry();

  EXPECT_EQ(p.Stage, "Retry completed with warnings");
  EXPECT_EQ(p.Detail, kPartialMessage);
  // The job's error puts the source name in front of the message, while the row keeps the bare
  // message and adds how many records were preserved.
  EXPECT_EQ(p.Error, "DARPA Opportunities: page answered 503");
  EXPECT_EQ(p.Percent, 100);
  EXPECT_EQ(currentIDs(), std::vector<std::string>{"darpa-old"})
      << "fresh records of a failure are not used";
  EXPECT_EQ(refSources(get("darpa-old")), std::vector<std::string>{"DARPA Opportunities"});
  EXPECT_EQ(row("darpa").Status, "ERROR");
  // The row started at 1 through sourceRow(), so this second failure makes 2. A recovery sets it
  // back to 0 instead.
  EXPECT_EQ(row("darpa").ConsecutiveFailures, 2);
  EXPECT_TRUE(row("darpa").NeedsRetry);
  EXPECT_EQ(row("darpa").Count, 1) << "the prior record it keeps";
  EXPECT_EQ(row("darpa").Message, "page answered 503 · preserved 1 prior record(s)");
  EXPECT_EQ(app.state.OpportunityRefreshStatus, "PARTIAL");
}

// An empty success confirmed by the source's word moves few prior records to
// history; one without that word keeps them, as the refresh does, and so
// does a suspicious drop of many.
TEST_F(Retry, EmptySuccessMovesFewPriorRecordsToHistoryOnlyWhenConfirmed) {
  constexpr const char* kConfirmed =
      "Source reached; no current actionable calls passed date/status validation";
  // The last two cases share the message "Parsed 0 calls" and differ only in prior records. With
  // two the missing confirmation is reported, with three the drop is, which pins where the drop
  // check takes over for an empty result.
  struct Case {
    const char* name;
    int prior;
    const char* message;
    std::vector<std::string> current;
    std::vector<std::string> historical;
    const char* status;
    const char* stage;
    const char* error;
    const char* rowSays;  // after the error's message in the row; the row counts what it keeps
    std::int64_t count;
  } cases[] = {
      {"two prior records, confirmed empty",
       2,
       kConfirmed,
       {},
       {"p0", "p1"},
       "OK",
       "Complete",
       "",
       "",
       0},
      {"two prior records, unconfirmed",
       2,
       "Parsed 0 calls",
       {"p0", "p1"},
       {},
       "WARNING",
       "Retry completed with warnings",
       "DARPA Opportunities: Source returned zero records without an explicit closed/no-open "
       "signal",
       " · preserved 2 prior record(s)",
       2},
      {"three prior records",
       3,
       "Parsed 0 calls",
       {"p0", "p1", "p2"},
       {},
       "WARNING",
       "Retry completed with warnings",
       "DARPA Opportunities: Suspicious inventory drop detected (0 fresh vs 3 prior); prior "
       "verified records preserved",
       " · preserved 3 prior record(s)",
       3},
  };
  // Rows and records are rebuilt for each case, since the previous run has already changed status,
  // failure count and history.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.state.Sources = {sourceRow("darpa", "DARPA Opportunities", "ERROR")};
    app.state.Opportunities = List<Opportunity>::emptyValue();
    for (int i = 0; i < c.prior; ++i)
      app.state.Opportunities.push_back(record("p" + std::to_string(i), {"DARPA Opportunities"}));
    collectors.script("darpa", {.records = {}, .status = "OK", .message = c.message});

    const Progress p = retry();

    EXPECT_EQ(p.Stage, c.stage);
    EXPECT_EQ(p.Error, c.error);
    EXPECT_EQ(row("darpa").Status, c.status);
    // Compared as string_view because == on two const char* would compare addresses. The row's
    // message has no source name, so the text up to the first ": " is cut off: "DARPA
    // Opportunities" is 19 characters, and the comparison starts at 21.
    if (c.prior > 0 && std::string_view(c.status) != "OK") {
      const std::string_view error = c.error;
      EXPECT_EQ(row("darpa").Message, std::string(error.substr(error.find(": ") + 2)) + c.rowSays);
    }
    EXPECT_EQ(row("darpa").Count, c.count);
    EXPECT_EQ(currentIDs(), c.current);
    EXPECT_EQ(historicalIDs(), c.historical);
  }
}

// The source's closed records do not count toward a drop: six current calls
// of which four come back is a healthy inventory, whatever its history.
TEST_F(Retry, HistoricalRecordsDoNotMakeARecoveredSourceLookShrunk) {
  // Ten stored records, six of them current, against four fresh. Measured against the current ones
  // that is 4 of 6; with history counted it would be 4 of 10. The two calls that did not come
  // back, c4 and c5, join the four historical ones.
  app.state.Opportunities = List<Opportunity>::emptyValue();
  std::vector<Opportunity> fresh;
  for (int i = 0; i < 6; ++i) {
    app.state.Opportunities.push_back(record("c" + std::to_string(i), {"DARPA Opportunities"}));
    if (i < 4) fresh.push_back(record("c" + std::to_string(i), {"DARPA Opportunities"}));
  }
  for (int i = 0; i < 4; ++i)
    app.state.Opportunities.push_back(historical("h" + std::to_string(i), {"DARPA Opportunities"}));
  collectors.script("darpa", {.records = fresh, .status = "OK", .message = "Parsed 4 calls"});

  const Progress p = retry();

  EXPECT_EQ(p.Stage, "Complete");
  EXPECT_EQ(row("darpa").Status, "OK");
  EXPECT_EQ(row("darpa").Message, "Parsed 4 calls");
  EXPECT_EQ(currentIDs(), (std::vector<std::string>{"c0", "c1", "c2", "c3"}));
  EXPECT_EQ(historicalIDs(), (std::vector<std::string>{"c4", "c5", "h0", "h1", "h2", "h3"}));
}

// A cancel during darpa leaves onr uncollected and ends as Cancelled with no error. A cancel
// during onr has no later source to skip, so the run ends as an ordinary partial one that names
// onr's own error. In both cases amazon, finished earlier, stays written.
TEST_F(Retry, CancellationStopsBetweenSourcesAndKeepsWhatFinished) {
  struct Case {
    const char* name;
    const char* cancelDuring;
    std::vector<std::string> collected;
    const char* stage;
    const char* detail;
    const char* error;
  } cases[] = {
      {"a middle source",
       "darpa",
       {"amazon", "darpa"},
       "Cancelled",
       "Retry cancelled; completed source results were kept",
       ""},
      {"the last source",
       "onr",
       {"amazon", "darpa", "onr"},
       "Retry completed with warnings",
       "Partial refresh: 1 source(s) failed or returned incomplete results; last verified records "
       "were preserved where available",
       "Office of Naval Research: context canceled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object per case, so the call list starts empty; with the fixture's one, the second
    // case would also see the calls of the first.
    ScriptedCollectors scripted(app);
    app.state.Sources = {sourceRow("amazon", "Amazon Research Awards", "ERROR"),
                         sourceRow("darpa", "DARPA Opportunities", "ERROR"),
                         sourceRow("onr", "Office of Naval Research", "ERROR")};
    app.state.Opportunities = {record("darpa-old", {"DARPA Opportunities"}),
                               record("onr-old", {"Office of Naval Research"})};
    // An empty result with this message passes as a success. In the second case darpa returns it
    // with one prior record, yet onr is the only source reported as failed.
    const CollectResult ok{.records = {}, .status = "OK", .message = "no current open cycle"};
    const CollectResult cancelled{.records = {}, .status = "ERROR", .message = "context canceled"};
    scripted.script("amazon", {.records = {record("amazon-new", {"Amazon Research Awards"})},
                               .status = "OK",
                               .message = "Parsed 1 call"});
    for (const char* id : {"darpa", "onr"}) {
      if (std::string(id) == c.cancelDuring) {
        // The callback cancels the job first, then the source returns a cancelled result, as a
        // fetch interrupted midway would.
        scripted.script(id, cancelled, [this] { cancelJob(); });
      } else {
        scripted.script(id, ok);
      }
    }

    ASSERT_TRUE(startRetryFailedOpportunitySources(app, scripted.table()));
    ASSERT_TRUE(waitForJobThreads(60s));
    const Progress p = progress();

    EXPECT_EQ(scripted.directIDs(), c.collected);
    // Index 1 is darpa in both cases, as sources are collected in row order. The total stays at 3
    // even when the cancel keeps the third from being reached.
    EXPECT_EQ(scripted.directCalls()[1].detail, "Retrying 2 / 3 · DARPA Opportunities");
    EXPECT_EQ(scripted.directCalls()[1].percent, 28);
    EXPECT_EQ(p.Stage, c.stage);
    EXPECT_EQ(p.Detail, c.detail);
    EXPECT_EQ(p.Error, c.error);
    EXPECT_EQ(p.Percent, 100);
    EXPECT_FALSE(p.CanCancel);
    EXPECT_NE(find("amazon-new"), nullptr) << "the first source's records are written";
    EXPECT_FALSE(get(std::string(c.cancelDuring) + "-old").Historical)
        << "the cancelled source keeps its prior records";
    EXPECT_EQ(row("amazon").Status, "OK");
    EXPECT_EQ(row(c.cancelDuring).Status, "ERROR");
  }
}

// One coupled row is enough to switch the route: the first case mixes a direct source with
// grantsgov, the second has no direct failure at all.
TEST_F(Retry, CoupledSourcesRerunTheWholeRefresh) {
  struct Case {
    const char* name;
    std::vector<SourceHealth> rows;
  } cases[] = {
      {"darpa and grantsgov",
       {sourceRow("darpa", "DARPA Opportunities", "ERROR"),
        sourceRow("grantsgov", "Grants.gov", "WARNING")}},
      {"the university news alone", {sourceRow("qru-eng-news", "QRU Engineering News", "WARNING")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCollectors scripted(app);
    app.state.Sources = c.rows;

    ASSERT_TRUE(startRetryFailedOpportunitySources(app, scripted.table()));
    ASSERT_TRUE(waitForJobThreads(60s));

    EXPECT_TRUE(scripted.federalReached()) << "the whole pass reads the federal catalogs";
    // This is the error the direct retry returns for such ids, so its absence shows that the job
    // did not go that way. How the full pass ends with empty catalogs is not checked here.
    EXPECT_NE(progress().Error,
              "federal catalog sources are coupled and require a full opportunity refresh");
  }
}

// A false return means no job was started, so there is nothing to wait for, and the finished
// progress of the earlier run must stay readable as it was.
TEST_F(Retry, NothingToRetryStartsNothing) {
  app.state.Sources = {sourceRow("darpa", "DARPA Opportunities", "OK")};
  app.progress = {.Stage = "Complete",
                  .Detail = "Opportunity sources and signals are current",
                  .Percent = 100,
                  .FinishedAt = kLastRefresh};
  const Progress before = app.progress;

  EXPECT_FALSE(startRetryFailedOpportunitySources(app, collectors.table()));

  EXPECT_EQ(progress().Stage, before.Stage);
  EXPECT_EQ(progress().Detail, before.Detail);
  EXPECT_EQ(progress().FinishedAt, before.FinishedAt);
  EXPECT_TRUE(collectors.directCalls().empty());
}

// The record is added after the job has started and before it writes. It survives only if the
// merge works on the state at write time and not on a copy taken at the start.
TEST_F(Retry, RecordsAddedDuringTheRetrySurviveTheWrite) {
  app.state.Opportunities = {record("darpa-old", {"DARPA Opportunities"})};
  collectors.script("darpa",
                    {.records = {record("new-1", {"DARPA Opportunities"})},
                     .status = "OK",
                     .message = "Parsed 1 call"},
                    [this] {
                      // A closed query stores a record while the source is read.
                      std::unique_lock lock(app.mu);
                      app.state.Opportunities.push_back(historical("closed-find", {"Grants.gov"}));
                    });

  retry();

  EXPECT_TRUE(get("closed-find").Historical);
  EXPECT_NE(find("new-1"), nullptr);
}

// Calls the direct retry without the job, so the refusal comes back as a Status. darpa is listed
// too and has a good script: had the call handled the sources it could, "new-1" would be stored
// and the refresh time moved. Mixed ids are refused as a whole.
TEST_F(Retry, DirectRetryRefusesTheFederalCatalogsWithoutWriting) {
  app.state.Sources.push_back(sourceRow("grantsgov", "Grants.gov", "ERROR"));
  app.state.Opportunities = {record("darpa-old", {"DARPA Opportunities"})};
  collectors.script("darpa", {.records = {record("new-1", {"DARPA Opportunities"})},
                              .status = "OK",
                              .message = "Parsed 1 call"});

  const Status result = retryFailedDirectOpportunitySources(
      app, Context::background(), {"darpa", "grantsgov"}, collectors.table());

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(),
            "federal catalog sources are coupled and require a full opportunity refresh");
  EXPECT_EQ(currentIDs(), std::vector<std::string>{"darpa-old"});
  EXPECT_EQ(app.state.LastOpportunityRefresh, kLastRefresh);
}

}  // namespace
}  // namespace orvanta
