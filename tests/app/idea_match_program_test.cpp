// The built program answers an idea over a stored catalogue of six open
// opportunities and reports the job in its progress record.

#include <gtest/gtest.h>
#include <httplib.h>
#include <simdjson.h>

#include <filesystem>
#include <fstream>

#include "core/services.hpp"
#include "core/state_json.hpp"
#include "core/version.hpp"
#include "ideamatch/idea_fixture.hpp"
#include "support/fake_server.hpp"
#include "support/program.hpp"

namespace orvanta {
namespace {

using test_support::Program;

// Writes a state file, starts the built program on it and posts one abstract to be ranked. The
// reply, the progress record and the log line are then checked in turn, and must agree on six
// opportunities. The catalogue reaches the program through the file alone, so it has to be
// complete before serve().
TEST(IdeaMatchProgram, RanksTheStoredCatalogue) {
  Program program;
  // The services point at a port where nothing listens, so the ranking has to come from the stored
  // state.
  program.pointServicesAt("http://127.0.0.1:" + std::to_string(fake::closedPort()));
  std::filesystem::create_directories(program.dataDir());
  State state = test_support::ideaState();
  state.Version = kVersion;
  std::string stored;
  encodeState(state, stored);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program starts.
  std::ofstream(program.statePath()) << stored;

  const int port = program.serve();
  ASSERT_NE(port, 0);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  // The abstract is pasted between the quotes unescaped, so it must not contain quotes,
  // backslashes or line breaks.
  const std::string body = R"({"aiEngine":"deterministic","useAI":true,"abstract":")" +
                           test_support::kIdeaAbstract + R"("})";
  auto reply = client.Post("/api/idea-match", body, "application/json");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;

  simdjson::dom::parser parser;
  simdjson::dom::element doc = parser.parse(reply->body);
  EXPECT_EQ(std::string_view(doc["mode"]), "idea-only");
  EXPECT_EQ(int64_t(doc["openOpportunities"]), 6);
  EXPECT_EQ(int64_t(doc["abstractWords"]), 65);
  simdjson::dom::array results = doc["results"];
  ASSERT_EQ(results.size(), 6u);
  EXPECT_EQ(std::string_view(results.at(0)["opportunityId"]), "opp-cyber");
  // Starts above 100 so that the first result passes; after that a fit may equal the one before it
  // but not exceed it.
  int64_t previous = 101;
  for (simdjson::dom::element r : results) {
    const int64_t fit = r["overallFit"];
    EXPECT_LE(fit, previous);
    previous = fit;
    EXPECT_GT(simdjson::dom::array(r["why"]).size(), 0u);
    EXPECT_FALSE(std::string_view(r["band"]).empty());
    EXPECT_FALSE(std::string_view(r["strategicAssessment"]).empty());
  }

  auto progress = client.Get("/api/progress");
  ASSERT_TRUE(progress);
  // Parsing again reuses the parser's storage, so doc and results are no longer valid from here
  // on.
  simdjson::dom::element p = parser.parse(progress->body);
  EXPECT_EQ(std::string_view(p["progress"]["stage"]), "Idea Match complete");
  EXPECT_EQ(std::string_view(p["progress"]["detail"]),
            "Ranked 6 returned opportunities from 6 current open opportunities");
  EXPECT_EQ(int64_t(p["progress"]["percent"]), 100);
  // The log's end line carries the same counts.
  const std::string ended = program.logLine("idea match ended after ");
  EXPECT_TRUE(
      ended.ends_with(": Idea Match complete — Ranked 6 returned opportunities from 6 "
                      "current open opportunities"))
      << ended;
  EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
}

}  // namespace
}  // namespace orvanta
