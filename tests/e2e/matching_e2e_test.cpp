// "Perform Matching" on the built program: a full run over a state with an
// older matching baseline, then a targeted run after one person's edit, with
// every outside service closed.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "../matching/run_fixtures.hpp"
#include "app/state_reply.hpp"
#include "core/jobs.hpp"
#include "core/state_json.hpp"
#include "json/decode.hpp"
#include "matching/matching_baseline.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using namespace test_fixtures;
using test_support::Program;

// Three quantum researchers, two quantum calls and a signal, a workbook award
// of one of them from the calls' programme (a source the load keeps as it is), every refresh done,
// and a baseline of an older version.
State matchingFixtureState() {
  // The second argument falls from 6 to 4 across the three people, and the full run is expected to
  // put fac-a first on q1.
  State s = worldWith({quantumResearcher("fac-a", 6), quantumResearcher("fac-b", 5),
                       quantumResearcher("fac-c", 4)});
  s.Version = "2.2.86";
  s.Opportunities = {quantumCall("q1"), quantumCall("q2")};
  for (Opportunity& o : s.Opportunities) {
    // Both calls share this number, and the award below repeats it in its Notes. The award's one
    // person is fac-a, whom the test later expects first among q1's past recipients.
    o.Number = "NSF 24-567";
    o.Status = "Posted";
  }
  s.News = {quantumSignal("n1")};
  s.FundedProjects = {FundedProject{
      .ID = "award-1",
      .Title = "Quantum Sensing Networks: entangled photons for navigation",
      .Sponsor = "National Science Foundation",
      .Program = "Quantum Sensing",
      .AwardNumber = "2412345",
      .AwardAmount = 500000,
      .Status = "Active",
      .Source = "QRU SPA Workbook",
      .SourceExternalID = "2412345",
      .Faculty = {{.FacultyID = "fac-a", .FacultyName = "Name fac-a", .Role = "PI"}},
      .Notes = "NSF 24-567",
  }};
  s.LastOpportunityRefresh = "2026-03-01T08:00:00-06:00";
  s.LastExpertiseRefresh = "2026-03-01T08:00:00-06:00";
  s.LastFundedProjectRefresh = "2026-03-01T08:00:00-06:00";
  // The snapshot is taken once the records and refresh times are set, so it describes this state;
  // only then is its version replaced. The baseline therefore differs in version alone, and the
  // first run reports a baseline compatibility pass rather than changed records. Records added
  // after this line would be missing from the snapshot.
  s.MatchingBaseline = snapshotMatchingBaseline(s);
  s.MatchingBaseline.Version = "entity-delta-v5";
  s.MatchingPending = true;
  return s;
}

class MatchingE2E : public testing::Test {
 protected:
  void SetUp() override {
    program.closeOutsideServices();
    program.writeState(matchingFixtureState());
    port = program.serve();
    ASSERT_NE(port, 0);
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(60, 0);
  }

