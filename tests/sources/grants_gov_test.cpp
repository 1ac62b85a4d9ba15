/*
 * Exercises the Grants.gov client from paged searches and single details to the conversion into
 * records and the merging of hit lists. One fake server plays the API: a test queues replies,
 * calls a function and then compares the result with the request bodies the server recorded. A
 * queue's last reply is repeated once the others are used up, which several tests depend on. Retry
 * waits go to a hook that records them instead of sleeping, and the clock and time zone are fixed
 * so that dates and stamps can be written out literally.
 */
#include "sources/grants_gov.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_tz.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using fake::FakeReply;
using fake::FakeServer;

constexpr const char* kSearchPath = "/v1/api/search2";
constexpr const char* kDetailPath = "/v1/api/fetchOpportunity";
// The day before Chicago changes to daylight time, hence the offset -06:00. Expected dates that
// depend on past or future are measured from this day.
constexpr const char* kNow = "2026-03-07T12:00:00-06:00";  // pinned clock, Chicago

// ---- fixtures, written from the service's documented reply forms

GgHit hit(std::string id, std::string closeDate = "", std::string agencyCode = "",
          std::string agencyName = "", std::string status = "") {
  // Number and title are the same for every hit made here, so listings differ by id and by
  // whatever a test passes in.
  return GgHit{.ID = std::move(id),
               .Number = "NUM-1",
               .Title = "Title",
               .AgencyCode = std::move(agencyCode),
               .AgencyName = std::move(agencyName),
               .OpenDate = "",
               .CloseDate = std::move(closeDate),
               .OppStatus = std::move(status),
               .DocType = "synopsis"};
}

// Hits "prefix0", "prefix1", ... of one page.
std::vector<GgHit> numberedHits(const std::string& prefix, int count) {
  // The index is appended without padding: numberedHits("a", 100) runs from a0 to a99. Different
  // prefixes keep the ids of different pages apart.
  std::vector<GgHit> hits;
  for (int i = 0; i < count; ++i) hits.push_back(hit(prefix + std::to_string(i)));
  return hits;
}

// The total is passed apart from the hits, so a page can promise more than it holds. A nonzero
// errorcode turns the reply into a refusal even though the HTTP status is 200.
FakeReply searchPage(const std::vector<GgHit>& hits, long long hitCount, int errorcode = 0) {
  std::string items;
  for (const GgHit& h : hits) {
    if (!items.empty()) items += ",";
    items += json::encodeJSON(h);
  }
  return FakeReply::json(fmt::format(
      R"({{"errorcode":{},"msg":"Webservice Succeeds","token":"t","data":{{"hitCount":{},)"
      R"("startRecord":0,"oppHits":[{}]}}}})",
      errorcode, hitCount, items));
}

// The total equals the number of items, so a search is complete after this single reply.
FakeReply onePage(const std::vector<GgHit>& hits) {
  return searchPage(hits, static_cast<long long>(hits.size()));
}

std::vector<std::string> ids(const std::vector<GgHit>& hits) {
  std::vector<std::string> out;
  for (const GgHit& h : hits) out.push_back(h.ID);
  return out;
}

std::string slashDate(const CivilDate& d) {
  return fmt::format("{:02}/{:02}/{:04}", d.month, d.day, d.year);
}

// value() throws if the constant can't be parsed, so a mistyped time fails the test instead of
// pinning some other moment.
TimePoint pinnedNow() { return parseRFC3339(kNow).value(); }

// Fixture with a fake API server and a recorder for retry waits. Origins, wait hook and clock are
// set outside the object, so TearDown puts them all back.
class GrantsGovTest : public ::testing::Test {
 protected:
  // Expected dates and offsets are Chicago's.
  test_support::ScopedTZ zone_{"America/Chicago"};
  void SetUp() override {
    setServiceOriginForTesting(Service::GrantsApi, server.origin());
    // This origin is used for building the links stored in records. The tests compare those links
    // as text and never open them, so a fixed address will do.
    setServiceOriginForTesting(Service::GrantsWeb, "http://127.0.0.1:40123");
    // Returning true lets the retry go ahead, false ends it when the context is cancelled. No time
    // passes here, so a search that gives up after 15.5 seconds of nominal waits still finishes at
    // once.
    setGrantsGovWaitForTesting([this](const Context& ctx, std::chrono::nanoseconds d) {
      waits.push_back(d);
      return !ctx.cancelled();
    });
    clock::setFixed(pinnedNow());
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture, or references to a test's locals, so it must be
    // gone before another test searches.
    setGrantsGovWaitForTesting(nullptr);
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  // Bodies in order of arrival, leaving out detail requests, so that bodies[n] is the n-th search
  // page asked for.
  std::vector<std::string> searchBodies() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) {
      if (r.path == kSearchPath) out.push_back(r.body);
    }
    return out;
  }

  FakeServer server;
  Fetcher fetcher;
  std::vector<std::chrono::nanoseconds> waits;
};

// ---- the search

TEST_F(GrantsGovTest, SearchPagesUntilHitCountWithTheDocumentedBody) {
  server.onSequence(
      "POST", kSearchPath,
      {searchPage(numberedHits("a", 100), 250), searchPage(numberedHits("b", 100), 250),
       searchPage(numberedHits("c", 50), 250)});
  GgHits r = grantsGovSearch(fetcher, "NSF", "posted", "quantum", 0);
  ASSERT_TRUE(r.ok()) << r.error->text();
  ASSERT_EQ(r.hits.size(), 250u);
  EXPECT_EQ(r.hits[0].ID, "a0");
  EXPECT_EQ(r.hits[100].ID, "b0");
  EXPECT_EQ(r.hits[249].ID, "c49");
  EXPECT_EQ(r.hits[0].DocType, "synopsis");
  const std::vector<std::string> bodies = searchBodies();
  ASSERT_EQ(bodies.size(), 3u);
  // The whole text is compared, so the order of the keys and the presence of the unused empty
  // filters are part of what is checked.
  EXPECT_EQ(bodies[0],
            R"({"rows":100,"startRecordNum":0,"keyword":"quantum","oppNum":"","eligibilities":"",)"
            R"("agencies":"NSF","oppStatuses":"posted","aln":"","fundingCategories":""})");
  EXPECT_NE(bodies[1].find(R"("startRecordNum":100,)"), std::string::npos);
  EXPECT_NE(bodies[2].find(R"("startRecordNum":200,)"), std::string::npos);
  const auto post = server.requests().front();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.header("Content-Type"), "application/json");
  EXPECT_TRUE(waits.empty());
}

// Two pages bring 200 hits, which are cut to 150: all of the first page and b0 to b49 of the
// second. The third page must not be requested.
TEST_F(GrantsGovTest, SearchStopsAtTheLimitAndCutsToExactlyIt) {
  server.onSequence(
      "POST", kSearchPath,
      {searchPage(numberedHits("a", 100), 250), searchPage(numberedHits("b", 100), 250),
       searchPage(numberedHits("c", 50), 250)});
  GgHits r = grantsGovSearch(fetcher, "", "posted", "", 150);
  ASSERT_TRUE(r.ok()) << r.error->text();
  EXPECT_EQ(r.hits.size(), 150u);
  EXPECT_EQ(r.hits.back().ID, "b49");
  EXPECT_EQ(server.count("POST", kSearchPath), 2u);
}

