// The state reply of a running server: the enabled-people view, encoded once
// per state generation, 304 for the tag the client holds, gzip on demand.

#include "app/state_reply.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/connectivity.hpp"
#include "core/http_server.hpp"
#include "core/runtime_files.hpp"
#include "json/decode.hpp"
#include "support/gunzip.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using test_support::gunzip;

// Checks the state reply over HTTP with a real client, and directly through the cache and its
// background builder. The sample state built here feeds most of the tests: one person is enabled,
// one is not, and the disabled one has a part in each match list and team. A change made under
// StateWriteLock starts a new generation. The tests then compare shared pointers, tags and bytes
// to tell a reused reply from a newly encoded one.
State stateWithADisabledPerson() {
  State s;
  s.Institutions = {{.ID = "qru", .Enabled = true}};
  s.Colleges = {{.ID = "qru-eng", .InstitutionID = "qru", .Enabled = true}};
  s.Departments = {{.ID = "d1", .CollegeID = "qru-eng", .Enabled = true}};
  // Both people sit in the same enabled department, college and institution, so only their own
  // switch can tell them apart.
  s.Faculty = {{.ID = "on", .DepartmentID = "d1", .Enabled = true},
               {.ID = "off", .DepartmentID = "d1", .Enabled = false}};
  // Both scores rest on the disabled person: 90 is that person's match and 80 is the score of a
  // team that includes them. A filtered view therefore has to work them out again.
  Opportunity o{.ID = "opp-1", .Title = "Call", .Rolling = true, .MatchScore = 90, .TeamScore = 80};
  o.Matches = {{.FacultyID = "off", .Score = 90}, {.FacultyID = "on", .Score = 50}};
  o.Teams = {{.Rank = 1, .Score = 80, .FacultyIDs = {"on", "off"}}};
  s.Opportunities = {o};
  NewsItem n{.ID = "n-1", .Title = "Signal"};
  // The only match is the disabled person's, although department d1 itself is enabled.
  n.FacultyMatches = {{.FacultyID = "off", .DepartmentID = "d1", .Score = 70}};
  n.DepartmentIDs = {"d1"};
  s.News = {n};
  return s;
}

// The program's server on a free port, serving one App.
class ServedState : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.state = stateWithADisabledPerson();
    registerRoutes(app_, router_, [] {});
    // Port 0 lets the system choose a free port. Binding comes before the thread starts, so the
    // address is known and a failure ends SetUp with nothing to join.
    auto port = server_.bind(0);
    ASSERT_TRUE(port.has_value()) << port.error().text();
    app_.baseURL = loopbackBaseURL(*port);
    // serve() holds its thread until TearDown calls stop(), so it cannot run on the test's own
    // thread.
    serving_ = std::thread([this] { (void)server_.serve(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", *port);
    client_->set_read_timeout(60, 0);
    // The client must hand over the body as it was sent, or the gzip test could neither unpack it
    // nor compare its length.
    client_->set_decompress(false);
  }
  void TearDown() override {
    server_.stop();
    // The thread was never started if bind failed. If it was, it must be joined, because
    // destroying a joinable std::thread terminates the process.
    if (serving_.joinable()) serving_.join();
  }

  httplib::Result get(const httplib::Headers& headers = {}) {
    return client_->Get("/api/state", headers);
  }

  // Members are destroyed in reverse order, so the server goes before the router it was built
  // from, and the router before the App its routes use.
  App app_;
  Router router_;
  HttpServer server_{router_};
  std::thread serving_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServedState, ShowsOnlyEnabledPeoplesResults) {
  httplib::Result reply = get();
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200);
  auto payload = json::decodeJSON<statePayload>(reply->body);
  ASSERT_TRUE(payload.has_value());
  const Opportunity& o = payload->State.Opportunities.at(0);
  ASSERT_EQ(o.Matches.size(), 1u);
  EXPECT_EQ(o.Matches[0].FacultyID, "on");
  // With the 90 gone, the best remaining match is the enabled person's 50. The only team includes
  // the disabled person, so it is dropped whole and the team score falls to 0.
  EXPECT_EQ(o.MatchScore, 50);
  EXPECT_TRUE(o.Teams.empty());
  EXPECT_EQ(o.TeamScore, 0);
  const NewsItem& n = payload->State.News.at(0);
  EXPECT_TRUE(n.FacultyMatches.empty());
  // The department goes too, since no match is left to connect it with the item, even though it is
  // enabled.
  EXPECT_TRUE(n.DepartmentIDs.empty());
  EXPECT_EQ(payload->State.Faculty.size(), 2u) << "people are listed whatever their switch";
  EXPECT_EQ(app_.state.Opportunities[0].Matches.size(), 2u) << "the live state keeps its results";
}

