// The built program with the cloud AI engine against the fake cloud AI
// service: the key set through its route, idea matches ranked through the
// service's embeddings and judgments, failures that only add a warning, and
// the key nowhere in what the program shows or writes.

#include <gtest/gtest.h>
#include <httplib.h>
#include <simdjson.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/version.hpp"
#include "ideamatch/idea_fixture.hpp"
#include "support/fake_cloud_ai.hpp"
#include "support/fake_server.hpp"
#include "support/program.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using fake::FakeCloudAI;
using test_support::Program;

// The test searches replies and files for this exact text, so it has to be distinctive enough not
// to turn up by chance.
const std::string kKey = "sk-e2e-SECRET-key-4242";

// The engine name is sent with blanks and capitals, while the replies must name it as openai.
// extra lands unescaped inside the JSON string of the abstract, so it must contain no quotes or
// backslashes.
std::string ideaBody(const std::string& extra) {
  return R"({"useAI":true,"aiEngine":" OpenAI ","abstract":")" + test_support::kIdeaAbstract +
         extra + R"("})";
}

std::string fileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The steps build on each other: the key stored first serves the later matches, and a failure
// switched on in the fake service is not switched off again. The program is judged by its HTTP
// replies, by the requests the fake server recorded and by the files it leaves.
TEST(CloudAIProgram, RanksThroughTheServiceAndNeverShowsTheKey) {
  fake::FakeServer server;
  FakeCloudAI service(server);
  Program program;
  // The service address and the state are put in place before serve starts the program.
  program.pointServicesAt(server.origin());
  State state = test_support::ideaState();
  state.Version = kVersion;
  program.writeState(state);
  const int port = program.serve();
  ASSERT_NE(port, 0);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);

  // The key goes in with a blank on each side; the Authorization check below expects it without
  // them.
  auto stored =
      client.Post("/api/openai-key", R"({"key":" )" + kKey + R"( "})", "application/json");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->status, 200) << stored->body;
  // No match has been asked for yet, so this one call comes from storing the key.
  EXPECT_EQ(server.count("POST", "/v1/embeddings"), 1u);

  // Ranked through the service: every open opportunity embedded and judged.
  auto reply = client.Post("/api/idea-match", ideaBody(""), "application/json");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  // doc and the views taken from it point into the parser's memory and end with its next parse, so
  // each reply is checked before the next one is parsed.
  simdjson::dom::parser parser;
  simdjson::dom::element doc = parser.parse(reply->body);
  EXPECT_EQ(std::string_view(doc["aiEngine"]), "openai");
  EXPECT_TRUE(bool(doc["aiAssisted"]));
  EXPECT_EQ(std::string_view(doc["aiModel"]), "gpt-5.6-sol");
  EXPECT_EQ(int64_t(doc["aiEmbedded"]), 6);
  EXPECT_EQ(int64_t(doc["aiCandidatePool"]), 6);
  EXPECT_EQ(int64_t(doc["aiJudged"]), 6);
  EXPECT_TRUE(doc["aiWarning"].error());  // left out when empty
  for (simdjson::dom::element r : simdjson::dom::array(doc["results"])) {
    EXPECT_GT(int64_t(r["aiEmbeddingFit"]), 0);
    EXPECT_GT(int64_t(r["aiJudgeFit"]), 0);
    EXPECT_TRUE(std::string_view(r["why"].at(0)).starts_with("AI judge: "));
  }
  for (const fake::RecordedRequest& r : server.requests()) {
    if (r.path.starts_with("/v1/")) {
      EXPECT_EQ(r.header("Authorization"), "Bearer " + kKey);
    }
  }
  EXPECT_EQ(service.judgeBatches().size(), 1u);

  // A failing judge batch whose error quotes the key: a warning, redacted.
  service.setJudge("opp-cyber", FakeCloudAI::Judge::Failing);
  // The first match judged all six in a single batch, so one failing opportunity now leaves none
  // of them judged. The added sentence makes the abstract a different idea.
  reply =
      client.Post("/api/idea-match", ideaBody(" The team shares open tools."), "application/json");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  doc = parser.parse(reply->body);
  EXPECT_TRUE(doc["aiJudged"].error());  // none judged: left out
  const std::string_view warning = doc["aiWarning"];
  EXPECT_TRUE(
      warning.starts_with("Some AI judge batches failed; ORVANTA retained exhaustive "
                          "embedding + deterministic scores for those candidates. "
                          "OpenAI HTTP 500: judge overloaded for "))
      << warning;
  // The fake error quotes the key, so the marker shows that the message was kept and the key
  // replaced within it.
  EXPECT_NE(warning.find("(key [redacted])"), std::string_view::npos);
  EXPECT_EQ(simdjson::dom::array(doc["results"]).size(), 6u);

  // The embeddings failing for a new idea: the deterministic ranking stands.
  service.setEmbeddings(FakeCloudAI::Embeddings::Failing);
  reply = client.Post("/api/idea-match", ideaBody(" The pilot runs at two utilities."),
                      "application/json");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  doc = parser.parse(reply->body);
  EXPECT_EQ(std::string_view(doc["aiWarning"]),
            "AI semantic retrieval failed: OpenAI HTTP 503: embeddings unavailable");
  EXPECT_TRUE(doc["aiAssisted"].error());
  EXPECT_EQ(std::string_view(doc["aiEngine"]), "openai");
  simdjson::dom::array results = doc["results"];
  EXPECT_EQ(results.size(), 6u);
  for (simdjson::dom::element r : results) EXPECT_TRUE(r["aiJudgeFit"].error());
  std::vector<std::string> fallbackOrder;
  for (simdjson::dom::element r : results)
    fallbackOrder.emplace_back(std::string_view(r["opportunityId"]));
  // The same abstract without AI, down to the added sentence: another text could rank differently
  // and make the comparison of the two orders meaningless.
  auto deterministic = client.Post("/api/idea-match",
                                   R"({"useAI":false,"abstract":")" + test_support::kIdeaAbstract +
                                       R"( The pilot runs at two utilities."})",
                                   "application/json");
  ASSERT_TRUE(deterministic);
  ASSERT_EQ(deterministic->status, 200) << deterministic->body;
  simdjson::dom::parser deterministicParser;
  std::vector<std::string> deterministicOrder;
  for (simdjson::dom::element r :
       simdjson::dom::array(deterministicParser.parse(deterministic->body)["results"]))
    deterministicOrder.emplace_back(std::string_view(r["opportunityId"]));
  EXPECT_EQ(fallbackOrder, deterministicOrder);

  // The key shows in no reply, record or file but its own.
  for (const char* path : {"/api/state", "/api/progress"}) {
    auto shown = client.Get(path);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->body.find(kKey), std::string::npos) << path;
  }
  // Stopping the program first means that it no longer changes its files while they are searched.
  EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
  // Counts the logs that were searched, so the test cannot pass by finding no log at all.
  std::size_t logs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(program.folder())) {
    // Skipped are the program file itself and the one file where the key belongs.
    if (!entry.is_regular_file() || entry.path().filename() == "orvanta" ||
        entry.path().filename() == "openai_api_key.txt") {
      continue;
    }
    if (entry.path().filename() == "orvanta.log") ++logs;
    EXPECT_EQ(fileText(entry.path()).find(kKey), std::string::npos) << entry.path();
  }
  EXPECT_EQ(logs, 1u);
}

}  // namespace
}  // namespace orvanta
