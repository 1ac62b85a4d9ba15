// A Grants.gov enumeration is whole only when it saw every listing its
// hitCount promised. One that stops short (an empty page, a page repeating an
// earlier one, a short page before the end) says so with its counts, keeps
// every prior listing it did not see current with the user's marks, and
// leaves the row to a retry; one that saw everything lets a listing it no
// longer holds go to history, as does a listing the closed inventory names.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "canned_refresh.hpp"
#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using fake::FakeReply;
using fake::FakeServer;
using refresh_test::findRecord;
using refresh_test::findRow;
using refresh_test::RefreshWorld;

constexpr std::int64_t kPromised = 130;

// The members of a search request that choose the page.
struct PostedSearchAsked {
  std::int64_t StartRecordNum = 0;
  std::string Agencies{};
  std::string OppStatuses{};
};

constexpr auto jsonFields(json::Tag<PostedSearchAsked>) {
  using R = PostedSearchAsked;
  return std::tuple{json::field("startRecordNum", &R::StartRecordNum),
                    json::field("agencies", &R::Agencies),
                    json::field("oppStatuses", &R::OppStatuses)};
}

GgHit listing(int id, std::string status = "posted") {
  return GgHit{.ID = std::to_string(id),
               .Number = fmt::format("DE-FOA-{:07}", id),
               .Title = fmt::format("Energy listing {} on topic {}", id, id * 7),
               .AgencyCode = "DOE",
               .AgencyName = "Department of Energy",
               .OpenDate = "01/05/2026",
               .CloseDate = status == "closed" ? "02/01/2026" : "09/01/2026",
               .OppStatus = std::move(status)};
}

// The 130 posted listings the service promises, a listing that has since
// closed, and one that no inventory holds any more.
std::vector<GgHit> postedListings() {
  std::vector<GgHit> hits;
  for (int i = 0; i < kPromised; ++i) hits.push_back(listing(400000 + i));
  return hits;
}
constexpr int kClosedID = 400200;
constexpr int kGoneID = 400300;

FakeReply searchReply(std::span<const GgHit> hits, std::int64_t hitCount) {
  std::string items;
  for (const GgHit& h : hits) items += (items.empty() ? "" : ",") + json::encodeJSON(h);
  return FakeReply::json(
      fmt::format(R"({{"errorcode":0,"msg":"Webservice Succeeds","data":{{"hitCount":{},)"
                  R"("startRecord":0,"oppHits":[{}]}}}})",
                  hitCount, items));
}

std::span<const GgHit> slice(const std::vector<GgHit>& hits, std::int64_t start) {
  const auto from = std::min<std::size_t>(static_cast<std::size_t>(start), hits.size());
  return std::span(hits).subspan(from, std::min<std::size_t>(100, hits.size() - from));
}

// How the posted search pages: the hits it answers at a start record.
using PostedPages = std::function<std::span<const GgHit>(std::int64_t start)>;
// What the posted search answers at a start record, on the nth request.
using PostedReplies = std::function<FakeReply(std::int64_t start, int request)>;

struct EnumerationCase {
  const char* name;
  PostedPages pages;
  const char* counts;  // what the row says it saw; empty when it saw everything
};

// Prior records as the last refresh stored them, each starred and tagged.
std::vector<Opportunity> priorListings() {
  std::vector<GgHit> hits = postedListings();
  hits.push_back(listing(kClosedID));
  hits.push_back(listing(kGoneID));
  std::vector<Opportunity> records;
  for (const GgHit& h : hits) {
    Opportunity o = ggHitToOpportunity(h);
    o.Priority = true;
    o.Tags = List<std::string>{{"energy"}};
    o.CountdownPinned = true;
    records.push_back(std::move(o));
  }
  return records;
}

