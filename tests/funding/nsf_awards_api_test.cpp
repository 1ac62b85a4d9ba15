/*
 * Drives the NSF awards client against an in-process fake server and checks both the awards it
 * returns and the requests it sends. The fixture points the service origin at the fake, and each
 * test either loads awards that the fake serves by query or queues exact replies for one parameter
 * value. Queued replies are keyed by that value, so cases sharing a server use different names to
 * stay apart. The paging tests come first, then notifications, person queries, recipient history
 * and record keys. Origin, retry wait and clock are process-wide settings, so the fixture must put
 * them back after each test.
 */
#include "funding/nsf_awards_api.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "funding/json_retry.hpp"
#include "roster/roster_records.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_nsf_awards.hpp"
#include "support/scoped_tz.hpp"

namespace orvanta {
namespace {

using fake::FakeNSFAwards;
using fake::FakeReply;
using fake::NSFAward;

// Builds an award whose id is 1000000 + n, so different n give different ids and the same n gives
// a duplicate. The PI is the same for all of them, which lets one query for Ada Lovelace match
// whatever a test adds; `extra` is the awardee name.
NSFAward award(int n, std::string extra = "Metro University", std::string start = "05/01/2020") {
  return {{"id", std::to_string(1000000 + n)},
          {"title", "Award " + std::to_string(n)},
          {"awardeeName", std::move(extra)},
          {"pdPIName", "Ada Lovelace"},
          {"startDate", std::move(start)}};
}

class NSFAwardsAPITest : public ::testing::Test {
 protected:
  void SetUp() override {
    setServiceOriginForTesting(Service::NsfAwardsApi, server.origin());
    // Returning true at once lets a retry go ahead without its delay, so tests that queue three
    // failures still run quickly.
    setJSONRetryWaitForTesting([](const Context&, std::chrono::nanoseconds) { return true; });
  }
  void TearDown() override {
    // These settings outlive the fixture object. Left in place, they would send a later test to
    // the origin of a server that has already been destroyed.
    setJSONRetryWaitForTesting(nullptr);
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }
  std::vector<fake::RecordedRequest> pages() const { return server.requests(); }

