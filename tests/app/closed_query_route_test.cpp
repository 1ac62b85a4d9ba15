/*
 * Checks the closed-grant query route inside one process: requests go through the registered
 * routes, the searches reach a fake server, and the tests look at the reply and at the app's
 * stored opportunities. The fixture gives each test a temporary data folder, a fixed clock and a
 * switchable connectivity probe. The clock and the service origin are set through free functions,
 * outside the fixture's members, so TearDown has to put them back.
 */
#include "app/closed_query_route.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/load_app.hpp"
#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/connectivity.hpp"
#include "core/dates.hpp"
#include "core/router.hpp"
#include "core/services.hpp"
#include "core/state.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/route_call.hpp"

namespace orvanta {
namespace {

using fake::FakeReply;

constexpr const char* kSearchPath = "/v1/api/search2";

// One closed NSF listing, as a Grants.gov search page.
constexpr const char* kOneClosedListing =
    R"({"errorcode":0,"msg":"Webservice Succeeds","data":{"hitCount":1,"startRecord":0,)"
    R"("oppHits":[{"id":"351000","number":"PD-23-42","title":"Quantum Networks",)"
    R"("agencyCode":"NSF","agencyName":"National Science Foundation","openDate":"02/01/2023",)"
    R"("closeDate":"11/30/2023","oppStatus":"closed","docType":"synopsis"}]}})";

// The route as the program's route table serves it, against a fake Grants.gov.
class QueryClosedRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(*parseRFC3339("2026-03-07T08:00:00-06:00"));
    app = loadAppFrom({dir.str(), "", ""});
    // The probe reads the online member at each call, so a test can go offline after SetUp by
    // changing it.
    app->internetProbe = [this](const Context&) {
      return ProbeVerdict{online, online ? "" : "cable out"};
    };
    setServiceOriginForTesting(Service::GrantsApi, grants.origin());
    registerRoutes(*app, router, [] {});
  }
  void TearDown() override {
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  Reply send(std::string method, std::string body) {
    return test_support::callRoute(router, std::move(method), "/api/query-closed", std::move(body));
  }

  // Members are destroyed from the last to the first, so the router goes before the app, and the
  // app before the fake server and the folder.
  test_support::TempDir dir;
  fake::FakeServer grants;
  std::unique_ptr<App> app;
  Router router;
  bool online = true;
};

TEST_F(QueryClosedRoute, AnswersTheMergeResult) {
  grants.on("POST", kSearchPath, FakeReply::json(kOneClosedListing));
  // A limit of 0 or less asks for the usual number of hits instead of failing.
  Reply reply = send("POST", R"({"keyword":" quantum ","sponsor":"National Science Foundation",)"
                             R"("limit":-3})");
  EXPECT_EQ(reply.status, 200);
  // The reply gives the cleaned values: the blanks around the keyword are gone and the sponsor's
  // full name has become the agency code.
  EXPECT_EQ(reply.body,
            R"({"ok":true,"returned":1,"added":1,"updated":0,"keyword":"quantum","agency":"NSF"})"
            "\n");
  ASSERT_EQ(app->state.Opportunities.size(), 1u);
  EXPECT_EQ(app->state.Opportunities[0].ID, "gg-351000");
}

// A 500 means nothing changed: the merge is undone, whether it added a record
// or updated a stored one.
TEST_F(QueryClosedRoute, AFailedSaveAnswers500AndUndoesTheMerge) {
  grants.on("POST", kSearchPath, FakeReply::json(kOneClosedListing));
  // The data folder's place is taken by a file: nothing can be written there.
  const std::string blocked = (dir.path() / "blocked").string();
  test_support::writeFile(blocked, "a file, not a folder");
  app->dataDir = blocked;
  app->statePath = blocked + "/state.json";
  // Shares its number and title with the listing but not its ID or status, so the merge takes it
  // for the same grant, and an incomplete undo would show in the comparison below.
  Opportunity stored;
  stored.ID = "nsf-quantum";
  stored.Number = "PD-23-42";
  stored.Title = "Quantum Networks";
  stored.Status = "Open";
  stored.Priority = true;

  for (const List<Opportunity>& before :
       {List<Opportunity>::emptyValue(), List<Opportunity>{{stored}}}) {
    app->state.Opportunities = before;
    Reply reply = send("POST", R"({"keyword":"quantum"})");
    EXPECT_EQ(reply.status, 500);
    EXPECT_TRUE(reply.body.starts_with("save state: ")) << reply.body;
    EXPECT_TRUE(reply.body.ends_with("\n"));
    EXPECT_EQ(app->state.Opportunities, before);
  }
}

TEST_F(QueryClosedRoute, RefusesOrReportsFailures) {
  // The search itself fails here, so a case gets 502 only when its request passed the checks
  // before the search; the others must stop earlier with their own status.
  grants.on("POST", kSearchPath, FakeReply::json(R"({"errorcode":7})", 400));
  struct Case {
    const char* name;
    const char* method;
    // An owned string, since the over-long keyword is put together at run time: 2,001 characters,
    // one over the limit.
    std::string body;
    bool online;
    int status;
    std::string text;
  } cases[] = {
      {"other method", "GET", "", true, 405, "POST required\n"},
      {"offline", "POST", R"({"keyword":"x"})", false, 503, std::string(kOfflineReplyText)},
      {"not JSON", "POST", "keyword=x", true, 400, "invalid request\n"},
      {"empty body", "POST", "", true, 400, "invalid request\n"},
      {"limit as text", "POST", R"({"limit":"60"})", true, 400, "invalid request\n"},
      {"over-long keyword", "POST", R"({"keyword":")" + std::string(2001, 'k') + R"("})", true, 400,
       "keyword is too long (2,000 character maximum)\n"},
      {"failed search", "POST", R"({"keyword":"x","limit":5})", true, 502,
       "closed search: HTTP 400; archived search: HTTP 400\n"},
  };
  for (const Case& c : cases) {
    online = c.online;
    Reply reply = send(c.method, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.body, c.text) << c.name;
  }
  // The cases share one app, so a single check at the end covers them all.
  EXPECT_TRUE(app->state.Opportunities.empty());
}

}  // namespace
}  // namespace orvanta