class GrantsEnumeration : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12));
    setServiceOriginForTesting(Service::GrantsApi, api.origin());
    setGrantsGovWaitForTesting([](const Context& ctx, auto) { return !ctx.cancelled(); });
    world = std::make_unique<RefreshWorld>();
  }
  void TearDown() override {
    setGrantsGovWaitForTesting(nullptr);
    world.reset();
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  // The service: posted listings paged as the case says, the one closed
  // listing, and nothing else.
  // The posted search is bounded here too, so that a search that never ends
  // fails the test rather than hanging it.
  void serve(PostedReplies replies) {
    const std::vector<GgHit> closed{listing(kClosedID, "closed")};
    auto posted = std::make_shared<std::atomic<int>>(0);
    api.setHandler(
        [replies, closed, posted](const fake::RecordedRequest& r) -> std::optional<FakeReply> {
          auto asked = json::decodeJSON<PostedSearchAsked>(r.body);
          if (r.path != "/v1/api/search2" || !asked) return std::nullopt;
          if (asked->OppStatuses == "closed") return searchReply(closed, 1);
          if (asked->OppStatuses != "posted" || !asked->Agencies.empty()) return searchReply({}, 0);
          const int n = ++*posted;
          if (n > 100) return FakeReply::text("the test's bound on requests", 404);
          return replies(asked->StartRecordNum, n);
        });
  }

  State refreshWith(PostedPages pages) {
    return refreshWith(
        [pages](std::int64_t start, int) { return searchReply(pages(start), kPromised); });
  }

  State refreshWith(PostedReplies replies, bool prior = true) {
    serve(std::move(replies));
    if (prior) world->setOpportunities(priorListings());
    RefreshCollectors collectors = refresh_test::cannedCollectors();
    const RefreshCollectors& live = liveRefreshCollectors();
    collectors.postedInventory = live.postedInventory;
    collectors.closedInventory = live.closedInventory;
    collectors.nsfArchivedInventory = live.nsfArchivedInventory;
    collectors.postedSearch = live.postedSearch;
    world->refresh(collectors);
    return world->state();
  }

  FakeServer api;
  std::unique_ptr<RefreshWorld> world;
};

TEST_F(GrantsEnumeration, AShortEnumerationKeepsWhatItDidNotSee) {
  const std::vector<GgHit> all = postedListings();
  const std::vector<GgHit> first120(all.begin(), all.begin() + 120);
  const EnumerationCase cases[] = {
      {"pages 2 and 3 come back empty",
       [&](std::int64_t start) { return start == 0 ? slice(all, 0) : std::span<const GgHit>(); },
       "enumerated 100 of 130 promised"},
      {"page 2 repeats page 1", [&](std::int64_t) { return slice(all, 0); },
       "enumerated 100 of 130 promised"},
      {"a short last page", [&](std::int64_t start) { return slice(first120, start); },
       "enumerated 120 of 130 promised"},
      {"everything delivered", [&](std::int64_t start) { return slice(all, start); }, ""},
  };
  for (const EnumerationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const State s = refreshWith(c.pages);
    const bool whole = std::string_view(c.counts).empty();
    const SourceHealth& row = *findRow(s, "grantsgov");
    EXPECT_EQ(row.Status, whole ? "OK" : "WARNING") << row.Message;
    EXPECT_EQ(row.Message.contains(c.counts), true) << row.Message;
    EXPECT_EQ(row.NeedsRetry, !whole);
    EXPECT_EQ(s.OpportunityRefreshStatus, whole ? "COMPLETE" : "PARTIAL")
        << fmt::format("{}", fmt::join(s.OpportunityRefreshFailedSources, ", "));

    int current = 0;
    for (const GgHit& h : all) {
      const Opportunity* o = findRecord(s, "gg-" + h.ID);
      ASSERT_NE(o, nullptr) << h.ID;
      current += !o->Historical && o->Priority && o->Tags.size() == 1;
    }
    EXPECT_EQ(current, kPromised) << "every promised listing stays current with its marks";
    const Opportunity* gone = findRecord(s, "gg-" + std::to_string(kGoneID));
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->Historical, whole) << "a listing missing from a whole inventory is history";
    EXPECT_TRUE(gone->Priority);
    const Opportunity* closed = findRecord(s, "gg-" + std::to_string(kClosedID));
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->Historical) << "the closed inventory names it";
    EXPECT_TRUE(closed->Priority);
  }
}

