#include "ideamatch/neural_engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "ideamatch/neural_dense.hpp"

namespace orvanta {
namespace {

const std::string kIdea =
    "We study coastal erosion, integrating research and education through a curriculum and "
    "workshops for the community.";

Opportunity opportunity(std::string id, std::string title) {
  Opportunity o;
  o.ID = std::move(id);
  o.Title = std::move(title);
  o.Synopsis = "Research on coastal processes.";
  return o;
}

ideaMatchDeepCandidate candidate(std::string id) {
  ideaMatchDeepCandidate c;
  ideaMatchResult& r = c.Result;
  r.OpportunityID = std::move(id);
  r.ProgramMemoryBonus = 7;
  r.CurrentSolicitationFit = 60;
  r.Dimensions = {.Problem = 60, .Objectives = 60, .Methods = 60, .Domain = 60, .Outcomes = 60,
                  .ProgramIntent = 60, .Mechanism = 60, .Retrieval = 60};
  r.Why = {"deterministic"};
  r.Concerns = {"The Career/Fellowship mechanism may not fit.", "Budget is tight."};
  return c;
}

struct EngineRun {
  std::vector<Opportunity> opps;
  std::vector<ideaMatchDeepCandidate> candidates;
  Faculty person;
  State state;
  ideaMatchAIStatus apply(const std::map<std::string, std::int64_t>& scores,
                          const std::map<std::string, ideaMatchNeuralSignal>& signals,
                          const std::string& model = "") {
    ideaMatchEngineInput in{kIdea, state, person, candidates, opps};
    return applyIdeaMatchNeuralScores(in, scores, signals, model);
  }
};

TEST(NeuralDense, HashFeatureAndEmptyText) {
  localDenseVec v{};
  localHashFeature(v, "tok:model", 1.5);
  EXPECT_DOUBLE_EQ(v[250], 1.5);
  const localDenseVec empty = localAIDenseText("");
  EXPECT_TRUE(std::ranges::all_of(empty, [](double x) { return x == 0; }));
  const localDenseVec text = localAIDenseText("Coastal erosion models for R01 projects.");
  double norm = 0;
  for (double x : text) norm += x * x;
  EXPECT_NEAR(norm, 1.0, 1e-9);
  EXPECT_EQ(localOpportunityAIText(opportunity("a", "T")), "T\nT\n\n\n\n\n\nResearch on coastal processes.\n");
}

TEST(NeuralEngine, ClampsScoresAndFillsViews) {
  EngineRun run;
  run.opps = {opportunity("a", "Coastal Processes"), opportunity("b", "Coastal Processes"),
              opportunity("c", "Coastal Processes")};
  run.candidates = {candidate("a"), candidate("b"), candidate("c")};
  ideaMatchAIStatus status = run.apply({{"a", 130}, {"b", -5}},
                                       {{"b", {.Global = 150, .Core = 40, .Identity = -3}}});
  const ideaMatchResult& a = run.candidates[0].Result;
  const ideaMatchResult& b = run.candidates[1].Result;
  const ideaMatchResult& c = run.candidates[2].Result;
  EXPECT_EQ(a.AIEmbeddingFit, 100);
  EXPECT_EQ(a.AIGlobalSemanticFit, 100);
  EXPECT_EQ(a.AICoreSemanticFit, 100);
  EXPECT_EQ(a.AIProgramIdentityFit, 100);
  EXPECT_EQ(b.AIEmbeddingFit, 0);
  EXPECT_EQ(b.AIGlobalSemanticFit, 100);
  EXPECT_EQ(b.AICoreSemanticFit, 40);
  EXPECT_EQ(b.AIProgramIdentityFit, 0);
  EXPECT_EQ(c.AIEmbeddingFit, c.AICoreSemanticFit);  // the fallback fills all four
  for (const auto& cand : run.candidates) {
    EXPECT_EQ(cand.Result.ProgramMemoryBonus, 0);
    EXPECT_EQ(cand.Result.IdeaFit, cand.Result.AIJudgeFit);
    EXPECT_EQ(cand.Result.OverallFit, cand.Result.AIJudgeFit);
    EXPECT_EQ(cand.Result.Why.size(), 2u);
    EXPECT_NE(cand.Result.Why[0].find("Built-in neural AI (ORVANTA MiniLM-L6-v2 INT8)"),
              std::string::npos);
  }
  EXPECT_TRUE(status.Assisted);
  EXPECT_EQ(status.Engine, "builtin-neural");
  EXPECT_EQ(status.Model, "ORVANTA MiniLM-L6-v2 INT8");
  EXPECT_EQ(status.Embedded, 2);
  EXPECT_EQ(status.Judged, 3);
  EXPECT_EQ(status.Warning,
            "Built-in neural AI supplied semantic scores for 2 of 3 open opportunities; 1 "
            "missing vectors used ORVANTA's compact local semantic fallback.");
}

TEST(NeuralEngine, CAREERGates) {
  const Opportunity career = opportunity("career", "Faculty Early Career Development Program");
  Faculty assistant;
  assistant.ID = "p1";
  assistant.Title = "Assistant Professor";
  {
    EngineRun run;
    run.opps = {career};
    run.candidates = {candidate("career")};
    run.person = assistant;
    run.apply({{"career", 70}}, {}, "Model X");
    const ideaMatchResult& r = run.candidates[0].Result;
    EXPECT_EQ(r.Dimensions.Mechanism, 96);
    EXPECT_EQ(r.Concerns, std::vector<std::string>{"Budget is tight."});
    EXPECT_GE(r.AIInvestigatorFit, 90);
    EXPECT_GE(r.AIJudgeFit, 88);  // research-education integration floor
    EXPECT_FALSE(r.AIMechanismMismatch);
    EXPECT_NE(r.Why[0].find("Model X"), std::string::npos);
    EXPECT_NE(r.Why[0].find("recognized the CAREER mechanism"), std::string::npos);
  }
  EngineRun run;
  run.opps = {career};
  run.candidates = {candidate("career")};
  run.person = assistant;
  run.person.Title = "Professor";
  run.apply({{"career", 100}}, {});
  const ideaMatchResult& r = run.candidates[0].Result;
  EXPECT_TRUE(r.AIMechanismMismatch);
  EXPECT_LE(r.AIJudgeFit, 49);
  EXPECT_EQ(r.Concerns.size(), 2u);
}

TEST(NeuralEngine, MemoryBlendNeedsEveryGate) {
  const Opportunity o = opportunity("a", "Coastal Processes");
  auto judge = [&](std::int64_t memory, std::int64_t intent) {
    ideaMatchResult r = candidate("a").Result;
    r.AIEmbeddingFit = r.AIGlobalSemanticFit = r.AICoreSemanticFit = r.AIProgramIdentityFit = 40;
    r.ProgramMemoryFit = memory;
    r.Dimensions.ProgramIntent = intent;
    return localJudgeFit(localIdeaFactsOf(kIdea), Faculty{}, o, false, r).Fit;
  };
  EXPECT_GT(judge(100, 50), judge(84, 50));  // 0.94 x base + 0.06 x 100 lifts a base below 100
  EXPECT_EQ(judge(84, 50), judge(0, 50));
  EXPECT_EQ(judge(100, 49), judge(0, 49));
}

// Both sides name table concepts with little in common; only a low domain
// dimension makes that a conflict, and only outside CAREER does it cap the
// judge at 43.
TEST(NeuralEngine, DomainConflictNeedsLowDomain) {
  const std::string idea =
      "We design compilers and runtimes for heterogeneous computing on GPU accelerators.";
  Opportunity coastal = opportunity("a", "Coastal Engineering");
  coastal.Synopsis = "Coastal resilience and structural health monitoring of coastal engineering.";
  const localIdeaFacts facts = localIdeaFactsOf(idea);
  Opportunity compilers = opportunity("b", "Compilers and Runtimes");
  compilers.Synopsis = "Compilers, runtimes and heterogeneous computing on accelerators.";
  struct Case {
    const Opportunity& opp;
    std::int64_t domain;
    bool conflict;
  } cases[] = {{coastal, 10, true},     {coastal, 27, true},    {coastal, 28, false},
               {coastal, 90, false},    {compilers, 10, false}, {opportunity("c", ""), 10, false}};
  for (const Case& c : cases) {
    ideaMatchResult r = candidate(c.opp.ID).Result;
    r.Dimensions.Domain = c.domain;
    EXPECT_EQ(localDomainConflict(facts, c.opp, r), c.conflict) << c.opp.ID << " " << c.domain;
    r.AIEmbeddingFit = r.AIGlobalSemanticFit = r.AICoreSemanticFit = r.AIProgramIdentityFit = 90;
    r.Dimensions.ProgramIntent = r.Dimensions.Objectives = 90;
    const std::int64_t judge = localJudgeFit(facts, Faculty{}, c.opp, false, r).Fit;
    if (c.conflict) {
      EXPECT_EQ(judge, 43) << c.opp.ID << " " << c.domain;
    } else {
      EXPECT_GT(judge, 43) << c.opp.ID << " " << c.domain;
    }
  }
}

}  // namespace
// The judge reads the idea's facts once per run and each call's CAREER look
// once per candidate. The outcomes below were recorded when every candidate
// still worked them out from the texts itself, over ideas with and without
// education, people of each kind and calls with low and high domains.
TEST(NeuralEngine, RunWideFactsKeepEveryOutcome) {
  const std::vector<std::string> ideas = {
      kIdea,
      "We design compilers and runtimes for heterogeneous computing on GPU accelerators.",
      "Outreach workshops and education for the community about rocks.",
      ""};
  Opportunity careerCall = opportunity("career", "Faculty Early Career Development Program");
  Opportunity compilers = opportunity("compilers", "Compilers and Runtimes");
  compilers.Synopsis = "Compilers, runtimes and heterogeneous computing on accelerators.";
  Opportunity coastal = opportunity("coastal", "Coastal Engineering");
  coastal.Synopsis = "Coastal resilience and structural health monitoring of coastal engineering.";
  const std::vector<Opportunity> opps = {careerCall, compilers, coastal,
                                         opportunity("untitled", "")};
  const std::vector<std::string> titles = {"", "Assistant Professor", "Professor"};
  std::vector<std::string> outcomes;
  for (const std::string& idea : ideas) {
    for (const std::string& title : titles) {
      Faculty person;
      if (!title.empty()) {
        person.ID = "p1";
        person.Title = title;
      }
      std::vector<ideaMatchDeepCandidate> candidates;
      std::map<std::string, std::int64_t> scores;
      for (const Opportunity& o : opps) {
        for (std::int64_t domain : {10, 60}) {
          ideaMatchDeepCandidate c = candidate(o.ID);
          c.Result.Dimensions.Domain = domain;
          c.Result.Dimensions.Mechanism = domain == 10 ? 40 : 60;
          c.Result.ResearcherFit = 70;
          candidates.push_back(std::move(c));
        }
        scores[o.ID] = o.ID == "compilers" ? 80 : o.ID == "coastal" ? 95 : 25;
      }
      State state;
      ideaMatchEngineInput in{idea, state, person, candidates, opps};
      applyIdeaMatchNeuralScores(in, scores, {}, "");
      std::string line;
      for (const ideaMatchDeepCandidate& c : candidates) {
        const ideaMatchResult& r = c.Result;
        line += std::to_string(r.AIJudgeFit) + "/" + std::to_string(r.OverallFit) + "/" +
                std::to_string(r.Dimensions.Mechanism) + "/" +
                std::to_string(r.AIInvestigatorFit) + (r.AIMechanismMismatch ? "m" : "") +
                (r.Why[0].find("CAREER") != std::string::npos ? "c" : "") + " ";
      }
      outcomes.push_back(line);
    }
  }
  const std::vector<std::string> recorded = {
      "44/44/40/0 52/52/60/0 59/59/40/0 65/65/60/0 "
      "63/63/40/0 69/69/60/0 44/44/40/0 51/51/60/0 ",
      "44/49/96/90c 88/88/96/90c 59/57/40/43 65/63/60/43 "
      "63/61/40/43 69/66/60/43 44/44/40/43 51/50/60/43 ",
      "42/42/40/43m 47/47/60/43m 59/57/40/43 65/63/60/43 "
      "63/61/40/43 69/66/60/43 44/44/40/43 51/50/60/43 ",
      "44/44/40/0 51/51/60/0 59/59/40/0 65/65/60/0 "
      "43/43/40/0 69/69/60/0 44/44/40/0 51/51/60/0 ",
      "44/49/84/90 59/62/84/90 59/57/40/43 65/63/60/43 "
      "43/43/40/43 69/66/60/43 44/44/40/43 51/50/60/43 ",
      "42/42/40/43m 47/47/60/43m 59/57/40/43 65/63/60/43 "
      "43/43/40/43 69/66/60/43 44/44/40/43 51/50/60/43 ",
      "44/44/40/0 51/51/60/0 59/59/40/0 65/65/60/0 "
      "63/63/40/0 69/69/60/0 44/44/40/0 51/51/60/0 ",
      "44/49/90/90 82/83/90/90 59/57/40/43 65/63/60/43 "
      "63/61/40/43 69/66/60/43 44/44/40/43 51/50/60/43 ",
      "42/42/40/43m 47/47/60/43m 59/57/40/43 65/63/60/43 "
      "63/61/40/43 69/66/60/43 44/44/40/43 51/50/60/43 ",
      "44/44/40/0 51/51/60/0 59/59/40/0 65/65/60/0 "
      "63/63/40/0 69/69/60/0 44/44/40/0 51/51/60/0 ",
      "44/49/84/90 59/62/84/90 59/57/40/43 65/63/60/43 "
      "63/61/40/43 69/66/60/43 44/44/40/43 51/50/60/43 ",
      "42/42/40/43m 47/47/60/43m 59/57/40/43 65/63/60/43 "
      "63/61/40/43 69/66/60/43 44/44/40/43 51/50/60/43 ",
  };
  EXPECT_EQ(outcomes, recorded);
}

}  // namespace orvanta