// hitCount promises 130; a search that sees fewer distinct listings ends
// without an error but says how many it saw. A limit is no shortfall.
TEST_F(GrantsGovTest, SearchSaysWhenItSawLessThanPromised) {
  struct Case {
    const char* name;
    std::vector<FakeReply> pages;
    std::int64_t limit;
    size_t hits;
    std::int64_t enumerated;  // 0: no shortfall
  };
  // Hits are counted with repeats, enumerated by distinct id: the repeated page gives 200 hits but
  // 100 listings. When a later page lowers the total to 110, the 110 hits seen satisfy that page,
  // yet the search is still measured against the 130 promised first. A limit of 50 cuts the first
  // page and reports no shortfall.
  const Case cases[] = {
      {"second page empty",
       {searchPage(numberedHits("a", 100), 130), searchPage({}, 130)},
       0,
       100,
       100},
      {"second page repeats the first",
       {searchPage(numberedHits("a", 100), 130), searchPage(numberedHits("a", 100), 130)},
       0,
       200,
       100},
      {"short page before the end",
       {searchPage(numberedHits("a", 100), 130), searchPage(numberedHits("b", 20), 130),
        searchPage({}, 130)},
       0,
       120,
       120},
      {"a later page promising less",
       {searchPage(numberedHits("a", 100), 130), searchPage(numberedHits("b", 10), 110)},
       0,
       110,
       110},
      {"everything delivered",
       {searchPage(numberedHits("a", 100), 130), searchPage(numberedHits("b", 30), 130)},
       0,
       130,
       0},
      {"cut by the limit", {searchPage(numberedHits("a", 100), 130)}, 50, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.onSequence("POST", kSearchPath, c.pages);
    GgHits r = grantsGovSearch(fetcher, "", "posted", "", c.limit);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.hits.size(), c.hits);
    // Must match before the block below looks inside the shortfall; a missing one would otherwise
    // skip those checks.
    ASSERT_EQ(r.shortfall.has_value(), c.enumerated > 0);
    if (r.shortfall) {
      EXPECT_EQ(r.shortfall->enumerated, c.enumerated);
      EXPECT_EQ(r.shortfall->promised, 130);
    }
  }
}

// The page a search asks for.
struct PageAsked {
  std::int64_t StartRecordNum = 0;
};

// Maps the one key the handler needs. The other members of a search body have no field here and
// are ignored.
constexpr auto jsonFields(json::Tag<PageAsked>) {
  return std::tuple{json::field("startRecordNum", &PageAsked::StartRecordNum)};
}

// A page of hits under a total, or with no hitCount member when the total is
// negative.
FakeReply pageUnder(std::span<const GgHit> hits, long long hitCount) {
  std::string items;
  for (const GgHit& h : hits) items += (items.empty() ? "" : ",") + json::encodeJSON(h);
  // Leaving the member out is a case of its own, distinct from sending a total of 0.
  const std::string total = hitCount < 0 ? "" : fmt::format(R"("hitCount":{},)", hitCount);
  return FakeReply::json(
      fmt::format(R"({{"errorcode":0,"data":{{{}"oppHits":[{}]}}}})", total, items));
}

