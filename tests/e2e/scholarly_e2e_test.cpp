// The built program verifies a small roster against the fake world's
// OpenAlex and Crossref through its routes, then one person.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/state_reply.hpp"
#include "core/defaults.hpp"
#include "core/jobs.hpp"
#include "core/state_json.hpp"
#include "e2e/fake_world.hpp"
#include "json/decode.hpp"
#include "roster/faculty_identity.hpp"
#include "roster/seed_faculty.hpp"
#include "support/fake_crossref.hpp"
#include "support/fake_openalex.hpp"
#include "support/program.hpp"
#include "support/scholarly_world.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using e2e::FakeWorld;
using test_support::Program;

// Two people at Gulf Tech; the packaged roster is tombstoned so that the
// run covers only them.
State smallRoster() {
  State s;
  s.Version = kStateVersion;
  test_support::addGulfTechHierarchy(s);
  s.Faculty = {test_support::gulfPerson("p1", "Ana Diaz"),
               test_support::gulfPerson("p2", "Zed Quux")};
  // Starts from emptyValue() and then adds the delete key of each packaged person, so none of them
  // joins the two people above.
  s.DeletedFacultyKeys = List<std::string>::emptyValue();
  for (const Faculty& packaged : seedEngineeringFaculty()) {
    s.DeletedFacultyKeys.push_back(facultyDeleteKey(packaged));
  }
  return s;
}

class ScholarlyE2E : public ::testing::Test {
 protected:
  // The order matters: both services are served before the program is given the world's
  // environment, the data directory exists before the state file is written into it, and all of
  // this happens before the test body starts the program, which then finds the small roster.
  void SetUp() override {
    test_support::fillGulfTechWorld(openalex, crossref);
    world.serve(Service::OpenAlex, openalex.handler());
    world.serve(Service::Crossref, crossref.handler());
    program.addEnvironment(world.environment());
    program.setEnvironment("OPENALEX_API_KEY", "k-e2e");
    std::filesystem::create_directories(program.dataDir());
    std::string json;
    encodeState(smallRoster(), json);
    test_support::writeFile(program.statePath(), json);
  }

  // Starts a job through its route and polls the progress until it ends.
  Progress runJob(httplib::Client& client, const char* path, const std::string& body,
                  const std::string& startedReply) {
    auto started = client.Post(path, body, "application/json");
    EXPECT_TRUE(started);
    if (!started) return {};
    // Compares the whole reply, including the newline at its end.
    EXPECT_EQ(started->body, startedReply);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // A failed or undecodable poll is not an error; the loop tries again after 50 ms. The steady
    // clock keeps the one-minute limit independent of changes to the system time.
    while (std::chrono::steady_clock::now() < end) {
      auto polled = client.Get("/api/progress");
      if (polled && polled->status == 200) {
        auto p = json::decodeJSON<ProgressReply>(polled->body);
        if (p && !p->ProgressRecord.Running) return p->ProgressRecord;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << path << " did not end within a minute";
    return {};
  }

  // A failed request or decode is recorded as a test failure and gives an empty payload. Callers
  // must therefore check that find() returned a person before they use it.
  statePayload state(httplib::Client& client) {
    auto reply = client.Get("/api/state");
    EXPECT_TRUE(reply && reply->status == 200);
    auto s = json::decodeJSON<statePayload>(reply ? reply->body : "");
    EXPECT_TRUE(s) << (s ? "" : s.error().text());
    return s ? std::move(*s) : statePayload{};
  }

  // Members are destroyed in reverse order, so the program goes first, while the fakes and the
  // world it talks to still exist.
  FakeWorld world;
  fake::FakeOpenAlex openalex;
  fake::FakeCrossref crossref;
  Program program;
};

// The pointer leads into s.Faculty, so it holds only while s lives and its list is unchanged. An
// unknown id gives null.
const Faculty* find(const State& s, std::string_view id) {
  for (const Faculty& f : s.Faculty) {
    if (f.ID == id) return &f;
  }
  return nullptr;
}

TEST_F(ScholarlyE2E, VerifiesTheRosterThenOnePerson) {
  const int port = program.serve();
  ASSERT_GT(port, 0) << program.errors(program.lastStarted());
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);

  // Two people times two providers make the four tasks in the log line below. Ana Diaz matches in
  // both and Zed Quux in neither, hence 2 matched and 2 no match, or one of each per provider.
  Progress run = runJob(client, "/api/refresh-expertise", R"({"provider":"both"})",
                        "{\"started\":true,\"provider\":\"both\"}\n");
  EXPECT_EQ(run.Stage, "Complete");
  EXPECT_EQ(run.Error, "");

  statePayload after = state(client);
  const State& s = after.State;
  ASSERT_NE(find(s, "p1"), nullptr);
  ASSERT_NE(find(s, "p2"), nullptr);
  EXPECT_EQ(find(s, "p1")->Expertise.OpenAlexValidationStatus, "MATCHED");
  EXPECT_EQ(find(s, "p1")->Expertise.CrossrefValidationStatus, "MATCHED");
  EXPECT_EQ(find(s, "p2")->Expertise.OpenAlexValidationStatus, "NO MATCH");
  EXPECT_EQ(s.ExpertiseRefreshStatus, "COMPLETE");
  EXPECT_EQ(after.OpenAlexProfiles, 1);
  EXPECT_EQ(after.OpenAlexNoMatch, 1);
  EXPECT_EQ(after.CrossrefProfiles, 1);
  EXPECT_EQ(after.CrossrefNoMatch, 1);
  EXPECT_TRUE(s.MatchingPending);
  // Only p1 gained evidence, so the count is 1 although two of its providers matched.
  EXPECT_EQ(s.MatchingPendingReason, "scholarly evidence changed for 1 faculty/researcher(s)");
  const std::string ended = program.logLine("scholarly verification ended after ");
  EXPECT_TRUE(
      ended.ends_with(": Complete — Scholarly evidence updated; completed provider "
                      "outcomes were saved · 4/4 provider tasks · 2 matched · 2 no match "
                      "· 0 failed"))
      << ended;

  // The second job asks one provider about one person, so its detail and log line name Crossref
  // alone.
  Progress one = runJob(client, "/api/validate-author", R"({"id":"p1","provider":"crossref"})",
                        "{\"started\":true,\"provider\":\"crossref\"}\n");
  EXPECT_EQ(one.Stage, "Complete");
  EXPECT_EQ(one.Detail, "Crossref matched");
  EXPECT_TRUE(program.logLine("author validation ended after ")
                  .ends_with(": Complete — Crossref matched · Crossref MATCHED"))
      << program.logLine("author validation ended after ");
  // The temporary payload lives until the end of the full expression, long enough for the pointer
  // from find() to be read.
  EXPECT_EQ(find(state(client).State, "p1")->Expertise.ValidationNote,
            "Individual verification: Crossref · 3 publications · 0 topics");
  EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
}

}  // namespace
}  // namespace orvanta