  // Must be declared before `nsf`, which is built from it: members are constructed in declaration
  // order.
  fake::FakeServer server;
  FakeNSFAwards nsf{server};
  Fetcher fetcher;
};

// 3,000 is the largest total still accepted. At 25 awards a page that is 3000 / 25 = 120 requests,
// the last at offset 119 * 25 = 2975.
TEST_F(NSFAwardsAPITest, ReadsEveryPageWithOffsetsAndSortedKeys) {
  for (int i = 0; i < 3000; ++i) nsf.addAward(award(i));
  std::vector<std::pair<int, int>> progress;
  NSFPages got =
      fetchNSFAwardPages(fetcher, {{"pdPIName", {"Ada Lovelace"}}},
                         [&](int done, int total) { progress.emplace_back(done, total); });
  // The streamed text is evaluated only when the assertion fails, so the empty error is not
  // dereferenced on success.
  ASSERT_FALSE(got.error) << got.error->text();
  EXPECT_EQ(got.awards.size(), 3000u);
  EXPECT_EQ(got.total, 3000);
  // An ASSERT rather than an EXPECT, because the lines below index pages 0 and 119.
  ASSERT_EQ(pages().size(), 120u);
  // The keys arrive in alphabetical order (offset, pdPIName, printFields, rpp), so the whole query
  // can be compared as one string.
  EXPECT_EQ(pages()[0].query,
            "offset=0&pdPIName=Ada+Lovelace&printFields=id%2Ctitle%2CpdPIName%2CpiFirstName%2C"
            "piLastName%2CpiEmail%2CcoPDPI%2CawardeeName%2CawardeeCity%2CawardeeStateCode%2Cdate%2C"
            "startDate%2CexpDate%2CestimatedTotalAmt%2CfundsObligatedAmt%2CfundProgramName%2C"
            "program%2CabstractText&rpp=25");
  EXPECT_EQ(pages()[119].param("offset"), "2975");
  EXPECT_EQ(progress.back(), std::make_pair(3000, 3000));
}

TEST_F(NSFAwardsAPITest, PagingEdges) {
  std::vector<NSFAward> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(award(i));
  // Above the display cap: nothing is kept.
  nsf.failNext("pdPIName", "Cap", {FakeReply::json(FakeNSFAwards::replyBody(ten, 3001))});
  // The reported total decides: 3001 is one over the limit, so the ten awards that came in the
  // same reply are dropped too.
  NSFPages capped = fetchNSFAwardPages(fetcher, {{"pdPIName", {"Cap"}}});
  ASSERT_TRUE(capped.error);
  EXPECT_EQ(capped.error->text(),
            "NSF API query has 3001 results, above the 3,000-result API display cap");
  EXPECT_TRUE(capped.awards.empty());

  // No totalCount: the first page is the last.
  nsf.failNext("pdPIName", "NoTotal", {FakeReply::json(FakeNSFAwards::replyBody(ten, -1))});
  // Ten awards are fewer than the 25 asked for, so without a total the page counts as the end.
  NSFPages single = fetchNSFAwardPages(fetcher, {{"pdPIName", {"NoTotal"}}});
  EXPECT_FALSE(single.error);
  EXPECT_EQ(single.awards.size(), 10u);

  // A short page advances the offset by what came.
  server.clearRequests();
  // With a total of 12 a short page does not end the query. The offsets go 0, then 0 + 10 = 10,
  // then 10 + 1 = 11; stepping by the page size of 25 would skip the last two awards.
  nsf.failNext("pdPIName", "Short",
               {FakeReply::json(FakeNSFAwards::replyBody(ten, 12)),
                FakeReply::json(FakeNSFAwards::replyBody({award(11)}, 12)),
                FakeReply::json(FakeNSFAwards::replyBody({award(12)}, 12))});
  NSFPages shortPages = fetchNSFAwardPages(fetcher, {{"pdPIName", {"Short"}}});
  EXPECT_EQ(shortPages.awards.size(), 12u);
  ASSERT_EQ(pages().size(), 3u);
  EXPECT_EQ(pages()[1].param("offset"), "10");
  EXPECT_EQ(pages()[2].param("offset"), "11");
}

// A search that ends on an empty page before the promised total saw less
// than there is: the ledger must not read the awards it missed as gone.
TEST_F(NSFAwardsAPITest, AnEmptyPageBeforeThePromisedTotalIsAShortfall) {
  std::vector<NSFAward> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(award(i));
  // `awards` is what must be kept even when an error is set: a shortfall returns its partial list,
  // unlike a total above the cap, which returns none.
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    std::size_t awards;
    std::string error;  // empty: complete
  };
  const auto page = [](const std::vector<NSFAward>& awards, long long total) {
    return FakeReply::json(FakeNSFAwards::replyBody(awards, total));
  };
  // An empty page is an error only while awards are still owed: 10 of 12 and 0 of 5 fail, but 0 of
  // 0 is a complete answer. Without a total nothing is owed, and 10 awards on a page of 25 mark
  // the end.
  const std::vector<Case> cases = {
      {"page 2 empty, 12 promised",
       {page(ten, 12), page({}, 12)},
       10,
       "NSF Awards API enumerated 10 of 12 promised awards: a page came back empty before the "
       "end"},
      {"first page empty, 5 promised",
       {page({}, 5)},
       0,
       "NSF Awards API enumerated 0 of 5 promised awards: a page came back empty before the end"},
      {"everything delivered", {page(ten, 12), page({award(10), award(11)}, 12)}, 12, ""},
      {"nothing promised, nothing sent", {page({}, 0)}, 0, ""},
      {"no total, a short page", {page(ten, -1)}, 10, ""},
  };
  for (const Case& c : cases) {
    nsf.failNext("pdPIName", c.name, c.replies);
    NSFPages got = fetchNSFAwardPages(fetcher, {{"pdPIName", {c.name}}});
    EXPECT_EQ(got.error ? got.error->text() : "", c.error) << c.name;
    EXPECT_EQ(got.awards.size(), c.awards) << c.name;
  }
  // A person's query that fell short fails, so the ledger keeps what it held.
  Faculty ada;
  ada.Name = "Ada Lovelace";
  nsf.failNext("pdPIName", "Ada Lovelace", {page(ten, 12), page({}, 12)});
  // The ten awards that did arrive are not handed over: the person query returns no value, which a
  // caller can tell apart from an empty list.
  EXPECT_FALSE(fetchNSFPrimaryPIForFaculty(fetcher, ada));
}

// Every kind of reply a query can meet: only one that holds its response and
// award list is believed, awards are counted once each against the promise,
// and no reply keeps a query paging for ever.
TEST_F(NSFAwardsAPITest, RepliesAreBelievedOnlyWhenTheyHoldWhatAReplyMust) {
  // The range is half open: awards(20, 30) gives numbers 20 to 29, so it shares five with
  // awards(0, 25).
  const auto awards = [](int from, int to) {
    std::vector<NSFAward> out;
    for (int i = from; i < to; ++i) out.push_back(award(i));
    return out;
  };
  const auto page = [](const std::vector<NSFAward>& list, long long total) {
    return FakeReply::json(FakeNSFAwards::replyBody(list, total));
  };
  // A malformed reply is asked for again, up to three attempts in all, so three copies are needed
  // for the query to fail on it.
  const auto thrice = [](FakeReply reply) { return std::vector<FakeReply>(3, reply); };
  std::vector<FakeReply> oneNewAPage;
  // 250 replies are queued so that the 240-page bound is reached before the queue runs out.
  for (int i = 0; i < 250; ++i) oneNewAPage.push_back(page({award(i)}, 3000));
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    std::size_t awards;
    std::size_t requests;
    std::string error;  // empty: complete
  };
  // Progress is measured in distinct ids. Pages 0-24 and 20-29 give 30 of 30, while 0-24 followed
  // by 0 and 25 give 26 of 27, so a third request is made and comes back empty. A page with
  // nothing new stops the query at once, with or without a total. A total of 0 sent with awards
  // does not end the paging: the full page of 25 is followed by one of 5.
  const std::vector<Case> cases = {
      {"{}", thrice(FakeReply::json("{}")), 0, 3, "NSF Awards API answered without response"},
      {"{} once, then the answer", {FakeReply::json("{}"), page(awards(0, 3), 3)}, 3, 2, ""},
      {"award list missing",
       thrice(FakeReply::json(R"({"response":{"metadata":{"totalCount":3}}})")), 0, 3,
       "NSF Awards API answered without an award list"},
      {"award list null",
       thrice(FakeReply::json(R"({"response":{"metadata":{"totalCount":3},"award":null}})")), 0, 3,
       "NSF Awards API answered without an award list"},
      {"repeated page, 40 promised",
       {page(awards(0, 25), 40), page(awards(0, 25), 40)},
       25,
       2,
       "NSF Awards API enumerated 25 of 40 promised awards: a page brought only awards already "
       "received"},
      {"repeated page, 3,000 promised",
       {page(awards(0, 25), 3000), page(awards(0, 25), 3000)},
       25,
       2,
       "NSF Awards API enumerated 25 of 3000 promised awards: a page brought only awards already "
       "received"},
      {"repeated full page without a total",
       {page(awards(0, 25), -1), page(awards(0, 25), -1)},
       25,
       2,
       "NSF Awards API enumerated 25 awards without a total: a page brought only awards already "
       "received"},
      {"a page overlapping the one before",
       {page(awards(0, 25), 30), page(awards(20, 30), 30)},
       30,
       2,
       ""},
      {"a repeat within the promise falls short",
       {page(awards(0, 25), 27), page({award(0), award(25)}, 27)},
       26,
       3,
       "NSF Awards API enumerated 26 of 27 promised awards: a page came back empty before the end"},
      {"total 0 while awards come", {page(awards(0, 25), 0), page(awards(25, 30), 0)}, 30, 2, ""},
      {"one new award a page under 3,000 promised", oneNewAPage, 240, 240,
       "NSF Awards API enumerated 240 of 3000 promised awards: the query stopped at its bound of "
       "240 pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests pile up on the shared server, so they are cleared for the count below to cover this
    // case alone.
    server.clearRequests();
    nsf.failNext("pdPIName", c.name, c.replies);
    NSFPages got = fetchNSFAwardPages(fetcher, {{"pdPIName", {c.name}}});
    EXPECT_EQ(got.error ? got.error->text() : "", c.error);
    EXPECT_EQ(got.awards.size(), c.awards);
    EXPECT_EQ(pages().size(), c.requests);
  }
}

// Without printFields the service sends only its default members; the
// ledger's requests name every member it reads, a caller's own list stays.
TEST_F(NSFAwardsAPITest, RequestsNameTheMembersTheLedgerReads) {
  NSFAward full = award(1);
  full.insert({{"coPDPI", "Alan Turing"},
               {"expDate", "08/31/2027"},
               {"abstractText", "Looms."},
               {"piEmail", "ada@metro.edu"}});
  nsf.addAward(full);
  NSFPages got = fetchNSFAwardPages(fetcher, {{"pdPIName", {"Ada Lovelace"}}});
  ASSERT_EQ(got.awards.size(), 1u);
  // `startDate` comes from award() and the other four from the insert above.
  for (const char* member : {"coPDPI", "startDate", "expDate", "abstractText", "piEmail"}) {
    EXPECT_FALSE(got.awards[0][member].missing()) << member;
  }
  NSFPages own =
      fetchNSFAwardPages(fetcher, {{"pdPIName", {"Ada Lovelace"}}, {"printFields", {"id"}}});
  ASSERT_EQ(own.awards.size(), 1u);
  // The fake does hold a title for this award, so its absence shows that the caller's list
  // replaced the default one instead of being added to it.
  EXPECT_TRUE(own.awards[0]["title"].missing());
  EXPECT_EQ(pages().back().param("printFields"), "id");
}

// Some replies carry no metadata, so no total: pages are read while they
// come back full. Full pages up to the display cap fail the query as a total
// above the cap does, with nothing kept (no reply tells exactly 3,000 apart).
TEST_F(NSFAwardsAPITest, PagingWithoutMetadataReadsWhilePagesAreFull) {
  nsf.omitMetadata();
  // A page of fewer than 25 ends the query. 60 awards take 25 + 25 + 10, and 50 also take three
  // requests, since only an empty third page shows the end. 2990 end on a page of 15 at request
  // 120; 3000 and 3100 both fill 120 pages and stop there.
  struct Case {
    int awards;
    std::size_t requests;
    bool capped;
  } cases[] = {{0, 1, false},      {10, 1, false},    {60, 3, false},   {50, 3, false},
               {2990, 120, false}, {3000, 120, true}, {3100, 120, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.awards);
    // Awards stay in the fake from case to case, so each case gets its own PI name to keep earlier
    // ones out of its results.
    std::string name = "Person " + std::to_string(c.awards);
    for (int i = 0; i < c.awards; ++i) {
      NSFAward a = award(i);
      a["pdPIName"] = name;
      nsf.addAward(a);
    }
    server.clearRequests();
    NSFPages got = fetchNSFAwardPages(fetcher, {{"pdPIName", {name}}});
    EXPECT_EQ(pages().size(), c.requests);
    if (c.capped) {
      ASSERT_TRUE(got.error);
      EXPECT_EQ(got.error->text(),
                "NSF API query reached the 3,000-result API display cap without a result count");
      EXPECT_TRUE(got.awards.empty());
    } else {
      EXPECT_FALSE(got.error);
      EXPECT_EQ(got.awards.size(), static_cast<std::size_t>(c.awards));
      // With no total reported, the number of awards received stands in for it.
      EXPECT_EQ(got.total, c.awards);
    }
  }
}

TEST_F(NSFAwardsAPITest, ServiceNotifications) {
  struct Case {
    const char* notification;
    const char* error;  // empty: none
  };
  // Empty, null and memberless values mean no error. Otherwise messages are joined with "; ", each
  // led by its code if it has one, giving "12: bad date; down". An INFO message counts as an error
  // too. Where no message can be read, the raw JSON is quoted.
  const Case cases[] = {
      {"", ""},
      {"null", ""},
      {"[]", ""},
      {"{}", ""},
      {R"([{"notificationType":"WARNING","notificationCode":"7"}])",
       R"(NSF Awards API returned service notification: [{"notificationType":"WARNING","notificationCode":"7"}])"},
      {R"([{"notificationType":"error","notificationMessage":"bad date","notificationCode":"12"},)"
       R"({"notificationType":"FATAL","notificationMessage":"down"}])",
       "NSF Awards API: 12: bad date; down"},
      {R"([{"notificationType":"INFO","notificationMessage":"slow"}])", "NSF Awards API: slow"},
      {R"("odd")", R"(NSF Awards API returned service notification: "odd")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notification);
    auto error = nsfServiceError(c.notification);
    EXPECT_EQ(error ? error->text() : "", c.error);
  }
  // A notification on a page ends the paging with its error.
  nsf.failNext("pdPIName", "Note",
               {FakeReply::json(FakeNSFAwards::replyBody(
                   {award(1)}, 1, R"([{"notificationType":"ERROR","notificationMessage":"x"}])"))});
  // The page also carries a valid award and a matching total of 1, yet the notification still
  // fails the query.
  NSFPages got = fetchNSFAwardPages(fetcher, {{"pdPIName", {"Note"}}});
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->text(), "NSF Awards API: x");
}

TEST_F(NSFAwardsAPITest, PersonQueriesSkipSingleWordNames) {
  nsf.addAward(award(1));
  // A one-word name gives a present but empty result and sends no request, so it does not look
  // like a failed query.
  auto none = fetchNSFPrimaryPIForFaculty(fetcher, Faculty{.ID = "p", .Name = " Cher "});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(pages().empty());
  auto found = fetchNSFPrimaryPIForFaculty(fetcher, Faculty{.ID = "p", .Name = " Ada Lovelace "});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), 1u);
  // The award names no co-PI, so the list is empty, but this time a request was sent, under
  // `coPDPI`.
  auto co = fetchNSFCoPIForFaculty(fetcher, Faculty{.ID = "p", .Name = "Ada Lovelace"});
  ASSERT_TRUE(co.has_value());
  EXPECT_TRUE(co->empty());
  EXPECT_EQ(pages().back().param("coPDPI"), "Ada Lovelace");
}