// Every prior listing the posted search did not confirm stays current with its
// star, tag and pinned countdown; the row is never OK, the refresh never
// complete, and the source is left to the retry. Once the service answers
// whole, the retry's pass brings back exactly its listings, marks kept, no
// duplicates, and the listing it no longer holds goes to history.
TEST_F(GrantsEnumeration, EveryReplyKindOfThePostedSearch) {
  const std::vector<GgHit> all = postedListings();
  const auto page = [&](std::int64_t start, long long total) {
    FakeReply r = searchReply(slice(all, start), std::max<long long>(total, 0));
    if (total < 0) r.body.erase(r.body.find(R"("hitCount":0,)"), 13);
    return r;
  };
  const auto firstThen = [&](FakeReply later) {
    return [&, later](std::int64_t start, int) { return start == 0 ? page(0, kPromised) : later; };
  };
  // One reply of each way the refresh reads a search: a failed search (every
  // kind the search rejects takes this way), one that stopped short of its
  // total, and one whose items came under no total. The search's own test
  // goes through every kind.
  struct Case {
    const char* name;
    PostedReplies replies;
    const char* says;  // in the row's message
    bool retried;      // then answered whole, as the retry's pass finds it
  };
  const Case cases[] = {
      {"{}", [](auto, int) { return FakeReply::json("{}"); }, "answered without data", true},
      {"500 on the second page", firstThen(FakeReply::json("down", 500)), "HTTP 500", false},
      {"a repeated page under a very large total", [&](auto, int) { return page(0, 1'000'000); },
       "enumerated 100 of 1000000 promised", false},
      {"total 0 while items come", [&](auto start, int) { return page(start, 0); },
       "enumerated 130 with no total promised", true},
  };
  const auto expectMarked = [&](const State& s, bool goneIsHistory) {
    int current = 0;
    for (const GgHit& h : all) {
      const Opportunity* o = findRecord(s, "gg-" + h.ID);
      ASSERT_NE(o, nullptr) << h.ID;
      current += !o->Historical && o->Priority && o->Tags.size() == 1 && o->CountdownPinned;
    }
    EXPECT_EQ(current, kPromised) << "every promised listing stays current with its marks";
    const Opportunity* gone = findRecord(s, "gg-" + std::to_string(kGoneID));
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->Historical, goneIsHistory);
    EXPECT_TRUE(gone->Priority && gone->CountdownPinned);
    std::set<std::string> ids;
    for (const Opportunity& o : s.Opportunities) EXPECT_TRUE(ids.insert(o.ID).second) << o.ID;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world = std::make_unique<RefreshWorld>();
    const State s = refreshWith(c.replies);
    const SourceHealth& row = *findRow(s, "grantsgov");
    EXPECT_NE(row.Status, "OK") << row.Message;
    EXPECT_TRUE(row.Message.contains(c.says)) << row.Message;
    EXPECT_TRUE(row.NeedsRetry);
    EXPECT_EQ(s.OpportunityRefreshStatus, "PARTIAL");
    EXPECT_NE(std::ranges::find(s.OpportunityRefreshFailedSources, "grantsgov"),
              s.OpportunityRefreshFailedSources.end());
    expectMarked(s, false);
    if (!c.retried) continue;

    // The retry of a failed Grants.gov row reruns the pass.
    const State after =
        refreshWith([&](std::int64_t start, int) { return page(start, kPromised); }, false);
    const SourceHealth& healed = *findRow(after, "grantsgov");
    EXPECT_EQ(healed.Status, "OK") << healed.Message;
    EXPECT_EQ(after.OpportunityRefreshStatus, "COMPLETE");
    expectMarked(after, true);
  }
}

}  // namespace
}  // namespace orvanta
