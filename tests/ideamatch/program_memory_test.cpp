#include "ideamatch/program_memory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ideamatch/idea_retrieval.hpp"
#include "matching/award_link.hpp"
#include "../ideamatch/idea_fixture.hpp"

namespace orvanta {
namespace {

using test_support::ideaOpportunity;
using test_support::kIdeaAbstract;

const std::string kCyberAbstract =
    "We develop machine learning methods that detect network intrusion attacks on industrial "
    "control networks of small utilities, using federated models evaluated on benchmark "
    "datasets and a regional testbed.";

FundedProject project(std::string id, std::string title, std::string abstract,
                      std::string program = "Secure and Trustworthy Cyberspace",
                      std::string source = "") {
  FundedProject p;
  p.ID = std::move(id);
  p.Title = std::move(title);
  p.Abstract = std::move(abstract);
  p.Program = std::move(program);
  p.Sponsor = "National Science Foundation";
  p.Agency = "NSF";
  p.Source = std::move(source);
  return p;
}

Opportunity cyberOpportunity() {
  return ideaOpportunity("opp-cyber", "Secure and Trustworthy Cyberspace",
                         "Research on cybersecurity and privacy.", "CISE");
}

TEST(ProgramMemory, GenericStemsCompareTokensExactly) {
  EXPECT_TRUE(ideaMatchMemoryGeneric("comput"));
  EXPECT_TRUE(ideaMatchMemoryGeneric("develop"));
  EXPECT_FALSE(ideaMatchMemoryGeneric("evaluat"));
  EXPECT_FALSE(ideaMatchMemoryGeneric("computing"));
}

TEST(ProgramMemory, SimilarityGatesAndWorkbookCap) {
  const FundedProject close = project("a", "Intrusion detection", kCyberAbstract);
  EXPECT_EQ(ideaMatchMemorySimilarity("   ", close), 0);
  EXPECT_GE(ideaMatchMemorySimilarity(kIdeaAbstract, close), 60);
  // Title and abstract together have 7 words.
  EXPECT_EQ(ideaMatchMemorySimilarity(kIdeaAbstract,
                                      project("b", "Intrusion", "network attacks detect small utilities ok")),
            0);
  // A title-only workbook row: 4 words suffice, and it never beats 78.
  const FundedProject workbook =
      project("w", "Federated network intrusion detection", "", "", " qru spa WORKBOOK ");
  const std::int64_t sim = ideaMatchMemorySimilarity(kIdeaAbstract, workbook);
  EXPECT_GT(sim, 0);
  EXPECT_LE(sim, 78);
  const FundedProject same =
      project("s", kIdeaAbstract, "", "", "QRU SPA Workbook");  // long title, would score high
  EXPECT_EQ(ideaMatchMemorySimilarity(kIdeaAbstract, same), 78);
}

TEST(ProgramMemory, LinkGateAndFit) {
  struct Case {
    std::int64_t sim, confidence;
    bool qualifies;
  } cases[] = {{34, 96, false}, {34, 99, true}, {100, 84, false}, {100, 85, true}, {33, 100, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ideaMatchMemoryLinkQualifies(c.sim, c.confidence), c.qualifies)
        << c.sim << " x " << c.confidence;
  }
  auto items = [](std::vector<std::int64_t> sims) {
    std::vector<ideaMatchProgramMemoryEvidence> out;
    for (std::int64_t s : sims) out.push_back({.Similarity = s});
    return out;
  };
  EXPECT_EQ(ideaMatchProgramMemoryFit({}), 0);
  EXPECT_EQ(ideaMatchProgramMemoryFit(items({71})), 71);
  EXPECT_EQ(ideaMatchProgramMemoryFit(items({80, 60})), 75);
  EXPECT_EQ(ideaMatchProgramMemoryFit(items({90, 80, 70, 60})), 85);  // 64+17.6+7+2.4 = 91 -> 85.0
}

TEST(ProgramMemory, EligibilityEvidenceAndOrder) {
  const Opportunity opp = cyberOpportunity();
  ASSERT_TRUE(linkAwardToOpportunityProgram(project("x", "t", kCyberAbstract), opp).Matched);
  std::vector<FundedProject> projects = {
      // Skipped: blank abstract outside the workbook, 3-word workbook title, 7-word abstract.
      project("blank", "Federated network intrusion detection for utilities", ""),
      project("wb3", "Network intrusion detection", "", "Secure and Trustworthy Cyberspace",
              "QRU SPA Workbook"),
      project("short", "Machine learning network intrusion detection for industrial utilities",
              "detect network intrusion attacks on control networks"),
      // Unrelated: dropped below the floor.
      project("ocean", "Coastal ocean chemistry",
              "We study marine ecosystems, ocean chemistry and biological oceanography of "
              "coastal habitats and their seasonal processes."),
  };
  for (int i = 1; i <= 5; ++i) {
    FundedProject p = project("p" + std::to_string(i), "Intrusion detection " + std::to_string(i),
                              kCyberAbstract);
    p.AwardNumber = i == 1 ? " 2100001 " : "";
    p.SourceURL = "https://example.test/" + std::to_string(i);
    projects.push_back(p);
  }
  const std::vector<FundedProject> before = projects;
  auto scores = ideaMatchProgramMemoryForOpportunities(
      kIdeaAbstract, {opp, ideaOpportunity("opp-ocean", "Ocean Biology", "Marine.")}, projects);
  ASSERT_EQ(scores.size(), 1u);
  const ideaMatchProgramMemoryScore& s = scores.at("opp-cyber");
  ASSERT_EQ(s.Evidence.size(), 4u);  // the fifth adds nothing
  // Equal similarities keep ledger order.
  EXPECT_EQ(s.Evidence[0].AwardID, "2100001");
  EXPECT_EQ(s.Evidence[1].AwardID, "p2");
  EXPECT_EQ(s.Evidence[3].AwardID, "p4");
  EXPECT_EQ(s.Evidence[0].Source, "Historical funded project");
  EXPECT_EQ(s.Evidence[0].URL, "https://example.test/1");
  EXPECT_EQ(s.Evidence[0].Program, "Secure and Trustworthy Cyberspace");
  EXPECT_GE(s.Evidence[0].LinkScore, 85);
  EXPECT_EQ(s.Fit, s.Evidence[0].Similarity);
  EXPECT_EQ(projects.size(), before.size());
  EXPECT_TRUE(ideaMatchProgramMemoryForOpportunities("", {opp}, projects).empty());
}

TEST(ProgramMemory, OnlyTheMostSimilar350AreLinked) {
  // 350 close projects of another programme outrank one linked project that
  // is slightly less similar; it is never walked.
  std::vector<FundedProject> projects(
      350, project("other", "Intrusion detection", kCyberAbstract, "Ocean Biology"));
  FundedProject linked = project("linked", "Intrusion detection", kCyberAbstract);
  linked.Abstract += " Additional unrelated sentence about budgets and meetings schedules.";
  ASSERT_LT(ideaMatchMemorySimilarity(kIdeaAbstract, linked),
            ideaMatchMemorySimilarity(kIdeaAbstract, projects.front()));
  projects.insert(projects.begin(), linked);
  EXPECT_TRUE(ideaMatchProgramMemoryForOpportunities(kIdeaAbstract, {cyberOpportunity()}, projects)
                  .empty());
  projects.pop_back();
  EXPECT_EQ(ideaMatchProgramMemoryForOpportunities(kIdeaAbstract, {cyberOpportunity()}, projects)
                .size(),
            1u);
}

TEST(ProgramMemory, FirstNonEmptyIdea) {
  EXPECT_EQ(firstNonEmptyIdea({"", "  ", " b ", "c"}), "b");
  EXPECT_EQ(firstNonEmptyIdea({" ", ""}), "");
  EXPECT_EQ(firstNonEmptyIdea({}), "");
}

TEST(ProgramMemory, QueryRoutes) {
  struct Case {
    std::string idea;
    std::vector<std::string> routes;
  } cases[] = {
      {"The cat.", {}},
      {"Glaciers.", {"glaciers"}},
      // Two terms and one phrase: the quoted phrase, the pair, the first term.
      {"Quantum glaciers.", {"\"quantum glaciers\"", "glaciers AND quantum", "glaciers"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ideaMatchNSFMemoryQueries(c.idea), c.routes) << c.idea;
  // Two phrases and at least four terms: the phrases and three pairs only.
  const auto routes = ideaMatchNSFMemoryQueries(kIdeaAbstract);
  ASSERT_EQ(routes.size(), 5u);
  EXPECT_EQ(routes[0].front(), '"');
  EXPECT_EQ(routes[1].front(), '"');
  for (int i = 2; i < 5; ++i) EXPECT_NE(routes[i].find(" AND "), std::string::npos) << routes[i];
}

}  // namespace
}  // namespace orvanta