TEST_F(NSFAwardsAPITest, RecipientWindowsFollowTheLocalYear) {
  // Windows are four years long and start at 2007. 2026 closes the fifth exactly; 2027 opens a
  // sixth, cut off at the current year so that it spans 2027 to 2027.
  EXPECT_EQ(nsfRecipientWindows(2026),
            (std::vector<std::pair<int, int>>{
                {2007, 2010}, {2011, 2014}, {2015, 2018}, {2019, 2022}, {2023, 2026}}));
  auto six = nsfRecipientWindows(2027);
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six.back(), std::make_pair(2027, 2027));
}

TEST_F(NSFAwardsAPITest, RecipientHistoryPoolsWindowsAndKeepsPartialResults) {
  test_support::ScopedTZ tz("America/Chicago");
  // Noon UTC on this date is still 2026 in Chicago, so the history covers the five windows from
  // 2007-2010 to 2023-2026.
  clock::setFixed(*parseRFC3339("2026-06-01T12:00:00Z"));
  nsf.addAward(award(1, "Metro University", "03/01/2008"));
  nsf.addAward(award(2, "Metro University", "03/01/2024"));
  nsf.addAward(award(2, "Metro University", "03/01/2012"));  // the same key in another window
  nsf.addAward(award(3, "Other College", "03/01/2024"));
  // The 2019-2022 window fails after its retries.
  nsf.failNext("startDateStart", "01/01/2019",
               {FakeReply::text("x", 503), FakeReply::text("x", 503), FakeReply::text("x", 503)});
  // The failed window is reported as a step as well, so progress reaches 5 of 5 even when a window
  // is lost.
  std::vector<int> steps;
  NSFAwardsOrError got = fetchNSFRecipientHistory(fetcher, " Metro University ",
                                                  [&](int done, int) { steps.push_back(done); });
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->text(),
            "some NSF Metro University recipient-history windows failed: 2019-2022: HTTP 503");
  // Award 1000002 turns up in both 2011-2014 and 2023-2026 but is kept once, and Other College is
  // not the recipient asked for. That leaves two awards, which come back alongside the error.
  ASSERT_EQ(got.awards.size(), 2u);
  EXPECT_EQ(anyString(got.awards[0]["id"]), "1000001");
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5}));
  // The last window runs to the end of the year, not to the fixed date of 1 June.
  EXPECT_EQ(server.requests().back().param("startDateEnd"), "12/31/2026");

  EXPECT_EQ(fetchNSFRecipientHistory(fetcher, "  ").error->text(),
            "NSF recipient institution name is empty");
}

TEST_F(NSFAwardsAPITest, RecordKeyFallsBackToADigest) {
  auto withID = parseLooseJSON(R"({"id":" 2401 ","title":"T"})");
  auto withoutID = parseLooseJSON(R"({"title":"T","pdPIName":"A B","startDate":"01/02/2020"})");
  // An id is used with its surrounding spaces removed, so the same award gets the same key however
  // the id is padded.
  EXPECT_EQ(nsfRecordKey(*withID), "2401");
  // With no id the key is 16 characters drawn from the record's other members, so records with
  // different contents stay apart.
  EXPECT_EQ(nsfRecordKey(*withoutID).size(), 16u);
  EXPECT_NE(nsfRecordKey(*withoutID), nsfRecordKey(*parseLooseJSON(R"({"title":"U"})")));
}

}  // namespace
}  // namespace orvanta
