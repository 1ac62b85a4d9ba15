// The funded-project refresh of the built program against fake NSF and NIH
// services: the full refresh from the page's route, a partial one when NIH
// fails, the retry of the failed source once NIH recovers, and the refusal
// offline.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/state_reply.hpp"
#include "core/jobs.hpp"
#include "core/services.hpp"
#include "core/state_json.hpp"
#include "json/decode.hpp"
#include "support/fake_nih_reporter.hpp"
#include "support/fake_nsf_awards.hpp"
#include "support/fake_server.hpp"
#include "support/program.hpp"

namespace orvanta::e2e {
namespace {

using namespace std::chrono_literals;
using test_support::Program;

// Ada Lovelace of the home university's engineering college.
State adaAtHome() {
  State s;
  s.Version = "2.2.86";
  s.Faculty = {
      Faculty{.ID = "ada", .CollegeID = "qru-eng", .Name = "Ada Lovelace", .Enabled = true}};
  return s;
}

// Scans the cards in order and returns a pointer into the given State, or nullptr when no card has
// the ID. The State must outlive the pointer, so the tests keep the result of state() in a local
// before asking for cards.
const FundedProjectSourceHealth* card(const State& s, std::string_view id) {
  for (const auto& c : s.FundedProjectSources)
    if (c.ID == id) return &c;
  return nullptr;
}

class FundedRefreshE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    program.pointServicesAt(others.origin());  // answers every probe: online
    // These two get their own fakes, while the other services stay with the general server, which
    // keeps the NSF and NIH replies under the test's control.
    program.setEnvironment(serviceEnvVar(Service::NsfAwardsApi), nsfServer.origin());
    program.setEnvironment(serviceEnvVar(Service::NihReporterApi), nihServer.origin());
    nih.addProject(fake::adaLovelaceProject());
    std::filesystem::create_directories(program.dataDir());
    std::string json;
    encodeState(adaAtHome(), json);
    test_support::writeFile(program.statePath(), json);
    port = program.serve();
    // A failed assertion leaves SetUp here with client still null; gtest then skips the test body
    // but still runs TearDown, which is why that one checks the pointer.
    ASSERT_NE(port, 0);
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(30, 0);
  }
  void TearDown() override {
    if (client) {
      EXPECT_EQ(Program::shutDown(*client, program.lastStarted()), 0);
    }
  }

