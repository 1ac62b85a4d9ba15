/*
 * Checks three linked steps of refresh bookkeeping: recording an attempt on a source's row,
 * summing the rows up into one refresh status, and deciding whether records stored earlier outlive
 * a fresh result. The first two work on rows inside the app state, so their tests build rows, call
 * the function and read the same state back. The later ones pass records and results straight to
 * the functions and compare what comes back. Tests that expect timestamps run under a fixture that
 * fixes the clock; the others do not set it. Where a rule has many cases, a table lists inputs
 * beside expected values, and a trace names the failing entry.
 */
#include "refresh/source_health.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/dates.hpp"
#include "funding/funded_refresh_completeness.hpp"
#include "refresh/preservation.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// Fixes the clock at 08:00 with a -06:00 offset, so tests can compare stamps as literal text. The
// setting belongs to the clock and not to the fixture object, so TearDown has to clear it or later
// tests would run at this frozen time.
class SourceHealthTest : public ::testing::Test {
 protected:
  void SetUp() override { clock::setFixed(*parseRFC3339("2026-03-07T08:00:00-06:00")); }
  void TearDown() override { clock::clearFixed(); }
};

// An omitted status stays empty, which is how the tests write a row that holds no outcome yet. The
// name matters only where references are matched to a row by name.
SourceHealth row(std::string id, std::string status = "", std::string name = "") {
  SourceHealth r;
  r.ID = std::move(id);
  r.Name = std::move(name);
  r.Status = std::move(status);
  return r;
}