TEST_F(ServedState, TheClientsTagGetsNotModifiedUntilTheStateChanges) {
  httplib::Result first = get();
  ASSERT_TRUE(first);
  std::string tag = first->get_header_value("ETag");
  ASSERT_TRUE(tag.starts_with('"') && tag.ends_with('"')) << tag;
  EXPECT_EQ(first->get_header_value("Cache-Control"), "no-store");

  // The tag goes back exactly as received, quotes included, since they are part of an HTTP entity
  // tag.
  httplib::Result same = get({{"If-None-Match", tag}});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 304);
  EXPECT_EQ(same->body, "");
  EXPECT_EQ(same->get_header_value("ETag"), tag);

  {
    // The braces release the write lock before the next request, which needs the same state on the
    // server's side.
    StateWriteLock lock(app_);
    app_.state.Faculty[0].Name = "Renamed Person";
  }
  httplib::Result changed = get({{"If-None-Match", tag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_NE(changed->body.find("Renamed Person"), std::string::npos);
  EXPECT_NE(changed->get_header_value("ETag"), tag);
}

TEST_F(ServedState, GzipOnlyForAClientThatAsks) {
  // Asking for identity outright keeps the client library from adding encodings of its own.
  httplib::Result plain = get({{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->get_header_value("Content-Encoding"), "");
  EXPECT_TRUE(plain->body.ends_with("}\n"));

  httplib::Result gzipped = get({{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(gzipped);
  EXPECT_EQ(gzipped->status, 200);
  EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(gzipped->get_header_value("Vary"), "Accept-Encoding");
  // Both forms must carry the same bytes once unpacked, while Content-Length counts the compressed
  // ones.
  EXPECT_EQ(gunzip(gzipped->body), plain->body);
  EXPECT_EQ(gzipped->get_header_value("Content-Length"), std::to_string(gzipped->body.size()));
}

// The reply as a fresh App would first encode the same state.
std::string freshlyEncoded(const State& state) {
  App fresh;
  fresh.state = state;
  return currentStateReply(fresh)->reply.bytes();
}

TEST(StateReplyCache, OneEncodingPerGenerationEqualToAFreshOne) {
  App app;
  app.state = stateWithADisabledPerson();
  std::shared_ptr<const CachedReply> first = currentStateReply(app);
  // This compares pointers, not text: an equal but separately encoded reply would fail.
  EXPECT_EQ(currentStateReply(app), first) << "the same generation shares its bytes";
  EXPECT_EQ(first->reply.bytes(), freshlyEncoded(app.state));

  {
    StateWriteLock lock(app);
    app.state.Opportunities[0].Title = "Changed call";
  }
  std::shared_ptr<const CachedReply> second = currentStateReply(app);
  ASSERT_NE(second, first);
  EXPECT_GT(second->generation, first->generation);
  EXPECT_NE(second->reply.tag(), first->reply.tag());
  EXPECT_EQ(second->reply.bytes(), freshlyEncoded(app.state));
  // A request that began on the old generation still sends the old bytes.
  EXPECT_EQ(first->reply.bytes().find("Changed call"), std::string::npos);
  EXPECT_NE(second->reply.bytes().find("Changed call"), std::string::npos);
}

TEST(StateReplyCache, ConfirmedConnectivityStartsNoGeneration) {
  App app;
  app.internetProbe = [](const Context&) { return ProbeVerdict{.online = true}; };
  refreshConnectivity(app, true);
  // Taken after the first check, because that check may itself change what the reply says about
  // connectivity.
  std::shared_ptr<const CachedReply> first = currentStateReply(app);
  refreshConnectivity(app, true);
  EXPECT_EQ(currentStateReply(app), first) << "the same verdict, only checked again";

  app.internetProbe = [](const Context&) {
    return ProbeVerdict{.online = false, .reason = "down"};
  };
  refreshConnectivity(app, true);
  std::shared_ptr<const CachedReply> offline = currentStateReply(app);
  EXPECT_NE(offline, first);
  EXPECT_NE(offline->reply.bytes().find("\"online\":false"), std::string::npos);
}

// The reply the App holds, as the next request would find it.
std::shared_ptr<const CachedReply> heldReply(App& app) {
  // This only looks at what is held and, unlike currentStateReply, asks for no encoding, so a
  // reply found here shows the builder's work. The lock guards the pointer against a replacement
  // on the builder's thread.
  std::lock_guard lock(app.stateReplyMu);
  return app.stateReply;
}

// Waits until the App holds the reply of its current generation.
std::shared_ptr<const CachedReply> waitForCurrentReply(App& app) {
  auto deadline = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    std::shared_ptr<const CachedReply> held = heldReply(app);
    // Just after a write the held reply may still be the previous one, so its generation has to
    // match as well. After 30 seconds the caller gets null and fails its own assertion.
    if (held && held->generation == app.stateGeneration) return held;
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(5ms);
  }
}

TEST(StateReplyBuilder, BuildsEachGenerationWithoutARequestAndKeepsNoOldOne) {
  App app;
  app.state = stateWithADisabledPerson();
  StateReplyBuilder builder(app);
  std::shared_ptr<const CachedReply> first = waitForCurrentReply(app);
  ASSERT_TRUE(first) << "built at once";
  // The weak pointer watches the first reply without keeping it alive. Once the test drops its own
  // pointer, only the App or the builder could still hold the reply.
  std::weak_ptr<const CachedReply> firstAlive = first;
  first.reset();

  {
    StateWriteLock lock(app);
    app.state.Opportunities[0].Title = "Changed call";
  }
  std::shared_ptr<const CachedReply> second = waitForCurrentReply(app);
  ASSERT_TRUE(second) << "built after the change";
  EXPECT_NE(second->reply.bytes().find("Changed call"), std::string::npos);
  EXPECT_EQ(currentStateReply(app), second) << "a request finds it ready";
  EXPECT_TRUE(firstAlive.expired()) << "the old generation is not kept";
}

TEST(StateReplyBuilder, BuildsWhenTheRunningJobEnds) {
  App app;
  app.state = stateWithADisabledPerson();
  {
    StateWriteLock lock(app);
    // Set before the builder exists, so the builder meets a running job from the start.
    app.progress.Running = true;
  }
  StateReplyBuilder builder(app);
  {
    StateWriteLock lock(app);
    // The end of the job and its result change under one lock, so no generation shows the job
    // ended with the old title.
    app.progress.Running = false;
    app.state.Opportunities[0].Title = "Found by the job";
  }
  std::shared_ptr<const CachedReply> ended = waitForCurrentReply(app);
  ASSERT_TRUE(ended);
  EXPECT_NE(ended->reply.bytes().find("Found by the job"), std::string::npos);
}

TEST(StateReplyCache, CarriesHowThePageClassifiesEachAward) {
  App app;
  app.state = stateWithADisabledPerson();
  // The status and the end date disagree on purpose: "Completed", but ending in 2099. The view
  // must follow the date and report "active", and it takes the family "nih" from the source.
  app.state.FundedProjects = {
      {.ID = "a1", .EndDate = "2099-01-01", .Status = "Completed", .Source = "NIH RePORTER"}};
  auto payload = json::decodeJSON<statePayload>(currentStateReply(app)->reply.bytes());
  ASSERT_TRUE(payload.has_value());
  ASSERT_EQ(payload->FundedProjectViews.size(), 1u);
  const FundedProjectView& view = payload->FundedProjectViews[0];
  EXPECT_EQ(view.ID, "a1");
  EXPECT_EQ(view.Family, "nih");
  EXPECT_EQ(view.Activity, "active") << "its end date is ahead";
}

}  // namespace
}  // namespace orvanta
