/*
 * Checks the index status and search routes by calling them through a router and comparing status
 * codes and bodies. A test that needs an index builds it before its first request, since the
 * handlers look for it on disk. The expected codes separate the causes: 405 for the wrong method,
 * 400 for an unusable request, 412 for an index that is missing or refused, and 500 for a search
 * that fails after those checks.
 */
#include "ideamatch/discovery_routes.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include "app/routes.hpp"
#include "discovery_fixture.hpp"
#include "support/route_call.hpp"

namespace orvanta {
namespace {

using test_support::DiscoveryFolder;
using test_support::DiscoveryIndexLayout;
using test_support::twelveProjects;

class DiscoveryRoutes : public DiscoveryFolder {
 protected:
  Reply call(const std::string& method, const std::string& path, std::string body = "") {
    return test_support::callRoute(router, method, path, std::move(body));
  }
  Reply search(std::string body) {
    return call("POST", "/api/funded-project-discovery", std::move(body));
  }
  // The number of results of a successful search reply.
  static std::size_t resultCount(const Reply& reply) {
    // The array refers to memory owned by the parser, so the parser must live until the size is
    // read.
    simdjson::dom::parser parser;
    simdjson::dom::array results;
    EXPECT_FALSE(parser.parse(reply.body)["results"].get_array().get(results)) << reply.body;
    return results.size();
  }

  void SetUp() override {
    DiscoveryFolder::SetUp();
    registerRoutes(app, router, [] {});
  }

  Router router;
};

// No index is built here: the status route still answers 200 and puts the state in the body, while
// a search is refused with 412.
TEST_F(DiscoveryRoutes, MethodsAndReadiness) {
  Reply r = call("POST", "/api/discovery-index/status");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.body, "GET required\n");
  r = call("GET", "/api/funded-project-discovery");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.body, "POST required\n");

  r = call("GET", "/api/discovery-index/status");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find(R"("status":"not-available")"), std::string::npos);
  r = search(R"({"query":"quantum"})");
  EXPECT_EQ(r.status, 412);
  EXPECT_EQ(r.body,
            "Funded Project Discovery requires ORVANTA_Funding_Intelligence_data/discovery_index "
            "beside the ORVANTA executable.\n");
}

TEST_F(DiscoveryRoutes, RefusedRequests) {
  build(twelveProjects());
  // A null body gets the same answer as a blank query. The last query passes the request checks
  // and fails only in the search, hence 500 instead of 400.
  struct Case {
    std::string body;
    int status;
    std::string text;
  } cases[] = {
      {"", 400, "invalid discovery search request"},
      {"{\"query\":", 400, "invalid discovery search request"},
      {R"({"query":"quantum","top":"5"})", 400, "invalid discovery search request"},
      {R"({"query":"quantum","top":2.5})", 400, "invalid discovery search request"},
      {R"({"query":" \n "})", 400, "enter a research idea to search funded history"},
      {"null", 400, "enter a research idea to search funded history"},
      {R"({"query":")" + std::string(20001, 'q') + "\"}", 400,
       "research idea is too long (20,000 character maximum)"},
      {R"({"query":"the 2024 AI"})", 500,
       "Funded Project Discovery could not search the index: the idea contains no usable search "
       "terms"},
  };
  for (const auto& c : cases) {
    Reply r = search(c.body);
    EXPECT_EQ(r.status, c.status) << c.body.substr(0, 40);
    EXPECT_EQ(r.body, c.text + "\n") << c.body.substr(0, 40);
  }
}

TEST_F(DiscoveryRoutes, BodyLimitAndCharacterLimit) {
  build(twelveProjects());
  // 20,000 characters of two bytes each pass; the same in a body past 1 MiB does not.
  std::string idea;
  // Every tenth character is a one-byte space, so the idea takes 18,000 * 2 + 2,000 = 38,000
  // bytes. Its passing shows that the limit counts characters, not bytes.
  for (int i = 0; i < 20000; ++i) idea += (i % 10 == 9) ? " " : "é";
  const std::string body = R"({"query":")" + idea + "\"}";
  // Spaces after the JSON bring the body to exactly 1,048,576 bytes, which is still accepted; the
  // later request adds one more, so only the length differs.
  Reply r = search(body + std::string((1 << 20) - body.size(), ' '));
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find(R"("results":[],"programSignals":[])"), std::string::npos);
  r = search(body + std::string((1 << 20) + 1 - body.size(), ' '));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "invalid discovery search request\n");
}