  // Starts the job on the route and polls the progress until it ends.
  Progress run(const std::string& route) {
    // These are EXPECT checks because gtest's ASSERT macros need a function that returns void. A
    // refused start is thus reported, and the polling goes on.
    auto started = client->Post(route, "", "text/plain");
    EXPECT_TRUE(started && started->body == "{\"started\":true}\n")
        << (started ? started->body : "no reply");
    const auto end = std::chrono::steady_clock::now() + 2min;
    while (std::chrono::steady_clock::now() < end) {
      auto polled = client->Get("/api/progress");
      if (polled && polled->status == 200) {
        auto p = json::decodeJSON<ProgressReply>(polled->body);
        // The first record that is not running counts as the end, which relies on the job being
        // marked as running before the POST is answered. A failed or undecodable poll is just
        // tried again after 100 ms.
        if (p && !p->ProgressRecord.Running) return p->ProgressRecord;
      }
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << route << " did not end";
    return {};
  }
  State state() {
    auto reply = client->Get("/api/state");
    EXPECT_TRUE(reply);
    if (!reply) return {};
    auto s = json::decodeJSON<statePayload>(reply->body);
    EXPECT_TRUE(s);
    return s ? std::move(s->State) : State{};
  }

  // Members are destroyed in reverse order: client and program go before the servers, and each
  // fake before the server it was built on.
  fake::FakeServer others;
  fake::FakeServer nsfServer;
  fake::FakeNSFAwards nsf{nsfServer};
  fake::FakeServer nihServer;
  fake::FakeNIHReporter nih{nihServer};
  Program program;
  int port = 0;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(FundedRefreshE2E, FullRefreshStoresTheLedgerAndCompletes) {
  Progress p = run("/api/refresh-funded-projects");
  EXPECT_EQ(p.Stage, "Complete") << p.Detail << " " << p.Error;
  State s = state();
  EXPECT_EQ(s.FundedProjectRefreshStatus, "COMPLETE");
  ASSERT_NE(card(s, "nsf-awards"), nullptr);
  EXPECT_EQ(card(s, "nsf-awards")->Status, "OK") << card(s, "nsf-awards")->Message;
  EXPECT_EQ(card(s, "nih-reporter")->Status, "OK") << card(s, "nih-reporter")->Message;
  ASSERT_EQ(s.FundedProjects.size(), 1u);
  EXPECT_EQ(s.FundedProjects[0].Source, "NIH RePORTER");
  EXPECT_EQ(s.FundedProjects[0].Faculty[0].FacultyID, "ada");
  // The elapsed time stands between this prefix and the summary and differs per run, so the test
  // compares only the end of the line. The counts match the one project and the two OK cards
  // checked above.
  const std::string ended = program.logLine("funded-project refresh ended after ");
  EXPECT_TRUE(
      ended.ends_with(": Complete — Funded project records and funding statistics are "
                      "current · 1 funded project records · 2 sources ok · 0 failed"))
      << ended;
}

TEST_F(FundedRefreshE2E, FailingNIHIsPartialUntilTheRetry) {
  // Three 500 replies are queued for the search by Ada's name. The first job has to use them all
  // up, or the retry below would meet the rest.
  nih.failNextNameSearch("Ada Lovelace",
                         {fake::FakeReply::text("down", 500), fake::FakeReply::text("down", 500),
                          fake::FakeReply::text("down", 500)});
  Progress p = run("/api/refresh-funded-projects");
  EXPECT_EQ(p.Stage, "Funded project refresh completed with warnings");
  EXPECT_TRUE(p.Error.starts_with("NIH: ")) << p.Error;
  State s = state();
  EXPECT_EQ(s.FundedProjectRefreshStatus, "PARTIAL");
  EXPECT_EQ(s.FundedProjectRefreshFailedSources, std::vector<std::string>{"nih-reporter"});
  const std::string partial = program.logLine("funded-project refresh ended after ");
  // The error text runs on after "NIH: ", so this looks inside the line instead of at its end.
  EXPECT_NE(partial.find(" · 0 funded project records · 1 sources ok · 1 failed (error: NIH: "),
            std::string::npos)
      << partial;

  // run() posts an empty body, so the source to retry has to come from what the program kept of
  // the first run.
  p = run("/api/retry-failed-funded-sources");
  EXPECT_EQ(p.Stage, "Complete") << p.Detail << " " << p.Error;
  s = state();
  EXPECT_EQ(s.FundedProjectRefreshStatus, "COMPLETE");
  EXPECT_EQ(s.FundedProjects.size(), 1u);
  const std::string retried = program.logLine("funded-source retry ended after ");
  EXPECT_TRUE(
      retried.ends_with(": Complete — Previously failed funding sources are now current · "
                        "1 funded project records · 2 sources ok · 0 failed"))
      << retried;
}

// Stands outside the fixture because SetUp there makes the program see itself online.
TEST(FundedRefreshOffline, TheRoutesAnswer503) {
  Program program;
  program.pointServicesAt("http://127.0.0.1:" + std::to_string(fake::closedPort()));
  const int port = program.serve();
  ASSERT_NE(port, 0);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  for (const char* route : {"/api/refresh-funded-projects", "/api/refresh-funded-project-source",
                            "/api/retry-failed-funded-sources"}) {
    auto refused = client.Post(route, R"({"source":"nsf-awards"})", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503) << route;
    EXPECT_EQ(refused->body,
              "ORVANTA is offline. This action requires an internet connection. Matching and "
              "local data views remain available offline.");
  }
  EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
}

}  // namespace
}  // namespace orvanta::e2e