// Every way a page can fall short of a real reply. A reply without what a real
// one always holds is an error; a search that saw less than its promised total,
// or items under no total at all, says so; no reply keeps the search paging.
TEST_F(GrantsGovTest, SearchBelievesOnlyRepliesThatHoldWhatARealOneHolds) {
  const std::vector<GgHit> all = numberedHits("L", 130);
  // Both ends are clamped to the 130 listings: from(0) holds 100, from(100) the remaining 30 and
  // from(200) none. A negative start turns into a huge unsigned number and is clamped to the end,
  // which gives an empty page.
  const auto from = [&](std::int64_t start, std::int64_t n = 100) {
    const auto first = std::min<std::size_t>(static_cast<std::size_t>(start), all.size());
    return std::span(all).subspan(first, std::min<std::size_t>(n, all.size() - first));
  };
  FakeReply cut = pageUnder(from(100), 130);
  cut.cutAfter = 20;
  struct Case {
    const char* name;
    // Receives the start record the search asked for and the number of the request within the
    // case, counted from 1 and including retries.
    std::function<FakeReply(std::int64_t start, int attempt)> page;
    const char* error;        // empty: no error; else the text, or its start before "*"
    std::int64_t enumerated;  // distinct listings seen
    std::int64_t promised;    // -1: the search was whole
    // An upper bound, not an exact count. It is 1 when the first reply must end the search, and 6
    // when one good page is followed by a failure tried five times.
    size_t maxRequests;
  };
  // A page that brings no new listing ends the search, whatever the total says, so a million
  // promised still costs two requests. With a total of 0 or none, the search goes on while items
  // come: 100, 30, then an empty page, three requests in all, and the result is reported as short
  // with promised 0. Cases that end in an error report no shortfall, hence their -1.
  const Case cases[] = {
      {"200 with an empty body", [](auto, int) { return FakeReply::json(""); }, "decode JSON*", 0,
       -1, 1},
      {"{}", [](auto, int) { return FakeReply::json("{}"); }, "Grants.gov answered without data", 0,
       -1, 1},
      {"data without oppHits",
       [](auto, int) { return FakeReply::json(R"({"errorcode":0,"data":{"hitCount":130}})"); },
       "Grants.gov answered without oppHits", 0, -1, 1},
      {"oppHits null",
       [](auto, int) {
         return FakeReply::json(R"({"errorcode":0,"data":{"hitCount":130,"oppHits":null}})");
       },
       "Grants.gov answered without oppHits", 0, -1, 1},
      {"[] under its total", [](auto, int) { return pageUnder({}, 130); }, "", 0, 130, 1},
      {"a repeated page under a small total", [&](auto, int) { return pageUnder(from(0), 130); },
       "", 100, 130, 2},
      {"a repeated page under a very large total",
       [&](auto, int) { return pageUnder(from(0), 1'000'000); }, "", 100, 1'000'000, 2},
      {"a short last page",
       [&](auto start, int) {
         // 100 hits at the start, 20 on the second page and none after that: 120 of the 130
         // promised.
         return pageUnder(from(start, start == 0 ? 100 : start == 100 ? 20 : 0), 130);
       },
       "", 120, 130, 3},
      {"total 0 while items come", [&](auto start, int) { return pageUnder(from(start), 0); }, "",
       130, 0, 3},
      {"total missing while items come",
       [&](auto start, int) { return pageUnder(from(start), -1); }, "", 130, 0, 3},
      {"everything under its total", [&](auto start, int) { return pageUnder(from(start), 130); },
       "", 130, -1, 2},
      {"HTML in place of JSON",
       [&](auto start, int) {
         // An unreadable body with status 200 is final, so this case allows two requests where the
         // 500 below allows six.
         return start == 0 ? pageUnder(from(0), 130) : FakeReply::text("<html>busy</html>");
       },
       "decode JSON*", 100, -1, 2},
      {"cut mid-way", [&](auto start, int) { return start == 0 ? pageUnder(from(0), 130) : cut; },
       "*", 100, -1, 6},
      {"500",
       [&](auto start, int) {
         return start == 0 ? pageUnder(from(0), 130) : FakeReply::json("down", 500);
       },
       "HTTP 500", 100, -1, 6},
      {"429 then 200",
       [&](auto start, int attempt) {
         // The first request alone is refused. Record 0 is then asked for again and record 100
         // after it, which makes three requests.
         return attempt == 1 ? FakeReply::json("slow down", 429) : pageUnder(from(start), 130);
       },
       "", 130, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler runs while the server answers and stays installed after the loop body ends, so
    // it shares ownership of the counter, and the counter is atomic.
    auto requests = std::make_shared<std::atomic<int>>(0);
    server.setHandler([&c, requests](const fake::RecordedRequest& r) -> std::optional<FakeReply> {
      const int n = ++*requests;
      // A 404 ends a search without a retry. A search that would page forever thus fails its
      // checks here instead of hanging the test run.
      if (n > 50) return FakeReply::text("the test's bound on requests", 404);
      auto asked = json::decodeJSON<PageAsked>(r.body);
      return c.page(asked ? asked->StartRecordNum : -1, n);
    });
    GgHits r = grantsGovSearch(fetcher, "", "posted", "", 0);
    std::string want = c.error;
    EXPECT_EQ(r.error.has_value(), !want.empty()) << (r.error ? r.error->text() : "");
    // The star asks for a match of the beginning. A lone "*" leaves an empty beginning, so any
    // error text will do.
    if (r.error && want.ends_with('*')) {
      want.pop_back();
      EXPECT_TRUE(r.error->text().starts_with(want)) << r.error->text();
    } else if (r.error) {
      EXPECT_EQ(r.error->text(), want);
    }
    // Counts distinct ids, so a page sent twice adds nothing here even though its hits may be in
    // the list twice.
    EXPECT_EQ(std::ssize(grantsGovListingIDs({r.hits})), c.enumerated);
    EXPECT_EQ(r.shortfall.has_value(), c.promised >= 0);
    if (r.shortfall) {
      EXPECT_EQ(r.shortfall->enumerated, c.enumerated);
      EXPECT_EQ(r.shortfall->promised, c.promised);
    }
    EXPECT_LE(static_cast<size_t>(*requests), c.maxRequests);
  }
}

// A service that keeps inventing listings under no total is stopped by the
// bound on pages, as incomplete.
TEST_F(GrantsGovTest, SearchEndsAtItsPageBoundWhateverTheServiceSends) {
  auto requests = std::make_shared<std::atomic<int>>(0);
  server.setHandler([requests](const fake::RecordedRequest&) -> std::optional<FakeReply> {
    const int n = ++*requests;
    // Set well above the expected 1000 requests, so it takes effect only if the search fails to
    // stop itself.
    if (n > 5000) return FakeReply::text("the test's bound on requests", 404);
    return pageUnder(std::vector<GgHit>{hit("new" + std::to_string(n))}, -1);
  });
  GgHits r = grantsGovSearch(fetcher, "", "closed", "", 0);
  ASSERT_TRUE(r.ok()) << r.error->text();
  ASSERT_TRUE(r.shortfall);
  EXPECT_EQ(r.shortfall->enumerated, 1000);
  EXPECT_EQ(r.shortfall->promised, 0);
  EXPECT_EQ(*requests, 1000);
}

// The wait starts at 500 ms and doubles after each failure, whichever retryable status it was. n
// failures give n waits and n + 1 requests; four failures are the most that can still succeed, as
// the fifth attempt is the last.
TEST_F(GrantsGovTest, SearchRetriesThrottlingAndServerErrorsWithDoublingWaits) {
  struct Case {
    const char* name;
    std::vector<int> failures;  // statuses before the page answers 200
    std::vector<std::chrono::nanoseconds> waits;
  };
  const Case cases[] = {
      {"429 then 200", {429}, {500ms}},
      {"503 four times then 200", {503, 503, 503, 503}, {500ms, 1s, 2s, 4s}},
      {"mixed 500 and 502", {500, 502}, {500ms, 1s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FakeReply> replies;
    for (int status : c.failures) replies.push_back(FakeReply::json("busy", status));
    replies.push_back(onePage(numberedHits("a", 3)));
    server.onSequence("POST", kSearchPath, replies);
    // Server and wait recorder are shared by the cases, so both are emptied before the counts are
    // taken.
    server.clearRequests();
    waits.clear();
    GgHits r = grantsGovSearch(fetcher, "", "posted", "", 0);
    ASSERT_TRUE(r.ok()) << r.error->text();
    EXPECT_EQ(r.hits.size(), 3u);
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(server.count("POST", kSearchPath), c.failures.size() + 1);
  }
}

// The second page answers 500 for good, because the last queued reply repeats. A wait is recorded
// after every failed attempt, the fifth included, so the list ends with 8s. The hits of the first
// page are returned together with the error.
TEST_F(GrantsGovTest, SearchGivesUpAfterFiveAttemptsKeepingEarlierPages) {
  server.onSequence("POST", kSearchPath,
                    {searchPage(numberedHits("a", 100), 300), FakeReply::json("down", 500)});
  GgHits r = grantsGovSearch(fetcher, "", "posted", "", 0);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->text(), "HTTP 500");
  EXPECT_EQ(r.hits.size(), 100u);
  EXPECT_EQ(server.count("POST", kSearchPath), 6u);  // one page, then five attempts
  const std::vector<std::chrono::nanoseconds> want = {500ms, 1s, 2s, 4s, 8s};
  EXPECT_EQ(waits, want);
}

// Nothing listens on the port, so no request gets an answer. The failure is retried like a 500,
// with five waits, but the wording of the error depends on the platform, so the test asks only
// that there is one.
TEST_F(GrantsGovTest, SearchRetriesTransportFailuresAndReturnsTheirError) {
  setServiceOriginForTesting(Service::GrantsApi,
                             fmt::format("http://127.0.0.1:{}", fake::closedPort()));
  GgHits r = grantsGovSearch(fetcher, "", "posted", "", 0);
  ASSERT_TRUE(r.error);
  EXPECT_FALSE(r.error->text().empty());
  EXPECT_EQ(waits.size(), 5u);
  EXPECT_TRUE(r.hits.empty());
}

// The second page fails in a way that another attempt would not mend, so there are two requests,
// no wait and the 100 hits of page one. The page with the error code carries two hits of its own,
// and these must not be added.
TEST_F(GrantsGovTest, SearchFailsAtOnceOnOtherRepliesWithTheHitsSoFar) {
  struct Case {
    const char* name;
    FakeReply failing;
    const char* error;  // the whole text, or its beginning when it ends in "*"
  };
  // Decoding errors name the path of the offending value, such as data.oppHits[0].id, and the
  // tests hold on to that path but not to the words that follow it.
  const Case cases[] = {
      {"404", FakeReply::text("no such page", 404), "HTTP 404"},
      {"api error code", searchPage(numberedHits("x", 2), 300, 7), "Grants.gov API error 7"},
      {"not JSON", FakeReply::json("<html>busy</html>"), "decode JSON*"},
      {"cut JSON", FakeReply::json(R"({"errorcode":0,"data":{"hitCount":3,"oppHits":[)"),
       "decode JSON*"},
      {"hitCount as text", FakeReply::json(R"({"errorcode":0,"data":{"hitCount":"many"}})"),
       "decode JSON: key \"data.hitCount\"*"},
      {"numeric id",
       FakeReply::json(R"({"errorcode":0,"data":{"hitCount":1,"oppHits":[{"id":5}]}})"),
       "decode JSON: key \"data.oppHits[0].id\"*"},
      {"oppHits not a list",
       FakeReply::json(R"({"errorcode":0,"data":{"hitCount":1,"oppHits":{}}})"), "decode JSON*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.onSequence("POST", kSearchPath, {searchPage(numberedHits("a", 100), 300), c.failing});
    server.clearRequests();
    waits.clear();
    GgHits r = grantsGovSearch(fetcher, "", "closed", "", 0);
    ASSERT_TRUE(r.error);
    std::string want = c.error;
    if (want.ends_with('*')) {
      want.pop_back();
      EXPECT_TRUE(r.error->text().starts_with(want)) << r.error->text();
    } else {
      EXPECT_EQ(r.error->text(), want);
    }
    EXPECT_EQ(r.hits.size(), 100u);
    EXPECT_EQ(server.count("POST", kSearchPath), 2u);
    EXPECT_TRUE(waits.empty());
  }
}

// The stop is requested inside the wait hook, so it falls exactly between the failed attempt and
// the next one. The search must then report the cancellation rather than the 503, keep the first
// page and send no third request.
TEST_F(GrantsGovTest, CancellingDuringAWaitReturnsTheContextErrorAndTheHitsSoFar) {
  std::stop_source stop;
  // The fixture's own fetcher has no stop token, so this test needs one built on a context that
  // can be cancelled.
  Fetcher cancellable{Context(stop.get_token())};
  setGrantsGovWaitForTesting([&](const Context& ctx, std::chrono::nanoseconds d) {
    stop.request_stop();
    return sleepFor(ctx, d);
  });
  server.onSequence("POST", kSearchPath,
                    {searchPage(numberedHits("a", 100), 300), FakeReply::json("busy", 503)});
  GgHits r = grantsGovSearch(cancellable, "", "posted", "", 0);
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->isCancelled());
  EXPECT_EQ(r.hits.size(), 100u);
  EXPECT_EQ(server.count("POST", kSearchPath), 2u);
}

// ---- the detail

constexpr const char* kOpenDetail = R"({"errorcode":0,"msg":"Webservice Succeeds","data":{
  "id":350123,"opportunityNumber":" NSF 26-501 ","opportunityTitle":"Quantum Leap &amp; Beyond",
  "owningAgencyCode":"NSF",
  "synopsis":{"agencyName":"U.S. National Science Foundation",
    "synopsisDesc":"<p>Supports   <b>quantum</b> research.</p>",
    "responseDateDesc":"Full proposals due April 15, 2026 and again March 20, 2026.",
    "postingDate":"Jan 05, 2026 12:00:00 AM EST",
    "awardCeiling":"$1.5M","awardFloor":"100,000","estimatedFunding":"TBD",
    "expectedNumberOfAwards":"12",
    "applicantTypes":[{"description":"Public institutions"},{"description":"Nonprofits"}],
    "fundingInstruments":[{"description":"Cooperative Agreement"},{"description":"Grant"}]},
  "forecast":{"awardCeiling":"9999999","forecastDesc":"unused"}}})";

