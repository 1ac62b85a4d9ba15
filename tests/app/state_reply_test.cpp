// The state reply of a running server shows the enabled-people view.

#include "app/state_reply.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <thread>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/http_server.hpp"
#include "core/runtime_files.hpp"
#include "json/decode.hpp"

namespace orvanta {
namespace {

State stateWithADisabledPerson() {
  State s;
  s.Institutions = {{.ID = "qru", .Enabled = true}};
  s.Colleges = {{.ID = "qru-eng", .InstitutionID = "qru", .Enabled = true}};
  s.Departments = {{.ID = "d1", .CollegeID = "qru-eng", .Enabled = true}};
  s.Faculty = {{.ID = "on", .DepartmentID = "d1", .Enabled = true},
               {.ID = "off", .DepartmentID = "d1", .Enabled = false}};
  Opportunity o{.ID = "opp-1", .Title = "Call", .Rolling = true, .MatchScore = 90, .TeamScore = 80};
  o.Matches = {{.FacultyID = "off", .Score = 90}, {.FacultyID = "on", .Score = 50}};
  o.Teams = {{.Rank = 1, .Score = 80, .FacultyIDs = {"on", "off"}}};
  s.Opportunities = {o};
  NewsItem n{.ID = "n-1", .Title = "Signal"};
  n.FacultyMatches = {{.FacultyID = "off", .DepartmentID = "d1", .Score = 70}};
  n.DepartmentIDs = {"d1"};
  s.News = {n};
  return s;
}

TEST(StateReply, ShowsOnlyEnabledPeoplesResults) {
  App app;
  app.state = stateWithADisabledPerson();
  Router router;
  registerRoutes(app, router, [] {});
  HttpServer server(router);
  auto port = server.bind(0);
  ASSERT_TRUE(port.has_value()) << port.error().text();
  app.baseURL = loopbackBaseURL(*port);
  std::thread serving([&] { (void)server.serve(); });

  httplib::Client client("127.0.0.1", *port);
  client.set_read_timeout(10, 0);
  // The listener is bound before serving starts, so the request waits in its
  // queue until the server takes it.
  httplib::Result reply = client.Get("/api/state");
  server.stop();
  serving.join();

  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200);
  auto payload = json::decodeJSON<statePayload>(reply->body);
  ASSERT_TRUE(payload.has_value());
  const Opportunity& o = payload->State.Opportunities.at(0);
  ASSERT_EQ(o.Matches.size(), 1u);
  EXPECT_EQ(o.Matches[0].FacultyID, "on");
  EXPECT_EQ(o.MatchScore, 50);
  EXPECT_TRUE(o.Teams.empty());
  EXPECT_EQ(o.TeamScore, 0);
  const NewsItem& n = payload->State.News.at(0);
  EXPECT_TRUE(n.FacultyMatches.empty());
  EXPECT_TRUE(n.DepartmentIDs.empty());
  EXPECT_EQ(payload->State.Faculty.size(), 2u) << "people are listed whatever their switch";
  EXPECT_EQ(app.state.Opportunities[0].Matches.size(), 2u) << "the live state keeps its results";
}

}  // namespace
}  // namespace orvanta