TEST(SourceStatusWords, TrimmedAndCaseInsensitive) {
  struct Case {
    const char* status;
    bool successful;
    bool failed;
  };
  // The whole trimmed text has to match: "okay" and "UPTODATE" are neither success nor failure
  // although they resemble success words. The two answers are not opposites, since "QUEUED" and
  // the empty status get false from both.
  const Case cases[] = {
      {" ok ", true, false},         {"Live", true, false},    {"up to date", true, false},
      {"UP TO DATE\t", true, false}, {"warning", false, true}, {" Error", false, true},
      {"QUEUED", false, false},      {"", false, false},       {"UPTODATE", false, false},
      {"okay", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(healthStatusSuccessful(c.status), c.successful);
    EXPECT_EQ(healthStatusFailed(c.status), c.failed);
  }
}

TEST_F(SourceHealthTest, SetSourceKeepsAttemptBookkeeping) {
  App app;
  app.state.Sources = {row("darpa"), row("onr")};
  // The clock moves after each call, so the failures land at 08:00, 08:01 and 08:02. It then
  // stands at 08:03, the time the later success must carry.
  for (int i = 0; i < 3; ++i) {
    setSource(app, "darpa", "WARNING", "page failed", 0);
    clock::advance(1min);
  }
  // A reference and not a copy, so the checks after the next setSource see the updated row. It
  // relies on setSource changing the row in place; replacing the list would leave it dangling.
  const SourceHealth& r = app.state.Sources[0];
  EXPECT_TRUE(r.NeedsRetry);
  EXPECT_EQ(r.ConsecutiveFailures, 3);
  EXPECT_EQ(r.LastChecked, "2026-03-07T08:02:00-06:00");
  EXPECT_EQ(r.LastSuccess, "");

  // One success ends the whole run of failures: the count drops from 3 to 0, not to 2, and the
  // retry flag clears with it.
  setSource(app, "darpa", "ok", "Collected 4", 4);
  EXPECT_FALSE(r.NeedsRetry);
  EXPECT_EQ(r.ConsecutiveFailures, 0);
  EXPECT_EQ(r.LastChecked, "2026-03-07T08:03:00-06:00");
  EXPECT_EQ(r.LastSuccess, r.LastChecked);
  EXPECT_EQ(r.Status, "ok");
  EXPECT_EQ(r.Message, "Collected 4");
  EXPECT_EQ(r.Count, 4);
  // The second row shows that an update reaches only the row whose ID was given.
  EXPECT_EQ(app.state.Sources[1].LastChecked, "");
}

TEST_F(SourceHealthTest, OtherWordsOnlyStampAndUnknownIdsChangeNothing) {
  App app;
  SourceHealth failed = row("darpa", "ERROR");
  failed.NeedsRetry = true;
  failed.ConsecutiveFailures = 2;
  app.state.Sources = {failed};

  // "PAUSED" is neither a success nor a failure word, so the call stores status and count and
  // stamps LastChecked, but leaves the retry flag, the failure run of 2 and LastSuccess as they
  // were.
  setSource(app, "darpa", "PAUSED", "held", 1);
  const SourceHealth& r = app.state.Sources[0];
  EXPECT_TRUE(r.NeedsRetry);
  EXPECT_EQ(r.ConsecutiveFailures, 2);
  EXPECT_EQ(r.LastChecked, "2026-03-07T08:00:00-06:00");
  EXPECT_EQ(r.LastSuccess, "");

  // IDs are matched exactly, unlike status words, where case is ignored. Had either call found the
  // row, its status would now be "OK" and its count 9.
  setSource(app, "DARPA", "OK", "case differs", 9);
  setSource(app, "missing", "OK", "nobody", 9);
  EXPECT_EQ(r.Status, "PAUSED");
  EXPECT_EQ(r.Count, 1);
}

TEST_F(SourceHealthTest, CompletenessOutcomes) {
  struct Case {
    const char* name;
    std::string lastRefresh;
    std::vector<SourceHealth> rows;
    std::vector<std::string> failed;
    std::string status;
    std::string message;
    std::string lastComplete;
  };
  // The status alone would pass as a success; only the flag makes this row a failure. The case
  // that uses it thus shows that the flag is enough by itself.
  SourceHealth retrying = row("onr", "OK");
  retrying.NeedsRetry = true;
  // An empty lastRefresh means no attempt yet, and it changes how a row without an outcome is
  // read: "QUEUED" is harmless before an attempt and a failure after one. The number in the
  // message counts distinct IDs, not rows: sloan, onr and darpa twice make 4 failing rows but 3
  // sources, listed in sorted order.
  const Case cases[] = {
      {"before any attempt empty and queued rows are not failures",
       "",
       {row("a"), row("b", "QUEUED"), row("c", "OK")},
       {},
       "NOT RUN",
       "Opportunity sources have not been refreshed yet",
       ""},
      {"before any attempt a failure word still lists the row",
       "",
       {row("a", "ERROR")},
       {"a"},
       "NOT RUN",
       "Opportunity sources have not been refreshed yet",
       ""},
      {"a row the attempt never reached is a failure",
       "2026-03-07T07:00:00-06:00",
       {row("nsf-full", "OK"), row("darpa", "QUEUED"), row("x", " updating "), row("y", "Not Run"),
        row("z", "")},
       {"darpa", "x", "y", "z"},
       "PARTIAL",
       "Partial refresh: 4 source(s) failed or returned incomplete results; last verified records "
       "were preserved where available",
       ""},
      {"retry flag and failure words, sorted and each once",
       "2026-03-07T07:00:00-06:00",
       {row("sloan", "warning"), retrying, row("darpa", "ERROR"), row("darpa", "ERROR"),
        row("qru-eng-news", "LIVE")},
       {"darpa", "onr", "sloan"},
       "PARTIAL",
       "Partial refresh: 3 source(s) failed or returned incomplete results; last verified records "
       "were preserved where available",
       ""},
      {"every row succeeded",
       "2026-03-07T07:00:00-06:00",
       {row("a", "OK"), row("b", "LIVE"), row("c", "up to date")},
       {},
       "COMPLETE",
       "All configured opportunity/signal sources completed successfully",
       "2026-03-07T07:00:00-06:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State s;
    s.LastOpportunityRefresh = c.lastRefresh;
    s.Sources = c.rows;
    updateOpportunityRefreshCompletenessLocked(s);
    EXPECT_EQ(std::vector<std::string>(s.OpportunityRefreshFailedSources), c.failed);
    // The list has to be set even when nothing failed: the first and last cases expect it empty,
    // yet not null.
    EXPECT_FALSE(s.OpportunityRefreshFailedSources.isNull());
    EXPECT_EQ(s.OpportunityRefreshStatus, c.status);
    EXPECT_EQ(s.OpportunityRefreshMessage, c.message);
    // The completion time is copied from the attempt, not read from the clock: the last case
    // expects 07:00 while the clock stands at 08:00. The other cases leave it empty.
    EXPECT_EQ(s.LastOpportunityCompleteRefresh, c.lastComplete);
  }
}

TEST_F(SourceHealthTest, FinalizingStampsTheAttemptAndAQueuedRowMakesItPartial) {
  State s;
  s.LastOpportunityCompleteRefresh = "2026-03-01T00:00:00-06:00";
  // Finalizing stamps the attempt time and judges the rows as after an attempt, so the row still
  // "QUEUED" counts as failed. A partial result leaves the older completion time from March 1
  // alone.
  s.Sources = {row("nsf-full", "QUEUED"), row("grantsgov", "OK")};
  finalizeOpportunityRefreshAttemptLocked(s);
  EXPECT_EQ(s.LastOpportunityRefresh, "2026-03-07T08:00:00-06:00");
  EXPECT_EQ(s.OpportunityRefreshStatus, "PARTIAL");
  EXPECT_EQ(s.LastOpportunityCompleteRefresh, "2026-03-01T00:00:00-06:00");

  // With the last unfinished row now successful, finalizing the same state again turns it complete
  // and moves the completion time up to the attempt's.
  s.Sources[0].Status = "OK";
  finalizeOpportunityRefreshAttemptLocked(s);
  EXPECT_EQ(s.OpportunityRefreshStatus, "COMPLETE");
  EXPECT_EQ(s.LastOpportunityCompleteRefresh, "2026-03-07T08:00:00-06:00");
}

// The funding counterpart of row(), for the separate list of funding sources.
FundedProjectSourceHealth card(std::string id, std::string status) {
  FundedProjectSourceHealth c;
  c.ID = std::move(id);
  c.Status = std::move(status);
  return c;
}

TEST_F(SourceHealthTest, LegacyInferenceFillsOnlyEmptyStatuses) {
  // Neither refresh has a stored status here, only attempt times and rows, so both statuses have
  // to be worked out from the rows. "UPDATING" counts as a failure for a funding source too, since
  // its attempt time is set.
  State legacy;
  legacy.LastOpportunityRefresh = "2026-03-06T10:00:00-06:00";
  legacy.Sources = {row("nsf-full", "OK"), row("darpa", "WARNING")};
  legacy.LastFundedProjectRefresh = "2026-03-06T11:00:00-06:00";
  legacy.FundedProjectSources = {card("nsf-awards", "OK"), card("nih-reporter", "UPDATING")};
  inferLegacyRefreshIntegrity(legacy);
  EXPECT_EQ(legacy.OpportunityRefreshStatus, "PARTIAL");
  EXPECT_EQ(std::vector<std::string>(legacy.OpportunityRefreshFailedSources),
            std::vector<std::string>{"darpa"});
  EXPECT_EQ(legacy.FundedProjectRefreshStatus, "PARTIAL");
  EXPECT_EQ(legacy.FundedProjectRefreshMessage,
            "Partial refresh: 1 funding source(s) need retry; prior verified award records were "
            "preserved where available");
  EXPECT_EQ(std::vector<std::string>(legacy.FundedProjectRefreshFailedSources),
            std::vector<std::string>{"nih-reporter"});

  // The copy keeps the failing rows, so working the statuses out again would give "PARTIAL" for
  // both. That the stored values survive proves they were not recomputed, and " COMPLETE " even
  // keeps its spaces.
  State kept = legacy;
  kept.OpportunityRefreshStatus = "RUNNING";
  kept.OpportunityRefreshMessage = "Opportunity refresh is running";
  kept.FundedProjectRefreshStatus = " COMPLETE ";
  kept.FundedProjectRefreshMessage = "as stored";
  inferLegacyRefreshIntegrity(kept);
  EXPECT_EQ(kept.OpportunityRefreshStatus, "RUNNING");
  EXPECT_EQ(kept.OpportunityRefreshMessage, "Opportunity refresh is running");
  EXPECT_EQ(kept.FundedProjectRefreshStatus, " COMPLETE ");
  EXPECT_EQ(kept.FundedProjectRefreshMessage, "as stored");
}

TEST_F(SourceHealthTest, FundedCompletenessOutcomes) {
  State s;
  // Empty statuses are not failures while LastFundedProjectRefresh is empty, so the failed list
  // stays empty as well.
  s.FundedProjectSources = {card("nih-reporter", ""), card("nsf-awards", "")};
  updateFundedProjectRefreshCompletenessLocked(s);
  EXPECT_EQ(s.FundedProjectRefreshStatus, "NOT RUN");
  EXPECT_EQ(s.FundedProjectRefreshMessage, "Funding sources have not been refreshed yet");
  EXPECT_TRUE(s.FundedProjectRefreshFailedSources.empty());

  // Once an attempt time is set the rows decide the status, and the completion time takes that
  // attempt's time, not the fixed clock's.
  s.LastFundedProjectRefresh = "2026-03-06T11:00:00-06:00";
  s.FundedProjectSources = {card("nih-reporter", "OK"), card("nsf-awards", "ok")};
  updateFundedProjectRefreshCompletenessLocked(s);
  EXPECT_EQ(s.FundedProjectRefreshStatus, "COMPLETE");
  EXPECT_EQ(s.FundedProjectRefreshMessage, "All funded-project sources completed successfully");
  EXPECT_EQ(s.LastFundedProjectCompleteRefresh, "2026-03-06T11:00:00-06:00");
}

// ---- preservation ----

Opportunity record(std::string id, std::vector<SourceRef> refs) {
  Opportunity o;
  o.ID = std::move(id);
  o.Title = "Call " + o.ID;
  o.SourceRefs = std::move(refs);
  return o;
}

// The default URL suits tests that look only at the source name.
SourceRef ref(std::string source, std::string url = "https://example.org/call") {
  return SourceRef{.Source = std::move(source), .URL = std::move(url)};
}

TEST(SourceRefBelongsToSource, CatalogRowsAndNamedRows) {
  const SourceHealth nsfFull = row("nsf-full", "", "NSF Full Funding Catalog");
  const SourceHealth grantsGov = row("grantsgov", "", "Grants.gov");
  const SourceHealth sloan = row("sloan", "", "Alfred P. Sloan Foundation");
  struct Case {
    const char* source;
    bool nsf;
    bool grants;
    bool direct;
  };
  // A mention of Grants.gov outweighs one of NSF: "NSF via grants.gov" belongs to the Grants.gov
  // row alone. The Sloan row needs its full name, trimmed and in any letter case, so the shorter
  // "Alfred P. Sloan" does not match. A blank source belongs to none of the three rows.
  const Case cases[] = {
      {"NSF Direct", true, false, false},
      {"Grants.gov search2 catalog", false, true, false},
      {"Grants.gov XML extract", false, true, false},
      {"NSF via grants.gov", false, true, false},
      {"nsf full funding catalog", true, false, false},
      {"  alfred p. SLOAN foundation ", false, false, true},
      {"Alfred P. Sloan", false, false, false},
      {"", false, false, false},
      {"   ", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(sourceRefBelongsToSource(ref(c.source), nsfFull), c.nsf);
    EXPECT_EQ(sourceRefBelongsToSource(ref(c.source), grantsGov), c.grants);
    EXPECT_EQ(sourceRefBelongsToSource(ref(c.source), sloan), c.direct);
  }
}

TEST(PriorRecordsForSource, KeepsOnlyTheSourcesReferencesInOrder) {
  // One call found through two sources: the first reference belongs to NSF and the other two to
  // Grants.gov. Those two share a URL and are both expected to be kept, so filtering does not
  // merge them.
  Opportunity fused = record("gg-1", {ref("NSF Direct", "https://nsf.gov/a"),
                                      ref("Grants.gov search2 catalog", "https://grants.gov/1"),
                                      ref("Grants.gov", "https://grants.gov/1")});
  fused.DuplicateCount = 3;
  fused.Priority = true;
  const std::vector<Opportunity> prior = {
      fused,
      record("direct-1", {ref("Alfred P. Sloan Foundation")}),
      record("gg-2", {ref("Grants.gov XML extract", "https://grants.gov/2")}),
  };
  const auto kept = priorRecordsForSource(prior, row("grantsgov", "", "Grants.gov"));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].ID, "gg-1");
  ASSERT_EQ(kept[0].SourceRefs.size(), 2u);
  EXPECT_EQ(kept[0].SourceRefs[0].Source, "Grants.gov search2 catalog");
  EXPECT_EQ(kept[0].SourceRefs[1].Source, "Grants.gov");
  // The count follows the references that remain: 3 became 2 when the NSF one was dropped. Marks
  // such as Priority belong to the record and stay.
  EXPECT_EQ(kept[0].DuplicateCount, 2);
  EXPECT_TRUE(kept[0].Priority);
  EXPECT_EQ(kept[1].ID, "gg-2");
  EXPECT_EQ(kept[1].DuplicateCount, 1);
  // Filtering works on copies, so the caller's record still has its three references.
  EXPECT_EQ(prior[0].SourceRefs.size(), 3u);
}

TEST(SourceResultTrust, ConfirmedEmptyAndPreservation) {
  struct Case {
    const char* name;
    std::string status;
    int records;
    std::string message;
    bool confirmedEmpty;
    bool preserve;
  };
  // A confirmed empty result needs three things together: the status "OK" in any letter case, no
  // records, and a phrase saying that nothing is open. Prior records are preserved after a failure
  // word, even with 3 fresh records, and after a success that is empty but not confirmed. "LIVE"
  // with no records falls in the second group despite its phrase.
  const Case cases[] = {
      {"confirmed phrase in any letter case", " ok ", 0,
       "Official page reached · No Current Open Cycle posted", true, false},
      {"last of the 13 phrases", "OK", 0, "The fund DO NOT ACCEPT UNSOLICITED proposals", true,
       false},
      {"empty without a phrase", "OK", 0, "Page parsed; nothing found", false, true},
      {"phrase with records is not empty", "OK", 2, "no current open cycle", false, false},
      {"warning keeps prior even with fresh records", "WARNING", 3, "partial page", false, true},
      {"error", "error", 0, "no current open cycle", false, true},
      {"success with records", "LIVE", 1, "", false, false},
      {"a success word other than OK is not confirmed empty", "LIVE", 0, "no current open cycle",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    directSourceResult r;
    r.Status = c.status;
    r.Message = c.message;
    // Only the number of records matters here, so default ones are enough.
    r.Ops.resize(static_cast<std::size_t>(c.records));
    EXPECT_EQ(confirmedEmptySourceResult(r), c.confirmedEmpty);
    EXPECT_EQ(shouldPreservePriorSourceResult(r), c.preserve);
  }
}

// n current records of the source, then its closed ones: historical, closed
// by status, and past their deadline (the clock is not set: any date of 2001
// has passed).
std::vector<Opportunity> priorOf(const std::string& source, int n, int historical = 0,
                                 int closedByStatus = 0, int pastDeadline = 0) {
  std::vector<Opportunity> prior;
  // Plain numbers serve as IDs for the current records; the closed ones get a letter in front, so
  // no two records share an ID.
  for (int i = 0; i < n; ++i) prior.push_back(record(std::to_string(i), {ref(source)}));
  for (int i = 0; i < historical; ++i) {
    prior.push_back(record("h" + std::to_string(i), {ref(source)}));
    prior.back().Historical = true;
  }
  for (int i = 0; i < closedByStatus; ++i) {
    prior.push_back(record("c" + std::to_string(i), {ref(source)}));
    prior.back().Status = "Closed";
  }
  for (int i = 0; i < pastDeadline; ++i) {
    prior.push_back(record("d" + std::to_string(i), {ref(source)}));
    prior.back().FullDeadline = "2001-05-01";
  }
  // A record of another source, which must not be counted for the row under test.
  prior.push_back(record("other", {ref("Someone Else")}));
  return prior;
}

TEST(SuspiciousOpportunitySourceDrop, Thresholds) {
  const SourceHealth darpa = row("darpa", "", "DARPA");
  struct Case {
    const char* name;
    int prior;
    std::int64_t fresh;
    std::string status;
    std::string message;
    bool suspicious;
    // These come last and default to zero, so cases without closed records can leave them out.
    int historical = 0;
    int closedByStatus = 0;
    int pastDeadline = 0;
  };
  // A drop is judged only from 3 current records up, and is suspicious when fresh falls below 55
  // percent of them. For 10 the limit is 5.5, so 5 is suspicious and 6 is not; for 3 it is 1.65,
  // so 1 is and 2 is not. Closed records must stay out of the base: 6 current to 4 passes against
  // 3.3, but counting the 4 closed ones would raise the limit to 5.5 and flag it.
  const Case cases[] = {
      {"10 to 5 is below 55 percent", 10, 5, "OK", "Collected 5", true},
      {"6 current to 4, beside closed records", 6, 4, "OK", "Collected 4", false, 2, 1, 1},
      {"2 current to 0, beside 8 closed records", 2, 0, "OK", "Collected 0", false, 8},
      {"6 current to 3, beside closed records", 6, 3, "OK", "Collected 3", true, 4},
      {"10 to 6 is not", 10, 6, "OK", "Collected 6", false},
      {"2 to 0 is too few to judge", 2, 0, "OK", "Collected 0", false},
      {"3 to 0", 3, 0, "OK", "Collected 0", true},
      {"3 to 1", 3, 1, "OK", "Collected 1", true},
      {"3 to 2", 3, 2, "OK", "Collected 2", false},
      {"explained reduction", 10, 1, "OK", "Two calls Currently Closed", false},
      {"not a success", 10, 0, "WARNING", "Collected 0", false},
      {"other success word", 10, 0, "live", "Collected 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The padded lower-case source must still be matched to the row named "DARPA"; otherwise the
    // prior count would be 0 and no drop could be suspicious.
    const std::vector<Opportunity> prior =
        priorOf(" darpa ", c.prior, c.historical, c.closedByStatus, c.pastDeadline);
    EXPECT_EQ(suspiciousOpportunitySourceDrop(prior, c.fresh, c.status, c.message, darpa),
              c.suspicious);
    EXPECT_EQ(currentPriorRecordCount(prior, darpa), c.prior);
  }
}

TEST(ExplicitSourceInventoryReduction, Phrases) {
  // Phrases are found anywhere in the message and in any letter case. Such a message excuses a
  // drop, as in the "explained reduction" case above, while a bare count or an empty message
  // explains nothing.
  EXPECT_TRUE(explicitSourceInventoryReduction("NOT ACCEPTING proposals"));
  EXPECT_TRUE(explicitSourceInventoryReduction("There is no open call"));
  EXPECT_TRUE(explicitSourceInventoryReduction("Submission period closed on May 1"));
  EXPECT_FALSE(explicitSourceInventoryReduction("Collected 4 calls"));
  EXPECT_FALSE(explicitSourceInventoryReduction(""));
}

TEST(AppendStableNote, JoinsOnce) {
  struct Case {
    const char* notes;
    const char* note;
    const char* want;
  };
  // Both sides are trimmed before joining, so " a " and "b" give "a · b". A blank note returns the
  // notes untouched, trailing space included. The check for a repeat looks for the note anywhere
  // in the text, not among the joined parts: "note" is not added to "prior note here" because it
  // already occurs inside it.
  const Case cases[] = {
      {"", "  first  ", "first"},
      {"   ", "first", "first"},
      {" a ", "b", "a · b"},
      {"a · b", "b", "a · b"},
      {"kept as is ", "  ", "kept as is "},
      {"prior note here", "note", "prior note here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.notes) + "|" + c.note);
    EXPECT_EQ(appendStableNote(c.notes, c.note), c.want);
  }
}

}  // namespace
}  // namespace orvanta