// The synopsis loses its markup and repeated blanks, while title and number stay exactly as sent.
// Amounts are read from text: "$1.5M" is 1500000, "100,000" is 100000 and "TBD" is 0. The first of
// the two funding instruments becomes the opportunity type.
TEST_F(GrantsGovTest, DetailOfAPostedListing) {
  server.on("POST", kDetailPath, FakeReply::json(kOpenDetail));
  auto r = grantsGovDetail(fetcher, "350123");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  // The id is sent as a JSON number, without quotes, although the function takes it as text.
  EXPECT_EQ(server.requests().front().body, R"({"opportunityId":350123})");
  const Opportunity& o = *r;
  EXPECT_EQ(o.ID, "gg-350123");
  EXPECT_EQ(o.Title, "Quantum Leap &amp; Beyond");  // taken as sent
  EXPECT_EQ(o.Sponsor, "U.S. National Science Foundation");
  EXPECT_EQ(o.Agency, "U.S. National Science Foundation");
  EXPECT_EQ(o.SourceClass, "Federal");
  EXPECT_EQ(o.OpportunityType, "Cooperative Agreement");
  EXPECT_EQ(o.Number, " NSF 26-501 ");
  EXPECT_EQ(o.Status, "Open");
  EXPECT_EQ(o.URL, "http://127.0.0.1:40123/search-results-detail/350123");
  EXPECT_EQ(o.Synopsis, "Supports quantum research.");
  EXPECT_EQ(o.Eligibility, "Public institutions; Nonprofits");
  EXPECT_EQ(o.PostedDate, "2026-01-05");
  EXPECT_EQ(o.FullDeadline, "2026-03-20");  // the earlier of two future dates
  EXPECT_EQ(o.NextActionDate, "2026-03-20");
  EXPECT_EQ(o.NextActionLabel, "Full proposal");
  EXPECT_EQ(o.AwardCeiling, 1'500'000);  // an open listing never reads the forecast
  EXPECT_EQ(o.AwardFloor, 100'000);
  EXPECT_EQ(o.ProgramFunding, 0);
  EXPECT_EQ(o.ExpectedAwards, 12);
  EXPECT_EQ(o.LastSeen, kNow);
  EXPECT_EQ(o.FirstSeen, kNow);
  ASSERT_EQ(o.SourceRefs.size(), 1u);
  const SourceRef& ref = o.SourceRefs.front();
  EXPECT_EQ(ref.Source, "Grants.gov");
  EXPECT_EQ(ref.SourceClass, "Federal");
  EXPECT_EQ(ref.URL, o.URL);
  EXPECT_EQ(ref.ExternalID, "350123");
  EXPECT_EQ(ref.RetrievedAt, kNow);
  EXPECT_FALSE(o.Historical);
}

// A live reply: the grants contact in synopsis.agencyName, the agency in the
// two details, the close date in responseDate and free text beside it.
constexpr const char* kLiveDetail = R"({"errorcode":0,"msg":"Webservice Succeeds","data":{
  "id":358302,"opportunityNumber":"DE-FOA-0003450","opportunityTitle":"Early Career Research",
  "owningAgencyCode":"PAMS-SC",
  "synopsis":{"agencyCode":"PAMS-SC","agencyName":"Pat Example\nGrant Analyst",
    "agencyDetails":{"code":"SC","agencyName":"Office of Science","agencyCode":"PAMS-SC"},
    "topAgencyDetails":{"code":"PAMS","agencyName":"Department of Energy - Office of Science"},
    "synopsisDesc":"<p>Supports early career researchers.</p>",
    "responseDate":"Apr 22, 2026 12:00:00 AM EDT",
    "responseDateDesc":"Letters of intent due March 20, 2026.",
    "responseDateStr":"2026-04-22-00-00-00",
    "postingDate":"Jan 17, 2026 12:00:00 AM EST",
    "fundingInstruments":[{"id":"G","description":"Grant"}]}}})";

// Both dates lie after the pinned 7 March, so 22 April wins because responseDate is preferred, not
// because the other date has passed. The sponsor is the name in agencyDetails, ahead of the one in
// topAgencyDetails.
TEST_F(GrantsGovTest, DetailOfALiveReplyNamesTheAgencyAndTheCloseDate) {
  server.on("POST", kDetailPath, FakeReply::json(kLiveDetail));
  auto r = grantsGovDetail(fetcher, "358302");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(r->Sponsor, "Office of Science");
  EXPECT_EQ(r->Agency, "Office of Science");
  EXPECT_EQ(r->FullDeadline, "2026-04-22");  // not the free text's earlier date
  EXPECT_EQ(r->NextActionDate, "2026-04-22");
  EXPECT_EQ(r->NextActionLabel, "Full proposal");
  EXPECT_EQ(r->PostedDate, "2026-01-17");
}

