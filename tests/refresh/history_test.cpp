/*
 * Checks how a refresh hands a stored opportunity's past to its freshly fetched copy, and what
 * becomes of stored records the refresh no longer returns. Several tests build a stored and a
 * fresh record, alter one thing and read what carryHistoryProgress, which edits the fresh list in
 * place, makes of them. The others call the change test, the historical append, the amount rules
 * and the matching fingerprint directly. The clock is frozen in each test, so a new stamp can be
 * compared as exact text.
 */
#include "refresh/history.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "matching/fingerprints.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

constexpr const char* kStoredAt = "2026-01-10T09:00:00-06:00";
constexpr const char* kNow = "2026-03-07T08:00:00-06:00";

// The fixed clock and the service settings outlive the test object, so both are put back
// afterwards; otherwise the board address set in one test would still apply in the next.
class History : public ::testing::Test {
 protected:
  void SetUp() override { clock::setFixed(*parseRFC3339(kNow)); }
  void TearDown() override {
    clock::clearFixed();
    resetServiceSettingsForTesting();
  }
};

SourceRef ref(std::string source, std::string url) {
  return SourceRef{.Source = std::move(source), .URL = std::move(url)};
}

// FirstSeen starts at the frozen time, so an older value in a result must have come from the
// stored record. The URL follows the ID, so different IDs also mean different URLs.
Opportunity call(std::string id, std::string number, std::string title) {
  Opportunity o;
  o.ID = std::move(id);
  o.Number = std::move(number);
  o.Title = std::move(title);
  o.Sponsor = "U.S. National Science Foundation";
  o.Agency = "NSF";
  o.Status = "Open";
  o.Synopsis = "Supports research on resilient grids.";
  o.FullDeadline = "2026-06-01";
  o.URL = "https://www.nsf.gov/funding/" + o.ID;
  o.SourceRefs = {ref("NSF Direct", o.URL)};
  o.FirstSeen = kNow;
  o.LastSeen = kNow;
  return o;
}

// A stored record with everything the user, verification and matching gave it.
Opportunity storedCall() {
  // Shares its ID, number and title with freshGridCall, so the two are recognised as one call.
  // Each kind of mark has its own date, 1 to 4 February, so a value copied into the wrong member
  // shows.
  Opportunity o = call("nsf-grid", "NSF 26-501", "Resilient Grid Research");
  o.FirstSeen = kStoredAt;
  o.ChangedAt = "2026-02-01T09:00:00-06:00";
  o.Priority = true;
  o.PriorityAt = "2026-02-02T09:00:00-06:00";
  o.CountdownPinned = true;
  o.CountdownPinnedAt = "2026-02-03T09:00:00-06:00";
  o.Tags = {"grid", "energy", "priority-2026"};
  o.VerifiedAt = "2026-02-04T09:00:00-06:00";
  o.VerificationStatus = "VERIFIED";
  o.VerificationMessage = "Deadline confirmed";
  o.Matches = {FacultyMatch{.FacultyID = "f1", .Score = 81}};
  o.Teams = {TeamRecommendation{.Rank = 1, .Score = 77}};
  o.MatchScore = 81;
  o.TeamScore = 77;
  // An arbitrary text, not a computed fingerprint: the deadline test expects exactly this back, so
  // recomputing it during the carry-over would fail there.
  o.MatchFingerprint = "fp-stored";
  o.PastRecipients = {PastAwardRecipient{.FacultyID = "f9"}};
  o.DuplicateCount = 2;
  o.DuplicateReason = "same official URL";
  return o;
}

// The stored call as a fresh refresh returns it, before any carry-over.
Opportunity freshGridCall() { return call("nsf-grid", "NSF 26-501", "Resilient Grid Research"); }

std::vector<Opportunity> carried(const Opportunity& stored, Opportunity fresh) {
  App app;
  app.state.Opportunities = {stored};
  std::vector<Opportunity> list = {std::move(fresh)};
  carryHistoryProgress(app, list);
  return list;
}

void expectUserMetadataOf(const Opportunity& o, const Opportunity& stored) {
  EXPECT_EQ(o.Priority, stored.Priority);
  EXPECT_EQ(o.PriorityAt, stored.PriorityAt);
  EXPECT_EQ(o.CountdownPinned, stored.CountdownPinned);
  EXPECT_EQ(o.CountdownPinnedAt, stored.CountdownPinnedAt);
  EXPECT_EQ(o.Tags, stored.Tags);
  EXPECT_EQ(o.VerifiedAt, stored.VerifiedAt);
  EXPECT_EQ(o.VerificationStatus, stored.VerificationStatus);
  EXPECT_EQ(o.VerificationMessage, stored.VerificationMessage);
}

