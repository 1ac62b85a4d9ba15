/*
 * Runs the search for past NSF awards against a local fake server. An idea is turned into five
 * keyword routes, which are requested concurrently and merged into one list of projects with a
 * status and a warning. The fixture redirects the service, removes the retry waits and restores
 * the settings after each test. Each test supplies a handler that answers by keyword, which lets
 * single routes succeed, fail, stall or be cancelled.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/services.hpp"
#include "funding/json_retry.hpp"
#include "ideamatch/program_memory.hpp"
#include "support/fake_nsf_awards.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using fake::FakeNSFAwards;
using fake::FakeReply;
using fake::NSFAward;
using namespace std::chrono_literals;

// Two phrases and four or more terms: five routes.
const std::string kIdea =
    "Federated anomaly detection for industrial control networks. Federated anomaly detection "
    "protects utilities; industrial control networks need resilient monitoring of substations "
    "and pipelines.";

// The default abstract is not blank because awards with a blank one are dropped; a test passes " "
// to get that case.
NSFAward award(std::string id, std::string abstract = "An abstract about anomaly detection.") {
  return {{"id", std::move(id)},
          {"title", "Award title"},
          {"fundProgramName", "Secure and Trustworthy Cyberspace"},
          {"abstractText", std::move(abstract)}};
}

class NSFAwardMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setServiceOriginForTesting(Service::NsfAwardsApi, server.origin());
    // Returning true at once lets retries go ahead without their pause, so the failing replies
    // below do not slow the test.
    setJSONRetryWaitForTesting([](const Context&, std::chrono::nanoseconds) { return true; });
    routes = ideaMatchNSFMemoryQueries(kIdea);
    // The handlers index into routes and the warnings count out of five, so stop here if the idea
    // no longer yields that many.
    ASSERT_EQ(routes.size(), 5u);
  }
  // These settings live outside the fixture and would carry over into later tests. The zero does
  // not act as an instant timeout: the last test runs with it and still gets its award.
  void TearDown() override {
    setJSONRetryWaitForTesting(nullptr);
    setIdeaMatchNSFMemoryBudgetForTesting(0ms);
    resetServiceSettingsForTesting();
  }
  // Answers every route by its keyword.
  void answer(std::function<FakeReply(const std::string& keyword)> reply) {
    // The handler keeps its own copy of reply, since the server calls it after answer has
    // returned. Requests for other paths are left unhandled.
    server.setHandler([reply](const fake::RecordedRequest& r) -> std::optional<FakeReply> {
      if (r.path != FakeNSFAwards::kPath) return std::nullopt;
      return reply(r.param("keyword"));
    });
  }
  static FakeReply ok(const std::vector<NSFAward>& awards) {
    return FakeReply::json(FakeNSFAwards::replyBody(awards, -1));
  }

  fake::FakeServer server;
  std::vector<std::string> routes;
};

TEST_F(NSFAwardMemoryTest, MergesRoutesByAwardIdAndDropsAwardsWithoutAbstract) {
  // Five awards come back, two survive: 2200001 arrives on two routes and is kept once, 2200009
  // has a blank abstract, and one has no ID. The remaining routes return empty lists, which count
  // as successes, so no warning is expected.
  answer([&](const std::string& keyword) {
    if (keyword == routes[0]) return ok({award("2200002"), award("2200001"), award("2200009", " ")});
    if (keyword == routes[1]) return ok({award("2200001"), award("", "no id")});
    return ok({});
  });
  ideaMatchAwardMemoryFetchResult got = fetchIdeaMatchNSFAwardMemory(Context::background(), kIdea);
  EXPECT_EQ(got.Queries, routes);
  ASSERT_EQ(got.Projects.size(), 2u);
  EXPECT_EQ(got.Searched, 2);
  // 2200001 comes first although its route listed it second: the merged list is ordered by award
  // number, so it does not depend on which reply arrives first.
  const FundedProject& p = got.Projects[0];
  EXPECT_EQ(p.ID, "nsf-memory-2200001");
  EXPECT_EQ(p.AwardNumber, "2200001");
  EXPECT_EQ(p.SourceExternalID, "2200001");
  EXPECT_EQ(p.Sponsor, "National Science Foundation");
  EXPECT_EQ(p.Agency, "NSF");
  EXPECT_EQ(p.Status, "Awarded");
  EXPECT_EQ(p.Source, "NSF Award Search");
  EXPECT_EQ(p.Program, "Secure and Trustworthy Cyberspace");
  EXPECT_NE(p.SourceURL.find("/awardsearch/showAward?AWD_ID=2200001"), std::string::npos);
  EXPECT_EQ(got.Projects[1].AwardNumber, "2200002");
  EXPECT_EQ(got.Status,
            "NSF Program Memory searched 2 award record(s) using 5 extracted research query "
            "route(s).");
  EXPECT_EQ(got.Warning, "");

  // Every route went out at once with the documented keys, decoded as sent.
  std::set<std::string> sent;
  // Keywords are collected in a set because concurrent requests can arrive in any order.
  for (const fake::RecordedRequest& r : server.requests()) {
    EXPECT_EQ(r.param("printFields"),
              "id,title,fundProgramName,abstractText,startDate,expDate,awardeeName");
    EXPECT_EQ(r.param("rpp"), "25");
    EXPECT_EQ(r.param("offset"), "1");
    sent.insert(r.param("keyword"));
  }
  EXPECT_EQ(sent, std::set<std::string>(routes.begin(), routes.end()));
  EXPECT_NE(routes[0].find('"'), std::string::npos);
  EXPECT_NE(routes[2].find(" AND "), std::string::npos);
}

TEST_F(NSFAwardMemoryTest, FailedRoutesAreCountedAndOthersStillUsed) {
  // The last three routes fail in different ways: an HTTP error, a body that is not JSON, and
  // valid JSON that carries an error notification. All of them must count as failures without
  // discarding the two awards found.
  server.setHandler([&, base = routes](const fake::RecordedRequest& r) -> std::optional<FakeReply> {
    const std::string k = r.param("keyword");
    if (k == base[0]) return ok({award("2200001")});
    if (k == base[1]) return ok({award("2200002")});
    if (k == base[2]) return FakeReply::json("{}", 500);
    if (k == base[3]) return FakeReply::json("not json");
    return FakeReply::json(FakeNSFAwards::replyBody(
        {}, -1, R"([{"notificationType":"ERROR","notificationCode":"1","notificationMessage":"bad"}])"));
  });
  ideaMatchAwardMemoryFetchResult got = fetchIdeaMatchNSFAwardMemory(Context::background(), kIdea);
  EXPECT_EQ(got.Searched, 2);
  EXPECT_EQ(got.Warning,
            "3 of 5 NSF award-memory query route(s) failed; local exhaustive analysis and any "
            "available historical evidence were still used.");
}

// The budget is long enough for a reply from this machine however busy it
// is, and the slow replies far longer than the budget and the test's bound.
TEST_F(NSFAwardMemoryTest, SlowRoutesFailAtTheBudget) {
  setIdeaMatchNSFMemoryBudgetForTesting(2s);
  answer([&](const std::string& keyword) {
    FakeReply r = ok({award(keyword == routes[0] ? "2200001" : "2200002")});
    // One route replies at once and four are held for 60 seconds. Waiting for even one of them
    // would break the 30 second bound, so finishing in time shows that the budget cut them off.
    if (keyword != routes[0]) r.delay = 60s;
    return r;
  });
  const auto start = std::chrono::steady_clock::now();
  ideaMatchAwardMemoryFetchResult got = fetchIdeaMatchNSFAwardMemory(Context::background(), kIdea);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_EQ(got.Searched, 1);
  EXPECT_EQ(got.Warning.substr(0, 6), "4 of 5");
}

// Neither the replies nor the budget end the run within the test's bound:
// only the cancellation can.
TEST_F(NSFAwardMemoryTest, CancellingTheMatchFailsOpenRoutes) {
  setIdeaMatchNSFMemoryBudgetForTesting(300s);
  answer([&](const std::string&) {
    FakeReply r = ok({award("2200001")});
    r.delay = 300s;
    return r;
  });
  std::stop_source stop;
  std::jthread canceller([&] {
    // Waiting for all five requests makes the stop hit calls already in progress, not a search
    // that has yet to send anything. The 30 second limit keeps the thread from hanging if fewer
    // arrive.
    server.waitForRequests(5, 30s);
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  ideaMatchAwardMemoryFetchResult got =
      fetchIdeaMatchNSFAwardMemory(Context(stop.get_token()), kIdea);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  EXPECT_EQ(got.Searched, 0);
  EXPECT_EQ(got.Warning.substr(0, 6), "5 of 5");
}

// An idea without distinctive terms ends before any request, with its own status text instead of a
// count of zero awards.
TEST_F(NSFAwardMemoryTest, NoRouteSendsNothing) {
  ideaMatchAwardMemoryFetchResult got =
      fetchIdeaMatchNSFAwardMemory(Context::background(), "The cat.");
  EXPECT_EQ(got.Status, "No distinctive NSF award-memory query could be extracted.");
  EXPECT_TRUE(got.Queries.empty());
  EXPECT_EQ(got.Searched, 0);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NSFAwardMemoryTest, TheSeamDefaultsToTheLiveSearch) {
  answer([&](const std::string&) { return ok({award("2200001")}); });
  // The seam is called without being replaced first, so reaching the fake server shows its
  // default. All five routes return the same award, which merges to one.
  EXPECT_EQ(ideaMatchFetchNSFAwardMemory(Context::background(), kIdea).Searched, 1);
}

}  // namespace
}  // namespace orvanta