TEST_F(GrantsGovTest, DetailSponsorFallsBackFromAgencyDetailsToCodes) {
  struct Case {
    const char* name;
    const char* details;
    const char* top;
    const char* synopsisName;
    const char* forecastName;
    const char* want;
  };
  // A name is taken from the first place that has one: agency details, top agency, the synopsis,
  // the forecast and last the owning agency's code. Blanks are trimmed and collapsed before the
  // test for emptiness. A synopsis name with a line break in it is treated as a contact and passed
  // over, which is why "Pat Example" never becomes a sponsor.
  const Case cases[] = {
      {"agency details first", " Office of  Science ", "DOE", "Department", "F",
       "Office of Science"},
      {"then the top agency", "", "Department of Energy", "Department", "F",
       "Department of Energy"},
      {"then an agency name", "", "", " Department of Education ", "F", "Department of Education"},
      {"never a contact", "", "", "Pat Example\nGrant Analyst", "Forecast Agency",
       "Forecast Agency"},
      {"contact with CR LF", "", "", "Pat Example\r\nAnalyst", "", "ED"},
      {"blank everywhere", " ", "", "", "", "ED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The detail is filled in by hand instead of decoded from JSON, so the conversion is tested
    // apart from the request.
    GgDetail d;
    d.OwningAgencyCode = "ED";
    d.Synopsis.AgencyDetails.AgencyName = c.details;
    d.Synopsis.TopAgencyDetails.AgencyName = c.top;
    d.Synopsis.AgencyName = c.synopsisName;
    d.Forecast.AgencyName = c.forecastName;
    const Opportunity o = ggDetailToOpportunity("1", d);
    EXPECT_EQ(o.Sponsor, c.want);
    EXPECT_EQ(o.Agency, c.want);
  }
}

TEST_F(GrantsGovTest, DetailDeadlineFallsBackFromResponseDate) {
  struct Case {
    const char* name;
    const char* responseDate;
    const char* responseDateDesc;
    const char* forecastDue;
    const char* want;
  };
  // A readable responseDate is taken even when it is long past, as in 2016. Free text is weaker: a
  // past date in it is ignored and the forecast's due date is used. The word "soon" can't be read
  // as a date, so the description is tried next.
  const Case cases[] = {
      {"response date", "Aug 04, 2016 12:00:00 AM EDT", "due March 20, 2026", "05/01/2026",
       "2016-08-04"},
      {"unreadable: the description", "soon", "due March 20, 2026", "05/01/2026", "2026-03-20"},
      {"none: the description", "", "Mar 25, 2026 12:00:00 AM EDT", "05/01/2026", "2026-03-25"},
      {"past free text: the forecast", "",
       "Deadline for Transmittal of Applications: August 4, 2016.", "05/01/2026", "2026-05-01"},
      {"nothing", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GgDetail d;
    // Gives the detail a synopsis text, so it is converted as a posted listing and not as a mere
    // forecast.
    d.Synopsis.SynopsisDesc = "Posted";
    d.Synopsis.ResponseDate = c.responseDate;
    d.Synopsis.ResponseDateDesc = c.responseDateDesc;
    d.Forecast.EstimatedApplicationDueDate = c.forecastDue;
    EXPECT_EQ(ggDetailToOpportunity("1", d).FullDeadline, c.want);
  }
}

// Instruments and applicant types may sit at the top of the detail or inside its synopsis. The
// top-level lists serve when the synopsis has none; once it has its own, those replace them
// instead of being joined to them.
TEST_F(GrantsGovTest, OlderDetailsCarryTheirListsBesideTheSynopsis) {
  GgDetail d;
  d.FundingInstruments = {{"Cooperative Agreement"}, {"Grant"}};
  d.ApplicantTypes = {{"County governments"}, {"Private institutions of higher education"}};
  Opportunity o = ggDetailToOpportunity("1", d);
  EXPECT_EQ(o.OpportunityType, "Cooperative Agreement");
  EXPECT_EQ(o.Eligibility, "County governments; Private institutions of higher education");

  // The synopsis's own lists come first.
  d.Synopsis.FundingInstruments = {{"Procurement Contract"}};
  d.Synopsis.ApplicantTypes = {{"Nonprofits"}};
  o = ggDetailToOpportunity("1", d);
  EXPECT_EQ(o.OpportunityType, "Procurement Contract");
  EXPECT_EQ(o.Eligibility, "Nonprofits");
}

// Without a synopsis text the listing counts as forecasted, but the choice is still made field by
// field. The synopsis keeps its posting date and its ceiling of 250000, while the forecast
// supplies floor, funding, count and due date. Title and type, given nowhere, fall back to fixed
// words.
TEST_F(GrantsGovTest, ForecastOnlyDetailFallsBackToTheForecast) {
  GgDetail d;
  d.OwningAgencyCode = "HHS-NIH11";
  d.Synopsis.AwardCeiling = "250000";
  d.Synopsis.ExpectedNumberOfAwards = "ten";  // not a number: 0, so the forecast's count
  d.Synopsis.PostingDate = "04/01/2026";
  d.Forecast = GgForecast{.AgencyName = "National Institutes of Health",
                          .ForecastDesc = "Planned <i>call</i>",
                          .EstimatedFunding = "$2m",
                          .ExpectedNumberOfAwards = "4",
                          .AwardCeiling = "900000",
                          .AwardFloor = "50k",
                          .EstimatedPostDate = "05/01/2026",
                          .EstimatedApplicationDueDate = "2026-07-01-17-00-00"};
  Opportunity o = ggDetailToOpportunity("777", d);
  EXPECT_EQ(o.Status, "Forecasted");
  EXPECT_EQ(o.Synopsis, "Planned call");
  EXPECT_EQ(o.Sponsor, "National Institutes of Health");
  EXPECT_EQ(o.Title, "Federal Funding Opportunity");
  EXPECT_EQ(o.OpportunityType, "Grant");
  EXPECT_EQ(o.PostedDate, "2026-04-01");    // the synopsis has one
  EXPECT_EQ(o.FullDeadline, "2026-07-01");  // the synopsis has none
  EXPECT_EQ(o.AwardCeiling, 250'000);       // the synopsis's, not 0
  EXPECT_EQ(o.AwardFloor, 50'000);
  EXPECT_EQ(o.ProgramFunding, 2'000'000);
  EXPECT_EQ(o.ExpectedAwards, 4);
  EXPECT_EQ(o.Eligibility, "");

  // With no agency name left anywhere, the sponsor becomes the owning agency's code.
  d.Forecast.AgencyName.clear();
  EXPECT_EQ(ggDetailToOpportunity("777", d).Sponsor, "HHS-NIH11");
}

// Unlike a search, a detail is asked for once, even after a 503. Besides transport and decoding
// errors it refuses replies that decode well but lack data, a title, or both synopsis and
// forecast, and replies that name another listing.
TEST_F(GrantsGovTest, DetailFailuresAreNotRetried) {
  struct Case {
    const char* name;
    FakeReply reply;
    const char* error;  // the whole text, or its beginning when it ends in "*"
  };
  // The reply without a title carries id 0, the id that was asked for, so it passes the id check
  // and fails for its title alone. The reply for listing 99 has everything else and fails for its
  // id.
  const Case cases[] = {
      {"404", FakeReply::text("missing", 404), "HTTP 404"},
      {"503", FakeReply::text("busy", 503), "HTTP 503"},
      {"api error", FakeReply::json(R"({"errorcode":7,"data":null})"), "api error 7"},
      {"not JSON", FakeReply::json("oops"), "decode JSON*"},
      {"amount as a number",
       FakeReply::json(R"({"errorcode":0,"data":{"synopsis":{"awardCeiling":5000}}})"),
       "decode JSON: key \"data.synopsis.awardCeiling\"*"},
      {"200 with an empty body", FakeReply::json(""), "decode JSON*"},
      {"cut mid-way", FakeReply::json(R"({"errorcode":0,"data":{"opportunityTitle":"Q)"),
       "decode JSON*"},
      {"{}", FakeReply::json("{}"), "Grants.gov answered without data"},
      {"data null", FakeReply::json(R"({"errorcode":0,"data":null})"),
       "Grants.gov answered without data"},
      {"data without a title",
       FakeReply::json(R"({"errorcode":0,"data":{"id":0,"synopsis":{"synopsisDesc":"x"}}})"),
       "Grants.gov answered without the opportunity's title"},
      {"another listing",
       FakeReply::json(
           R"({"errorcode":0,"data":{"id":99,"opportunityTitle":"Other","synopsis":{"synopsisDesc":"x"}}})"),
       "Grants.gov answered for opportunity 99, not 0"},
      {"neither synopsis nor forecast",
       FakeReply::json(R"({"errorcode":0,"data":{"opportunityTitle":"Q","synopsis":{}}})"),
       "Grants.gov answered without a synopsis or forecast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("POST", kDetailPath, c.reply);
    server.clearRequests();
    auto r = grantsGovDetail(fetcher, "abc");  // not a number: sent as 0
    EXPECT_FALSE(r.has_value());
    // Asking a successful result for its error is not allowed, so an unexpected success is noted
    // above and the case is left here.
    if (r.has_value()) continue;
    std::string want = c.error;
    if (want.ends_with('*')) {
      want.pop_back();
      EXPECT_TRUE(r.error().text().starts_with(want)) << r.error().text();
    } else {
      EXPECT_EQ(r.error().text(), want);
    }
    EXPECT_EQ(server.count("POST", kDetailPath), 1u);
    EXPECT_EQ(server.requests().front().body, R"({"opportunityId":0})");
  }
}

TEST_F(GrantsGovTest, DetailsAreFetchedConcurrentlyAndFailuresDropped) {
  // A reply that names no id, so that it stands for whichever listing was asked.
  std::string anyListing = kOpenDetail;
  // Without this cut every listing except 350123 would be refused as a reply for another
  // opportunity.
  anyListing.erase(anyListing.find(R"("id":350123,)"), std::string_view(R"("id":350123,)").size());
  std::vector<FakeReply> replies(20, FakeReply::json(anyListing));
  // Two of the twenty replies fail, one by status and one by error code, leaving 18 records.
  // Concurrent requests arrive in no fixed order, so which listings are lost can't be told, and
  // the test checks the count alone.
  replies[3] = FakeReply::text("missing", 404);
  replies[11] = FakeReply::json(R"({"errorcode":9})");
  server.onSequence("POST", kDetailPath, replies);
  // The empty prefix makes the ids plain numbers, "0" to "19", as the detail request needs.
  const std::vector<GgHit> hits = numberedHits("", 20);
  std::vector<Opportunity> got = fetchDetailsConcurrent(fetcher, hits, 0);
  EXPECT_EQ(got.size(), 18u);
  EXPECT_EQ(server.count("POST", kDetailPath), 20u);

  server.clearRequests();
  // A limit of 3 takes the first three hits, where 0 took them all. The queue is used up by now,
  // so its last reply, a good one, answers each request.
  got = fetchDetailsConcurrent(fetcher, hits, 3);
  // A set, so that the comparison doesn't depend on the order in which the records are returned.
  std::set<std::string> gotIDs;
  for (const Opportunity& o : got) gotIDs.insert(o.ID);
  EXPECT_EQ(gotIDs, (std::set<std::string>{"gg-0", "gg-1", "gg-2"}));
  EXPECT_TRUE(fetchDetailsConcurrent(fetcher, {}, 0).empty());
}

// ---- dates

TEST_F(GrantsGovTest, NormalizeAPIDateReadsTheServiceForms) {
  const CivilDate day = today();  // 2026-03-07 on the pinned clock
  struct Case {
    const char* name;
    std::string input;
    const char* want;
  };
  // A date that fills the whole input in one of the service's forms is accepted even when past,
  // but the form must be exact: two-digit month, a time zone after the clock time, and a possible
  // day and hour. Dates found within other text count only from today on, and the earliest wins.
  // Thirty days after 7 March is 6 April, so 20 March is chosen. The time zone is required but
  // shifts nothing: 11:59 PM AKST stays on the same day.
  const Case cases[] = {
      {"empty", "", ""},
      {"past slash date", "03/05/2020", "2020-03-05"},
      {"past slash date, one-digit month", "3/05/2020", ""},
      {"two future dates: the earlier", "Due " + slashDate(day.plusDays(30)) + " or March 20, 2026",
       "2026-03-20"},
      {"today counts as future", "closes " + slashDate(day), "2026-03-07"},
      {"past full month name", "March 5, 2020", ""},
      {"detail time stamp", "Mar 05, 2020 12:00:00 AM EST", "2020-03-05"},
      {"detail time stamp, one-digit day", "Mar 5, 2020 01:30:00 PM EDT", "2020-03-05"},
      {"month in other case, surrounding blanks", "  SEP 30, 2019 11:59:59 PM AKST ", "2019-09-30"},
      {"no time zone", "Mar 05, 2020 12:00:00 AM", ""},
      {"24-hour clock with PM", "Mar 05, 2020 13:00:00 PM EST", ""},
      {"impossible day", "Feb 30, 2020 12:00:00 AM EST", ""},
      {"dashed time stamp", "2020-03-05-15-04-05", "2020-03-05"},
      {"dashed time stamp, hour 24", "2020-03-05-24-00-00", ""},
      {"plain ISO date is not a service form", "2020-03-05", ""},
      {"trailing text", "03/05/2020 EST", ""},
      {"word", "TBD", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeAPIDate(c.input), c.want) << c.name << ": " << c.input;
  }
}

// ---- hits to records

TEST_F(GrantsGovTest, HitBecomesARecord) {
  GgHit h{.ID = " 350999 ",
          .Number = " PD-26-1 ",
          .Title = "  Smart &amp; Connected\u00a0Health ",
          .AgencyCode = "NSF",
          .AgencyName = "",
          .OpenDate = "01/15/2026",
          .CloseDate = "04/30/2026",
          .OppStatus = "posted",
          .DocType = "synopsis"};
  Opportunity o = ggHitToOpportunity(h);
  EXPECT_EQ(o.ID, "gg-350999");
  EXPECT_EQ(o.Title, "Smart & Connected Health");
  EXPECT_EQ(o.Sponsor, "NSF");
  EXPECT_EQ(o.Agency, "NSF");
  EXPECT_EQ(o.OpportunityType, "Grant / Cooperative Agreement");
  EXPECT_EQ(o.Number, "PD-26-1");
  EXPECT_EQ(o.Status, "Open");
  EXPECT_EQ(o.URL, "http://127.0.0.1:40123/search-results-detail/350999");
  EXPECT_EQ(o.PostedDate, "2026-01-15");
  EXPECT_EQ(o.FullDeadline, "2026-04-30");
  EXPECT_EQ(o.NextActionDate, "2026-04-30");
  // The label from a hit has a capital P, while the one from a detail reads "Full proposal", so
  // the two differ when compared as text.
  EXPECT_EQ(o.NextActionLabel, "Full Proposal");
  EXPECT_EQ(o.Synopsis, "");
  EXPECT_EQ(o.AwardCeiling, 0);
  ASSERT_EQ(o.SourceRefs.size(), 1u);
  EXPECT_EQ(o.SourceRefs[0].Source, "Grants.gov search2 catalog");
  EXPECT_EQ(o.SourceRefs[0].ExternalID, "350999");
  EXPECT_EQ(o.SourceRefs[0].RetrievedAt, kNow);

  // Without a close date there is no next action, so the label has to be empty along with the
  // date.
  h.CloseDate = "";
  h.AgencyName = "<b>National Science Foundation</b>";
  o = ggHitToOpportunity(h);
  EXPECT_EQ(o.Sponsor, "National Science Foundation");
  EXPECT_EQ(o.NextActionDate, "");
  EXPECT_EQ(o.NextActionLabel, "");
}

TEST_F(GrantsGovTest, HitNamesItsAgencyAsAgencyNameOrAgency) {
  struct Case {
    const char* agencyName;
    const char* agency;
    const char* code;
    const char* sponsor;
    bool nsf;
    bool nih;
  };
  // A blank agencyName gives way to agency, and that to the code. The NSF and NIH tests see the
  // name from either member, so they work for hits that have no code at all.
  const Case cases[] = {
      {"Health & Human Services", "Other", "HHS", "Health & Human Services", false, false},
      {"", "U.S. National Science Foundation", "", "U.S. National Science Foundation", true, false},
      {" ", "National Institutes of Health", "", "National Institutes of Health", false, true},
      {"", "", "DOE", "DOE", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sponsor);
    GgHit h = hit("1", "", c.code, c.agencyName);
    h.Agency = c.agency;
    EXPECT_EQ(ggHitToOpportunity(h).Sponsor, c.sponsor);
    EXPECT_EQ(isNSFGrantHit(h), c.nsf);
    EXPECT_EQ(isNIHGrantHit(h), c.nih);
  }
}

TEST_F(GrantsGovTest, HitStatusWords) {
  struct Case {
    const char* oppStatus;
    const char* status;
    bool historical;
  };
  // Case and outer blanks don't matter. Archived and closed listings alone are historical, and an
  // unknown or missing status is taken as open.
  const Case cases[] = {
      {"Archived", "Archived", true},
      {" closed ", "Closed", true},
      {"forecasted", "Forecasted", false},
      {"posted", "Open", false},
      {"", "Open", false},
      {"unknown", "Open", false},
  };
  for (const Case& c : cases) {
    Opportunity o = ggHitToOpportunity(hit("1", "", "", "", c.oppStatus));
    EXPECT_EQ(o.Status, c.status) << c.oppStatus;
    EXPECT_EQ(o.Historical, c.historical) << c.oppStatus;
  }
}

TEST_F(GrantsGovTest, ExternalIDOfARecord) {
  struct Case {
    const char* name;
    std::string id;
    std::vector<SourceRef> refs;
    const char* want;
  };
  // References are looked at before the record's own id, and those of other sources such as "NSF
  // Direct" are passed over. A Grants.gov reference with a blank id doesn't end the lookup: the
  // number is then taken from after the gg- prefix. If neither gives one, the result is empty.
  const Case cases[] = {
      {"id prefix only", "gg-123456", {}, "123456"},
      {"prefix in capitals, blanks", " GG- 42 ", {}, "42"},
      {"XML extract reference wins over the id",
       "nsf-abc",
       {{.Source = "NSF Direct", .ExternalID = "NSF 24-1"},
        {.Source = "Grants.gov XML extract", .ExternalID = " 98765 "}},
       "98765"},
      {"reference without an id is skipped",
       "gg-7",
       {{.Source = "Grants.gov", .ExternalID = "  "}},
       "7"},
      {"nothing", "direct-abc", {{.Source = "NSF Direct", .ExternalID = "NSF 24-1"}}, ""},
  };
  for (const Case& c : cases) {
    Opportunity o;
    o.ID = c.id;
    o.SourceRefs = c.refs;
    EXPECT_EQ(grantsGovExternalID(o), c.want) << c.name;
  }
}

// ---- hit lists

TEST_F(GrantsGovTest, AgencyTests) {
  struct Case {
    const char* code;
    const char* name;
    bool nsf;
    bool nih;
  };
  // The code must be NSF itself or NSF followed by a dash or underscore, so NSFX doesn't count.
  // For NIH the code begins with HHS-NIH, in any case; HHS alone is too broad. The agency's name
  // is enough when the code says nothing, or even names another part, as with HHS-CDC.
  const Case cases[] = {
      {" nsf ", "", true, false},
      {"NSF-EHR", "", true, false},
      {"NSF_CISE", "", true, false},
      {"NSFX", "", false, false},
      {"", "U.S. National Science Foundation", true, false},
      {"HHS-NIH11", "", false, true},
      {"hhs-nih22", "", false, true},
      {"HHS-CDC", "National Institutes of Health", false, true},
      {"HHS", "Department of Health", false, false},
  };
  for (const Case& c : cases) {
    GgHit h = hit("1", "", c.code, c.name);
    EXPECT_EQ(isNSFGrantHit(h), c.nsf) << c.code << "/" << c.name;
    EXPECT_EQ(isNIHGrantHit(h), c.nih) << c.code << "/" << c.name;
  }
}

// Ids are compared after trimming, so " 123" and "123" are one listing, and hits with a blank id
// are dropped. A later hit replaces an earlier one both within a list and across lists. Ids 8 and
// 9 then share a close date and are ordered by id.
TEST_F(GrantsGovTest, UniqueHitsKeepTheLaterHitAndSortByCloseDateThenID) {
  std::vector<GgHit> first = {hit(" 123", "05/01/2026"), hit("9", "01/01/2027"), hit("", "a"),
                              hit("123", "06/01/2026")};
  std::vector<GgHit> second = {hit("9", "04/01/2026"), hit("8", "04/01/2026"), hit("  ", "")};
  std::vector<GgHit> got = uniqueGrantsGovHits({first, second});
  EXPECT_EQ(ids(got), (std::vector<std::string>{"8", "9", "123"}));
  EXPECT_EQ(got[1].CloseDate, "04/01/2026");  // the second list's "9"
  EXPECT_EQ(got[2].CloseDate, "06/01/2026");  // the later "123" of the first list
}

// Here the earlier list wins, the reverse of uniqueGrantsGovHits: listing 20 keeps the close date
// "all". The result is ordered by id as text, which puts "5" after "30". The DOD hit and the one
// with a blank id are dropped.
TEST_F(GrantsGovTest, AgencySubsetsPreferTheAllPostedHit) {
  std::vector<GgHit> allPosted = {hit("30", "", "NSF"), hit("10", "", "HHS-NIH11"),
                                  hit("20", "all", "NSF"), hit(" ", "", "NSF")};
  std::vector<GgHit> filtered = {hit("20", "filtered", "NSF"), hit("5", "", "NSF"),
                                 hit("7", "", "DOD")};
  std::vector<GgHit> nsf = grantsGovNSFHits(allPosted, filtered);
  EXPECT_EQ(ids(nsf), (std::vector<std::string>{"20", "30", "5"}));
  EXPECT_EQ(nsf[0].CloseDate, "all");
  EXPECT_EQ(ids(grantsGovNIHHits(allPosted, filtered)), (std::vector<std::string>{"10"}));
}

// Forty hits are few enough to set off a second search that also asks for forecasts. Of its 60
// hits, w0 is only forecasted, w5 has no id and w3 repeats the id before it, so 57 are left. As
// that is more than 40, the wider list is used. " Posted " and an empty status both pass as
// posted.
TEST_F(GrantsGovTest, PostedInventoryWidensAShortListAndKeepsPostedOnly) {
  std::vector<GgHit> posted = numberedHits("p", 40);
  std::vector<GgHit> wider = numberedHits("w", 60);
  wider[0].OppStatus = "forecasted";
  wider[1].OppStatus = " Posted ";
  wider[2].ID = " w3";  // the same trimmed id as wider[3]: the first is kept
  wider[2].CloseDate = "first";
  wider[5].ID = "";
  server.onSequence("POST", kSearchPath, {onePage(posted), onePage(wider)});
  GgHits r = grantsGovPostedInventory(fetcher);
  ASSERT_TRUE(r.ok()) << r.error->text();
  EXPECT_EQ(r.hits.size(), 57u);
  const std::vector<std::string> bodies = searchBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NE(bodies[0].find(R"("oppStatuses":"posted")"), std::string::npos);
  EXPECT_NE(bodies[1].find(R"("oppStatuses":"forecasted|posted")"), std::string::npos);
  EXPECT_EQ(r.hits.back().ID, " w3");  // sorted by closeDate: "first" after the empty ones
  EXPECT_EQ(r.hits.front().ID, "w1");
}

TEST_F(GrantsGovTest, PostedInventoryOutcomes) {
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    size_t hits;
    const char* error;
  };
  // The second search can only improve the result: when it fails or finds less, the first list
  // stands and no error is reported. A failure of the first search is returned as it is. Finding
  // nothing is an error of its own, and here the forecasted hit doesn't count as posted.
  const Case cases[] = {
      {"shorter second list ignored",
       {onePage(numberedHits("p", 5)), onePage(numberedHits("w", 2))},
       5,
       ""},
      {"failed second search ignored",
       {onePage(numberedHits("p", 5)), FakeReply::text("gone", 404)},
       5,
       ""},
      {"first search fails", {FakeReply::text("gone", 404)}, 0, "HTTP 404"},
      {"nothing posted",
       {onePage({}), onePage({hit("f", "", "", "", "forecasted")})},
       0,
       "Grants.gov returned no posted opportunities"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.onSequence("POST", kSearchPath, c.replies);
    GgHits r = grantsGovPostedInventory(fetcher);
    EXPECT_EQ(r.hits.size(), c.hits);
    EXPECT_EQ(r.error ? r.error->text() : "", c.error);
  }
}

TEST_F(GrantsGovTest, ClosedAndNSFArchivedInventories) {
  // One reply serves both inventories. The closed one keeps listing 2 in its later form, with
  // close date "c"; the archived one asks for NSF and still filters the reply itself, so listing 1
  // alone remains.
  server.on("POST", kSearchPath,
            onePage({hit("2", "b"), hit("1", "a", "NSF"), hit("2", "c", "", "", "closed")}));
  GgHits closed = grantsGovClosedInventory(fetcher);
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(ids(closed.hits), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(closed.hits[1].CloseDate, "c");
  EXPECT_NE(searchBodies().back().find(R"("agencies":"","oppStatuses":"closed")"),
            std::string::npos);

  GgHits archived = grantsGovNSFArchivedInventory(fetcher);
  ASSERT_TRUE(archived.ok());
  EXPECT_EQ(ids(archived.hits), (std::vector<std::string>{"1"}));
  EXPECT_NE(searchBodies().back().find(R"("agencies":"NSF","oppStatuses":"archived")"),
            std::string::npos);

  // A DOE listing is filtered out and leaves nothing, which the archived inventory accepts. The
  // closed inventory treats an empty result as an error.
  server.on("POST", kSearchPath, onePage({hit("3", "", "DOE")}));
  EXPECT_TRUE(grantsGovNSFArchivedInventory(fetcher).ok()) << "empty is no error";
  server.on("POST", kSearchPath, onePage({}));
  EXPECT_EQ(grantsGovClosedInventory(fetcher).error->text(),
            "Grants.gov returned no closed opportunities");
  server.on("POST", kSearchPath, FakeReply::text("gone", 404));
  EXPECT_EQ(grantsGovNSFArchivedInventory(fetcher).error->text(), "HTTP 404");
}

TEST_F(GrantsGovTest, HistoricalSearchOutcomes) {
  const FakeReply gone = FakeReply::text("gone", 404);
  struct Case {
    const char* name;
    const char* agency;
    std::vector<FakeReply> replies;  // the closed search's, then the archived search's
    std::vector<std::string> ids;
    const char* error;
  };
  // A failure is reported only when no hits are left to return: archived NSF hits hide the failed
  // closed search. When the result is empty, each failed search is named, and two failures are
  // joined with a semicolon. Hits removed by the agency filter are not a failure. Listing 2, found
  // by both searches, appears once.
  const Case cases[] = {
      {"closed fails, archived has NSF hits",
       " nsf ",
       {gone, onePage({hit("4", "", "NSF"), hit("5", "", "DOE")})},
       {"4"},
       ""},
      {"both fail", "", {gone, gone}, {}, "closed search: HTTP 404; archived search: HTTP 404"},
      {"only closed fails", "", {gone, onePage({})}, {}, "closed search: HTTP 404"},
      {"only archived fails", "", {onePage({}), gone}, {}, "archived search: HTTP 404"},
      {"nothing, no failure", "", {onePage({}), onePage({})}, {}, ""},
      {"filtered to nothing", "NSF", {onePage({hit("5", "", "DOE")}), onePage({})}, {}, ""},
      {"both merged",
       "",
       {onePage({hit("1"), hit("2")}), onePage({hit("2"), hit("3")})},
       {"1", "2", "3"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.onSequence("POST", kSearchPath, c.replies);
    server.clearRequests();
    GgHits r = grantsGovHistoricalSearch(fetcher, c.agency, "  ocean  ", 0);
    EXPECT_EQ(ids(r.hits), c.ids);
    EXPECT_EQ(r.error ? r.error->text() : "", c.error);
    const std::vector<std::string> bodies = searchBodies();
    // The archived search is sent even when the closed one has failed, so there are two bodies in
    // every case.
    ASSERT_EQ(bodies.size(), 2u);
    // The blanks around the keyword are gone before it is sent.
    EXPECT_NE(bodies[0].find(R"("keyword":"ocean")"), std::string::npos);
    EXPECT_NE(bodies[0].find(R"("oppStatuses":"closed")"), std::string::npos);
    EXPECT_NE(bodies[1].find(R"("oppStatuses":"archived")"), std::string::npos);
  }
}

TEST_F(GrantsGovTest, HistoricalSearchLimitsEachSearch) {
  struct Case {
    long long limit;
    size_t pagesPerSearch;
    size_t hits;
  };
  // The limit holds for each of the two searches, not for their sum. Zero or a negative limit
  // means 400 hits, or four pages, per search. 150 needs two pages and is cut to 150, giving 300
  // together, and 5000 is held down to 1000, or ten pages.
  const Case cases[] = {{0, 4, 800}, {-3, 4, 800}, {150, 2, 300}, {5000, 10, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::vector<FakeReply> pages;
    for (const char* search : {"c", "a"}) {
      for (size_t p = 0; p < c.pagesPerSearch; ++p) {
        // The prefix holds the search and the page, as in "c0-" and "a3-", so no ids coincide and
        // merging removes nothing. The total of 100000 is out of reach, which leaves the limit as
        // the thing that ends a search.
        pages.push_back(searchPage(numberedHits(fmt::format("{}{}-", search, p), 100), 100000));
      }
    }
    server.onSequence("POST", kSearchPath, pages);
    server.clearRequests();
    GgHits r = grantsGovHistoricalSearch(fetcher, "", "", c.limit);
    EXPECT_EQ(r.hits.size(), c.hits);
    EXPECT_EQ(server.count("POST", kSearchPath), 2 * c.pagesPerSearch);
  }
}

}  // namespace
}  // namespace orvanta