// A new synopsis makes the old matches, teams and fingerprint outdated, so they are dropped. It is
// not a watched member, though, so ChangedAt keeps its stored value instead of moving to the
// frozen time.
TEST_F(History, SynopsisChangeKeepsMarksAndChangeTimeButDropsMatches) {
  const Opportunity stored = storedCall();
  Opportunity fresh = freshGridCall();
  fresh.Synopsis = "Rewritten synopsis.";
  const Opportunity o = carried(stored, fresh)[0];

  expectUserMetadataOf(o, stored);
  EXPECT_EQ(o.FirstSeen, kStoredAt);
  EXPECT_EQ(o.ChangedAt, "2026-02-01T09:00:00-06:00");
  EXPECT_TRUE(o.Matches.empty());
  EXPECT_TRUE(o.Teams.empty());
  EXPECT_EQ(o.MatchScore, 0);
  EXPECT_EQ(o.MatchFingerprint, "");
  // Never carried: the fresh record's own values stand.
  EXPECT_TRUE(o.PastRecipients.empty());
  EXPECT_EQ(o.DuplicateCount, 0);
  EXPECT_EQ(o.DuplicateReason, "");
  EXPECT_EQ(o.Synopsis, "Rewritten synopsis.");
}

// The mirror of the synopsis test: a new deadline moves ChangedAt to the frozen time but leaves
// the matching content alone, so matches, teams, scores and fingerprint are kept.
TEST_F(History, DeadlineChangeStampsChangeTimeAndKeepsMatches) {
  const Opportunity stored = storedCall();
  Opportunity fresh = freshGridCall();
  fresh.FullDeadline = "2026-07-15";
  const Opportunity o = carried(stored, fresh)[0];
  EXPECT_EQ(o.ChangedAt, kNow);
  EXPECT_EQ(o.Tags, stored.Tags);
  ASSERT_EQ(o.Matches.size(), 1u);
  EXPECT_EQ(o.Matches[0].FacultyID, "f1");
  ASSERT_EQ(o.Teams.size(), 1u);
  EXPECT_EQ(o.Teams[0].Score, 77);
  EXPECT_EQ(o.MatchScore, 81);
  EXPECT_EQ(o.TeamScore, 77);
  EXPECT_EQ(o.MatchFingerprint, "fp-stored");
}

// Not every edit counts as a change: setting AwardCeiling to 900000 does, setting AwardFloor to
// 1000 does not. The edits capture nothing, which lets them convert to plain function pointers.
TEST_F(History, WatchedMembersDecideTheChangeTime) {
  struct Case {
    const char* name;
    void (*edit)(Opportunity&);
    bool changed;
  };
  const Case cases[] = {
      {"nothing", [](Opportunity&) {}, false},
      {"status", [](Opportunity& o) { o.Status = "Closed"; }, true},
      {"title", [](Opportunity& o) { o.Title = "Resilient Grid Research II"; }, true},
      {"preliminary deadline", [](Opportunity& o) { o.PreliminaryDeadline = "2026-04-01"; }, true},
      {"award ceiling", [](Opportunity& o) { o.AwardCeiling = 900000; }, true},
      {"synopsis", [](Opportunity& o) { o.Synopsis = "new"; }, false},
      {"award floor", [](Opportunity& o) { o.AwardFloor = 1000; }, false},
  };
  const Opportunity stored = storedCall();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opportunity fresh = stored;
    c.edit(fresh);
    EXPECT_EQ(materialChanged(stored, fresh), c.changed);
  }
}

// Neither record shares an ID, number, title or URL with the stored call. A FirstSeen already set
// is kept, here one minute before the frozen time to tell it from a new stamp; a blank one is
// filled with the frozen time.
TEST_F(History, UnmatchedFreshRecordsKeepTheirFirstSeen) {
  Opportunity own = call("nsf-new", "NSF 26-777", "Brand New Program");
  own.FirstSeen = "2026-03-07T07:59:00-06:00";
  Opportunity blank = call("nsf-blank", "NSF 26-778", "Another New Program");
  blank.FirstSeen = "";
  App app;
  app.state.Opportunities = {storedCall()};
  std::vector<Opportunity> list = {own, blank};
  carryHistoryProgress(app, list);
  EXPECT_EQ(list[0].FirstSeen, "2026-03-07T07:59:00-06:00");
  EXPECT_EQ(list[0].ChangedAt, "");
  EXPECT_EQ(list[1].FirstSeen, kNow);
  EXPECT_FALSE(list[1].Priority);
}

