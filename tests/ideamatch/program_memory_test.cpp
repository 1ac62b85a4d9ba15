#include "ideamatch/program_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "matching/award_link.hpp"
#include "matching/concepts.hpp"
#include "matching/text_model.hpp"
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

// The lexical cosine as it was computed before it stopped building the idf map
// and the idea's vector. The sums must run in the same order: the cosines are
// compared bit for bit.
double referenceCosine(std::string_view idea, std::string_view text) {
  const TermMap counts = tokenize(idea);
  const TermMap award = tokenize(text);
  const double once = 1 + std::log(1.5);
  TermMap idf;
  for (const auto& [token, count] : counts) idf[token] = award.contains(token) ? 1.0 : once;
  for (const auto& [token, count] : award) idf.try_emplace(token, once);
  return cosine(vectorizeTF(counts, idf), vectorizeTF(award, idf));
}

// The similarity as it was computed before.
std::int64_t referenceSimilarity(std::string_view idea, const FundedProject& p) {
  const bool titleOnly = p.Abstract.find_first_not_of(" \t\r\n") == std::string::npos &&
                         asciiLower(trimSpaceView(p.Source)) == "qru spa workbook";
  const std::string text = trimSpace(p.Title + ". " + p.Abstract);
  if (trimSpaceView(idea).empty() || ideaMatchWordCount(text) < (titleOnly ? 4 : 8)) return 0;
  const TermMap counts = tokenize(idea);
  const TermMap award = tokenize(text);
  const std::int64_t lexical = similarityScore(referenceCosine(idea, text));
  const std::int64_t semantic =
      ideaMatchSymmetricSemantic(semanticProfile(idea), semanticProfile(text));
  std::vector<std::pair<std::string, double>> terms;
  for (const auto& [token, count] : counts) {
    double weight = 1 + std::log(std::max(1.0, count));
    if (token.find('_') != std::string::npos) weight *= 1.45;
    std::string joined = token;
    std::erase(joined, '_');
    if (ideaMatchMemoryGeneric(joined)) weight *= 0.45;
    terms.emplace_back(token, weight);
  }
  std::ranges::sort(terms);
  double total = 0, found = 0;
  for (const auto& [token, weight] : terms) total += weight;
  for (const auto& [token, weight] : terms) {
    if (award.contains(token)) found += weight;
  }
  const std::int64_t cover = total <= 0 ? 0 : ideaMatchClampScore(100 * found / total);
  const std::int64_t raw =
      ideaMatchClampScore(0.52 * lexical + 0.30 * semantic + 0.18 * cover);
  std::int64_t similarity = ideaMatchClampScore(100 * (1 - std::exp(-raw / 39.0)));
  if (titleOnly) similarity = std::min<std::int64_t>(similarity, 78);
  return similarity;
}

// Short and long texts from a small vocabulary with generic words, repeats and
// table concepts, so that either vector can be the smaller one.
TEST(ProgramMemory, SimilarityMatchesTheReferenceOverACorpus) {
  const std::vector<std::string> words = {
      "federated",  "learning", "intrusion", "detection", "network",  "security", "privacy",
      "data",       "model",    "control",   "utilities", "coastal",  "erosion",  "machine",
      "compilers",  "runtime",  "students",  "curriculum", "grid",    "sensor",   "attacks",
      "benchmark",  "testbed",  "regional",  "small",     "design",   "framework", "quantum",
      "graph",      "neural",   "robust",    "energy",    "water",    "climate",  "soil"};
  std::uint64_t seed = 12345;
  auto next = [&seed](std::uint64_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((seed >> 33) % n);
  };
  auto text = [&](std::size_t n) {
    std::string t;
    for (std::size_t i = 0; i < n; ++i) {
      t += words[next(words.size())] + (next(9) == 0 ? ", " : " ");
    }
    return t;
  };
  const std::vector<std::string> ideas = {kIdeaAbstract, text(6), text(12), text(40), text(220)};
  std::vector<FundedProject> corpus;
  for (int i = 0; i < 120; ++i) {
    const bool workbook = i % 10 == 0;
    corpus.push_back(project("p" + std::to_string(i), text(3 + next(8)),
                             workbook ? "" : text(4 + next(i % 2 == 0 ? 30 : 160)), "",
                             workbook ? "QRU SPA Workbook" : ""));
  }
  corpus.push_back(project("close", "Intrusion detection", kCyberAbstract));
  int compared = 0;
  for (const std::string& idea : ideas) {
    for (const FundedProject& p : corpus) {
      const std::string text = p.Title + ". " + p.Abstract;
      EXPECT_EQ(ideaMatchMemoryLexicalCosine(idea, text), referenceCosine(idea, text)) << p.ID;
      const std::int64_t reference = referenceSimilarity(idea, p);
      EXPECT_EQ(ideaMatchMemorySimilarity(idea, p), reference) << p.ID << " / " << idea;
      compared += reference > 0 ? 1 : 0;
    }
  }
  EXPECT_GT(compared, 400);  // the corpus is not all gated out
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