TEST_F(DiscoveryRoutes, SearchReply) {
  build(twelveProjects());
  Reply r = search(R"({"query":"  quantum  ","top":2} trailing words)");
  ASSERT_EQ(r.status, 200) << r.body;
  simdjson::dom::parser parser;
  simdjson::dom::element doc = parser.parse(r.body);
  EXPECT_EQ(std::string_view(doc["query"]), "quantum");
  EXPECT_EQ(std::int64_t(doc["projectCount"]), 12);
  EXPECT_GE(std::int64_t(doc["searchMs"]), 0);
  EXPECT_EQ(std::string_view(doc["status"]["status"]), "ready");
  // The text is compared whole, so key order counts, and p1 must have no programRefs key because
  // its list is empty. Both similarities are 100 although p1's cosine is only 13763 / 32767: the
  // scale reaches its top well below 1.
  EXPECT_EQ(
      simdjson::to_string(doc["results"]),
      R"([{"project":{"id":"p0","awardId":"A-p0","title":"Title 0","program":"Quantum Leap",)"
      R"("agency":"NSF","year":2020,"source":"NSF","programRefs":[{"label":"Quantum Leap"}]},)"
      R"("similarity":100,"cosine":1},)"
      R"({"project":{"id":"p1","awardId":"A-p1","title":"Title 1","program":"Sensors",)"
      R"("agency":"NSF","year":2020,"source":"NSF"},"similarity":100,"cosine":0.42002624}])");
  // Signals cover only the results returned: p3 is also Quantum Leap at NSF, but a top of 2 leaves
  // it out. p0 names that program twice, as program and as reference, and still counts once.
  EXPECT_EQ(simdjson::to_string(doc["programSignals"]),
            R"([{"program":"Quantum Leap","agency":"NSF","projects":1,"strongest":100,)"
            R"("average":100,"representativeId":"p0"},{"program":"Sensors","agency":"NSF",)"
            R"("projects":1,"strongest":100,"average":100,"representativeId":"p1"}])");
}

TEST_F(DiscoveryRoutes, TopDefaultsToFiftyAndStopsAtAHundred) {
  DiscoveryIndexLayout layout;
  layout.blockSize = 64;
  // All 160 projects match, with weights 100 to 259. That is more than the maximum of 100, so the
  // limit alone decides each count.
  for (int i = 0; i < 160; ++i) {
    layout.projects.push_back({"m" + std::to_string(i),
                               "T",
                               "P",
                               "NSF",
                               {},
                               {{"quantum", static_cast<std::int16_t>(100 + i)}},
                               {},
                               {}});
  }
  build(layout);
  struct Case {
    std::string body;
    std::size_t results;
  } cases[] = {{R"({"query":"quantum"})", 50},
               {R"({"query":"quantum","top":0})", 50},
               {R"({"query":"quantum","top":-3})", 50},
               {R"({"query":"quantum","top":7})", 7},
               {R"({"query":"quantum","top":500})", 100}};
  for (const auto& c : cases) EXPECT_EQ(resultCount(search(c.body)), c.results) << c.body;
}

TEST_F(DiscoveryRoutes, DamagedIndexAnswers500) {
  DiscoveryIndexLayout layout = twelveProjects();
  // The index still opens with this damage; it shows when the postings of "quantum" are read,
  // hence 500 and not 412.
  layout.damage = test_support::DiscoveryDamage::OrdinalOutOfRange;
  build(layout);
  Reply r = search(R"({"query":"quantum"})");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body,
            "Funded Project Discovery could not search the index: posting project ordinal out of "
            "range\n");
}

TEST_F(DiscoveryRoutes, InvalidIndexAnswers412) {
  // Unary plus turns each lambda into a function pointer, as two lambdas have different types and
  // could not share one list. The first change counts 2^33 projects, beyond 32-bit ordinals; the
  // second names a path outside the index folder.
  for (auto change : {+[](DiscoveryIndexLayout& s) { s.projectCount = 1ull << 33; },
                      +[](DiscoveryIndexLayout& s) { s.pathOf["postings"] = "../postings.bin"; }}) {
    std::filesystem::remove_all(indexDir());
    DiscoveryIndexLayout layout = twelveProjects();
    change(layout);
    build(layout);
    EXPECT_EQ(search(R"({"query":"quantum"})").status, 412);
  }
}

TEST_F(DiscoveryRoutes, CountsThatLieAnswer412WithTheReason) {
  DiscoveryIndexLayout layout = twelveProjects();
  // This count fits in 32 bits, so it is refused for disagreeing with the blocks' total of 5 + 5 +
  // 2 = 12.
  layout.projectCount = 300000000;
  build(layout);
  const std::string message =
      "The discovery index is incomplete or incompatible: the manifest counts 300,000,000 "
      "projects but the metadata blocks list 12. Rebuild it with ORVANTA Discovery Index Builder.";
  Reply r = call("GET", "/api/discovery-index/status");
  EXPECT_NE(r.body.find(R"("ready":false,"status":"invalid","message":")" + message + "\""),
            std::string::npos)
      << r.body;
  r = search(R"({"query":"quantum"})");
  EXPECT_EQ(r.status, 412);
  EXPECT_EQ(r.body, message + "\n");
}

}  // namespace
}  // namespace orvanta