// Once a stored match is found, the fresh FirstSeen is no fallback: with the stored one blank, the
// result is the frozen 08:00, not the fresh 07:00.
TEST_F(History, StoredRecordWithoutFirstSeenGetsNow) {
  Opportunity stored = storedCall();
  stored.FirstSeen = "";
  Opportunity fresh = freshGridCall();
  fresh.FirstSeen = "2026-03-07T07:00:00-06:00";
  EXPECT_EQ(carried(stored, fresh)[0].FirstSeen, kNow);
}

TEST_F(History, HistoricalRecordReturnsToTheCurrentListWithItsMarks) {
  Opportunity stored = storedCall();
  stored.Historical = true;
  const Opportunity o = carried(stored, freshGridCall())[0];
  EXPECT_FALSE(o.Historical);
  EXPECT_TRUE(o.Priority);
  EXPECT_EQ(o.MatchScore, 81);
}

// The callback gets the number done and the total: 120 records report at 50 and 100, then at 120
// for the last partial batch, even with nothing stored.
TEST_F(History, ProgressEveryFiftyRecordsAndAtTheEnd) {
  App app;
  std::vector<Opportunity> list;
  for (int i = 0; i < 120; ++i) {
    list.push_back(call("c" + std::to_string(i), "NSF 26-" + std::to_string(i), "T"));
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  carryHistoryProgress(app, list,
                       [&](std::int64_t k, std::int64_t n) { calls.emplace_back(k, n); });
  const std::vector<std::pair<std::int64_t, std::int64_t>> want = {
      {50, 120}, {100, 120}, {120, 120}};
  EXPECT_EQ(calls, want);
}

// Of three stored records one is added. The duplicate loses to the current record, whose synopsis
// stands. The twin has a new ID but shares number and URL with the vanished call, so the check
// must also cover records appended earlier in the same run.
TEST_F(History, AppendsVanishedAndClosedRecordsAsHistory) {
  const std::vector<Opportunity> current = {freshGridCall()};
  Opportunity vanished = storedCall();
  vanished.ID = "nsf-gone";
  vanished.Number = "NSF 25-100";
  vanished.URL = "https://www.nsf.gov/funding/gone";
  Opportunity duplicate = storedCall();  // the current call by number
  duplicate.Synopsis = "stored text";
  Opportunity twin = vanished;  // duplicates the vanished record appended before it
  twin.ID = "nsf-gone-twin";

  const HistoricalAppend out =
      appendHistoricalOpportunities(current, std::vector<Opportunity>{vanished, duplicate, twin});
  EXPECT_EQ(out.Added, 1);
  ASSERT_EQ(out.Records.size(), 2u);
  EXPECT_EQ(out.Records[0].Synopsis, "Supports research on resilient grids.");
  EXPECT_FALSE(out.Records[0].Historical);
  EXPECT_EQ(out.Records[1].ID, "nsf-gone");
  EXPECT_TRUE(out.Records[1].Historical);
  EXPECT_TRUE(out.Records[1].Priority);
  ASSERT_EQ(out.Records[1].Matches.size(), 1u);
  EXPECT_EQ(out.Records[1].MatchScore, 81);
  EXPECT_EQ(out.Records[1].Tags, vanished.Tags);
}

// A Grants.gov source or URL gives 100, NSF and federal sites 95, board and university sites 90,
// the foundation 70. The best reference counts, so 70 and 100 make 100. Without references, a web
// address in the record's own URL gives 75, whatever the case of its scheme, and a bare host 0.
TEST_F(History, AmountConfidenceBySource) {
  struct Case {
    const char* name;
    std::vector<SourceRef> refs;
    std::string url;
    int want;
  };
  const Case cases[] = {
      {"xml extract", {ref("Grants.gov XML extract", "")}, "", 100},
      {"grants.gov in the url", {ref("Mirror", "https://www.grants.gov/x")}, "", 100},
      {"nsf", {ref("NSF Direct", "https://www.nsf.gov/x")}, "", 95},
      {"federal site", {ref("ONR", "https://www.nre.navy.gov/calls")}, "", 95},
      {"board site without a path",
       {ref("Belvarnia Board of Regents", "https://www.bvregents.edu")},
       "",
       90},
      {"university page", {ref("QRU Engineering News", "https://www.qru.edu/news")}, "", 90},
      {"foundation", {ref("Alfred P. Sloan Foundation", "https://sloan.org/grants")}, "", 70},
      {"best reference wins",
       {ref("Alfred P. Sloan Foundation", "https://sloan.org/g"), ref("Grants.gov", "")},
       "",
       100},
      {"no reference with a web address", {}, "HTTPS://example.org/call", 75},
      {"no reference and no web address", {}, "example.org/call", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opportunity o;
    o.SourceRefs = c.refs;
    o.URL = c.url;
    EXPECT_EQ(opportunityAmountConfidence(o), c.want);
  }
}

// A loopback address has no .edu host to go by, so the score is checked with the board's origin
// redirected there. The assertion stops the test if the redirect is refused.
TEST_F(History, BoardSiteOnALocalServerIsStillRecognised) {
  ASSERT_TRUE(setServiceOriginForTesting(Service::BorBoard, "http://127.0.0.1:41234"));
  Opportunity o;
  o.SourceRefs = {ref("Belvarnia Board of Regents", "http://127.0.0.1:41234/rfp")};
  EXPECT_EQ(opportunityAmountConfidence(o), 90);
}

Opportunity amounts(std::int64_t floor, std::int64_t ceiling, std::int64_t funding,
                    SourceRef source) {
  Opportunity o;
  o.AwardFloor = floor;
  o.AwardCeiling = ceiling;
  o.ProgramFunding = funding;
  o.SourceRefs = {std::move(source)};
  return o;
}

// Each amount is settled alone. The fresh value stands if it is larger, if nothing positive is
// stored, or if it is above 0 and its source scores higher; otherwise the stored value replaces
// it. In the last case ceiling 700000 beats 500000, while floor 0 and funding 100 yield to 5000
// and 9000000, since 70 is below 100.
TEST_F(History, StabilizedAmounts) {
  const SourceRef direct = ref("Alfred P. Sloan Foundation", "https://sloan.org/g");  // 70
  const SourceRef grants = ref("Grants.gov", "https://www.grants.gov/1");             // 100
  struct Case {
    const char* name;
    Opportunity fresh;
    Opportunity stored;
    std::int64_t floor, ceiling, funding;
  };
  const Case cases[] = {
      {"smaller fresh amounts from a more trusted source stand",
       amounts(1000, 300000, 2000000, grants), amounts(5000, 500000, 9000000, direct), 1000, 300000,
       2000000},
      {"smaller fresh amounts from a less trusted source yield",
       amounts(1000, 300000, 2000000, direct), amounts(5000, 500000, 9000000, grants), 5000, 500000,
       9000000},
      {"equal confidence keeps the stored, larger amounts", amounts(1000, 300000, 2000000, direct),
       amounts(5000, 500000, 9000000, direct), 5000, 500000, 9000000},
      {"a fresh 0 never wins, even from a more trusted source", amounts(0, 0, 0, grants),
       amounts(5000, 500000, 9000000, direct), 5000, 500000, 9000000},
      {"larger fresh amounts always win", amounts(6000, 600000, 9500000, direct),
       amounts(5000, 500000, 9000000, grants), 6000, 600000, 9500000},
      {"no stored amount leaves the fresh one", amounts(0, 300000, 0, direct),
       amounts(-5, 0, 0, grants), 0, 300000, 0},
      {"each amount decided alone", amounts(0, 700000, 100, direct),
       amounts(5000, 500000, 9000000, grants), 5000, 700000, 9000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opportunity fresh = c.fresh;
    stabilizeOpportunityAmounts(fresh, c.stored);
    EXPECT_EQ(fresh.AwardFloor, c.floor);
    EXPECT_EQ(fresh.AwardCeiling, c.ceiling);
    EXPECT_EQ(fresh.ProgramFunding, c.funding);
  }
}

// Amounts must be stabilized before the change test. The fresh ceiling 0 is first restored to
// 500000 and then equals the stored one; in the other order, a refresh that misses the amount
// would stamp a change.
TEST_F(History, StabilizedCeilingIsWhatTheChangeTestSees) {
  Opportunity stored = storedCall();
  stored.AwardCeiling = 500000;
  stored.SourceRefs = {ref("NSF Direct", stored.URL)};
  Opportunity fresh = freshGridCall();
  fresh.AwardCeiling = 0;
  const Opportunity o = carried(stored, fresh)[0];
  EXPECT_EQ(o.AwardCeiling, 500000);
  EXPECT_EQ(o.ChangedAt, "2026-02-01T09:00:00-06:00");
}

TEST_F(History, MaterialFingerprintFollowsMatchingContentOnly) {
  const Opportunity base = storedCall();
  Opportunity other = base;
  other.FullDeadline = "2027-01-01";
  other.AwardCeiling = 1;
  other.Tags = {"x"};
  EXPECT_EQ(opportunityMatchingMaterialFingerprint(base),
            opportunityMatchingMaterialFingerprint(other));
  // The earlier edits are still in place and were just shown to have no effect, so the type alone
  // explains the difference.
  other.OpportunityType = "Dear Colleague Letter";
  EXPECT_NE(opportunityMatchingMaterialFingerprint(base),
            opportunityMatchingMaterialFingerprint(other));
  EXPECT_EQ(opportunityMatchingMaterialFingerprint(base).size(), 16u);
}

}  // namespace
}  // namespace orvanta