  // A lost reply is reported as status 0 and returned as an empty body, so callers can compare the
  // result without a null check.
  std::string post(const std::string& path, const std::string& body) {
    auto reply = client->Post(path, body, "application/json");
    EXPECT_TRUE(reply);
    EXPECT_EQ(reply ? reply->status : 0, 200) << path << ": " << (reply ? reply->body : "");
    return reply ? reply->body : "";
  }
  // Polls the progress until the job slot is free again.
  ProgressReply waitForTheRun() {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      auto reply = client->Get("/api/progress");
      if (reply && reply->status == 200) {
        Result<ProgressReply> p = json::decodeJSON<ProgressReply>(reply->body);
        // Returns the whole reply, not just the progress record, because the test also reads
        // MatchingPending and MatchingStatus. When no job is running, it returns at the first good
        // poll.
        if (p && !p->ProgressRecord.Running) return *p;
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the matching run did not end";
    return {};
  }
  State servedState() {
    auto reply = client->Get("/api/state");
    EXPECT_TRUE(reply && reply->status == 200);
    Result<statePayload> s = json::decodeJSON<statePayload>(reply ? reply->body : "");
    EXPECT_TRUE(s.has_value());
    return s ? s->State : State{};
  }

  Program program;
  int port = 0;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(MatchingE2E, FullRunThenATargetedRunAfterAnEdit) {
  auto get = client->Get("/api/perform-matching");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  // Position 0 means that the body begins with this text.
  EXPECT_EQ(get->body.find("POST required"), 0u);

  EXPECT_EQ(post("/api/perform-matching", "{}"), "{\"started\":true}\n");
  ProgressReply first = waitForTheRun();
  EXPECT_EQ(first.ProgressRecord.Stage, "Complete");
  EXPECT_FALSE(first.MatchingPending);
  EXPECT_TRUE(first.MatchingStatus.starts_with(
      "Current — user initiated matching · baseline compatibility pass · "))
      << first.MatchingStatus;
  // The state stays in a local because q1 points into its Opportunities.
  State s = servedState();
  const Opportunity* q1 = nullptr;
  for (const Opportunity& o : s.Opportunities) {
    if (o.ID == "q1") q1 = &o;
  }
  ASSERT_NE(q1, nullptr);
  ASSERT_GE(q1->Matches.size(), 3u);
  EXPECT_EQ(q1->Matches[0].FacultyID, "fac-a");
  EXPECT_FALSE(q1->Teams.empty());
  ASSERT_FALSE(q1->PastRecipients.empty());
  EXPECT_EQ(q1->PastRecipients[0].FacultyID, "fac-a");
  EXPECT_FALSE(s.News[0].FacultyMatches.empty());
  // The expected counts are summed from the served state rather than written as fixed numbers, so
  // the log line is checked against what was stored. The fixture has a single signal, so News[0]
  // supplies the whole signal count.
  std::size_t matches = 0;
  std::size_t teams = 0;
  for (const Opportunity& o : s.Opportunities) {
    matches += o.Matches.size();
    teams += o.Teams.size();
  }
  const std::string counts =
      fmt::format(" · {} opportunity matches · {} signal matches · {} teams committed", matches,
                  s.News[0].FacultyMatches.size(), teams);
  const std::string ended = program.logLine("matching run ended after ");
  EXPECT_TRUE(ended.ends_with(counts)) << ended << "\n" << counts;

  // Only fac-c is edited between the runs, which is why the second run must report one person and
  // reuse the unchanged scores.
  post("/api/update-faculty", R"({"id":"fac-c","departmentId":"dept-1","name":"Name fac-c",)"
                              R"("research":"quantum sensing networks and photonic navigation"})");
  EXPECT_EQ(post("/api/perform-matching", "{}"), "{\"started\":true}\n");
  ProgressReply second = waitForTheRun();
  EXPECT_EQ(second.ProgressRecord.Stage, "Complete");
  EXPECT_EQ(second.ProgressRecord.Detail,
            "Targeted matching complete · unchanged scores were reused");
  EXPECT_TRUE(
      second.MatchingStatus.starts_with("Current — targeted matching · 1 faculty/researcher(s) · "))
      << second.MatchingStatus;
  // The first run logged a line with the same prefix, so the argument 2 asks for the second one.
  const std::string targeted = program.logLine("matching run ended after ", 2);
  EXPECT_NE(targeted.find(": Complete — Targeted matching complete · unchanged scores were reused "
                          "· "),
            std::string::npos)
      << targeted;
  EXPECT_TRUE(targeted.ends_with(" teams committed")) << targeted;

  // Nothing is pending any more: a third press is refused with the gate's text.
  EXPECT_EQ(post("/api/perform-matching", "{}"),
            "{\"started\":false,\"reason\":\"Matching is current — no material updates require "
            "a new matching pass\"}\n");
  // The refused press started no run, so there is nothing to wait for; the call just reads the
  // status, which now holds the gate's text.
  EXPECT_EQ(waitForTheRun().MatchingStatus,
            "Matching is current — no material updates require a new matching pass");
  // The fixture has no TearDown, so the test stops the program itself and expects 0 from the
  // shutdown.
  EXPECT_EQ(Program::shutDown(*client, program.lastStarted()), 0);
}

}  // namespace
}  // namespace orvanta
