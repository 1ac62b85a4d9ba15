/*
 * Checks how a neural similarity score is fused with a deterministic fit to rate a research idea
 * against funding calls. The helpers build calls and candidates with middling values; EngineRun
 * hands them to applyIdeaMatchNeuralScores, which writes its results into the candidates and
 * returns a status for the run. Some tests bypass that path and call localJudgeFit or
 * ideaMatchNeuralFusedFit directly to pin the arithmetic. The expected fits rest on one rule: the
 * fit moves by half the neural view's distance from 50, is compressed above 82, and then meets
 * floors and caps. The last test compares a grid of runs with recorded strings.
 */
#include "ideamatch/neural_engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/neural_dense.hpp"

namespace orvanta {
namespace {

// The wording matters: it names several education activities and says that research and education
// are integrated, which together unlock the highest CAREER mechanism score (96) and the judge
// floor of 88. Rewording it can change the expected numbers below.
const std::string kIdea =
    "We study coastal erosion, integrating research and education through a curriculum and "
    "workshops for the community.";

// The fixed synopsis has no CAREER wording, so the title passed in decides whether a call is
// treated as one.
Opportunity opportunity(std::string id, std::string title) {
  Opportunity o;
  o.ID = std::move(id);
  o.Title = std::move(title);
  o.Synopsis = "Research on coastal processes.";
  return o;
}

// The fit and all dimensions start at 60, so a test can change one input and trace the result to
// it. The bonus of 7 is nonzero so that its reset can be seen, and the two concerns let a test
// tell the removal of the mechanism concern from the loss of an unrelated one.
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

// Owns everything the engine input refers to. Fill the fields first, then call apply, and read the
// outcome from candidates, which the engine updates in place.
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
  // Starting from zeros means that index 250 holds just this feature's weight, so the check pins
  // both the bucket and the sign that the hash gives it.
  localDenseVec v{};
  localHashFeature(v, "tok:model", 1.5);
  EXPECT_DOUBLE_EQ(v[250], 1.5);
  // Text without features must give the zero vector, since there is no length to divide by. Other
  // text is scaled to unit length, which the sum of squares below confirms.
  const localDenseVec empty = localAIDenseText("");
  EXPECT_TRUE(std::ranges::all_of(empty, [](double x) { return x == 0; }));
  const localDenseVec text = localAIDenseText("Coastal erosion models for R01 projects.");
  double norm = 0;
  for (double x : text) norm += x * x;
  EXPECT_NEAR(norm, 1.0, 1e-9);
  // The title is written twice, and fields left empty still add their line breaks. The exact
  // string is pinned because a change in this layout changes the text that is embedded.
  EXPECT_EQ(localOpportunityAIText(opportunity("a", "T")), "T\nT\n\n\n\n\n\nResearch on coastal processes.\n");
}

TEST(NeuralEngine, ClampsScoresAndFillsViews) {
  EngineRun run;
  run.opps = {opportunity("a", "Coastal Processes"), opportunity("b", "Coastal Processes"),
              opportunity("c", "Coastal Processes")};
  run.candidates = {candidate("a"), candidate("b"), candidate("c")};
  // The three calls cover three sources of views. Call a has a score but no signal, so 130 is
  // clamped to 100 and copied to all views. Call b has its own signal, clamped field by field: 150
  // becomes 100, 40 stays and -3 becomes 0. Call c has neither and takes the local fallback.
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
    // The engine puts its own sentence in front of the deterministic reason rather than replacing
    // it, hence two entries with the neural one first.
    EXPECT_EQ(cand.Result.Why.size(), 2u);
    EXPECT_NE(cand.Result.Why[0].find("Built-in neural AI (ORVANTA MiniLM-L6-v2 INT8)"),
              std::string::npos);
  }
  EXPECT_TRUE(status.Assisted);
  EXPECT_EQ(status.Engine, "builtin-neural");
  EXPECT_EQ(status.Model, "ORVANTA MiniLM-L6-v2 INT8");
  // Embedded counts the calls that got a supplied score, while Judged also includes the one served
  // by the fallback.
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
    // By the fusion rule alone this would be 60 + 0.5 x (70 - 50) = 70, so reaching 88 below shows
    // that the floor was applied. The mechanism concern goes because this researcher is eligible,
    // while the budget concern has to survive.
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
  // Even the highest neural score must not lift an ineligible researcher: the fused 83 is held at
  // 49 or less, and the mechanism concern stays in the list.
  run.apply({{"career", 100}}, {});
  const ideaMatchResult& r = run.candidates[0].Result;
  EXPECT_TRUE(r.AIMechanismMismatch);
  EXPECT_LE(r.AIJudgeFit, 49);
  EXPECT_EQ(r.Concerns.size(), 2u);
}

TEST(NeuralEngine, MemoryBlendNeedsEveryGate) {
  // Setting all four views to 40 makes their weights irrelevant, so the result depends on the
  // memory and intent gates alone. The judge is called directly, with no researcher and no CAREER
  // call, to keep other floors and caps out.
  auto judge = [&](std::int64_t memory, std::int64_t intent) {
    ideaMatchResult r = candidate("a").Result;
    r.AIEmbeddingFit = r.AIGlobalSemanticFit = r.AICoreSemanticFit = r.AIProgramIdentityFit = 40;
    r.ProgramMemoryFit = memory;
    r.Dimensions.ProgramIntent = intent;
    return localJudgeFit(localIdeaFactsOf(kIdea), Faculty{}, false, r).Fit;
  };
  EXPECT_EQ(judge(100, 50), 58);  // 0.94 x 55 + 0.06 x 100
  EXPECT_EQ(judge(0, 50), 55);    // 60 + 0.5 x (40 - 50)
  // Both gates are tested from just below. Blending a memory of 84 would give 0.94 x 55 + 0.06 x
  // 84 = 56.7, shown as 57, so equality with the unblended 55 proves that it was ignored. An
  // intent of 49 likewise blocks a memory of 100, though 50 lets it through.
  EXPECT_EQ(judge(84, 50), judge(0, 50));
  EXPECT_EQ(judge(100, 49), judge(0, 49));
}

// The neural score, precedent and a researcher move the fit, never past the
// deterministic analysis' cap or the mechanism-mismatch cap; the label, the
// lead sentence and the concerns follow the fit shown.
TEST(NeuralEngine, KeepsTheFitUnderItsCaps) {
  struct Case {
    const char* name;
    std::int64_t cap, mechanism, judge;
    bool mismatch;
  };
  // The 43 is the width of the raw range above 82: a fit of 100 with a neural score of 100 gives
  // 125, and 82 to 125 is squeezed into the 18 points up to 100. Here 85 becomes 83.3, shown as
  // 83. The other two rows start from the same 83 and are cut by the candidate's cap or by the
  // mismatch limit of 49.
  const std::vector<Case> cases = {
      // 60 + 0.5 x 50 = 85, above 82 compressed: 82 + 3 x 18 / 43
      {"no cap: a close neural score lifts it", 100, 60, 83, false},
      {"the deterministic cap", 58, 60, 58, false},
      {"a mechanism mismatch", 100, 20, 49, true},
  };
  Faculty professor;
  professor.ID = "p1";
  professor.Title = "Professor";
  for (const Faculty& person : {Faculty{}, professor}) {
    for (const Case& c : cases) {
      EngineRun run;
      run.opps = {opportunity("a", "Coastal Processes")};
      run.candidates = {candidate("a")};
      run.candidates[0].Cap = c.cap;
      // This reference stays valid across apply because the candidates vector is not resized after
      // this point, so the checks read the engine's output through it.
      ideaMatchResult& r = run.candidates[0].Result;
      r.Dimensions.Mechanism = c.mechanism;
      // The highest researcher values push the overall fit upwards, which would expose a cap
      // applied to the judge's fit but not to the final one.
      r.ResearcherFit = r.IdeaProfileFit = 100;
      r.Concerns = {"Program-intent alignment is weak. The opportunity may mention related "
                    "technology, but its funding purpose is not strongly aligned with what the "
                    "abstract is trying to accomplish."};
      run.person = person;
      run.apply({{"a", 100}}, {});
      EXPECT_EQ(r.AIMechanismMismatch, c.mismatch) << c.name;
      EXPECT_EQ(r.AIJudgeFit, c.judge) << c.name;
      // Without a cap in force the researcher may move OverallFit away from the judge's fit, so
      // the upper bound is checked just for the capped rows.
      if (c.cap < 100 || c.mismatch) {
        EXPECT_LE(r.OverallFit, c.judge) << c.name;
      }
      EXPECT_EQ(r.Band, ideaMatchDeepFitBand(r.OverallFit)) << c.name;
      // The concern claims weak alignment, so it has to go once the shown fit reaches 68. In the
      // row capped at 58 it must remain.
      EXPECT_EQ(r.Concerns.empty(), r.OverallFit >= 68) << c.name;
    }
  }
}

// Over every pair of a deterministic fit and a neural score: the fused fit
// rises with each, stays the fit itself where a neutral score meets a fit
// between 10 and 82, and reads 100 only when both are 100, so a strong call
// with an ordinary neural score no longer reads 100 beside calls it outranks.
TEST(NeuralEngine, FusedFitRisesWithBothInputsAndReads100OnlyAtTheTop) {
  for (std::int64_t fit = 0; fit <= 100; ++fit) {
    for (std::int64_t neural = 0; neural <= 100; ++neural) {
      const double fused = ideaMatchNeuralFusedFit(fit, neural);
      const std::string at = std::to_string(fit) + " " + std::to_string(neural);
      ASSERT_GE(fused, 0) << at;
      ASSERT_LE(fused, 100) << at;
      // The test for 100 comes first so that the neighbour is never asked for with an input of
      // 101. The comparison uses the unrounded value, because rounding can make neighbouring pairs
      // equal.
      ASSERT_TRUE(fit == 100 || fused < ideaMatchNeuralFusedFit(fit + 1, neural)) << at;
      ASSERT_TRUE(neural == 100 || fused < ideaMatchNeuralFusedFit(fit, neural + 1)) << at;
      ASSERT_EQ(ideaMatchShownFusedFit(fused) == 100, fit == 100 && neural == 100) << at;
      // Exact comparison of doubles is intended: at 50 the neural term is zero, so the fit must
      // come through unchanged in the uncompressed range.
      ASSERT_TRUE(neural != 50 || fit < 10 || fit > 82 || fused == static_cast<double>(fit)) << at;
    }
  }
  // 100 + 0.5 x 20 = 110, and 82 + 28 x 18 / 43 = 93.7, shown as 94.
  EXPECT_EQ(ideaMatchShownFusedFit(ideaMatchNeuralFusedFit(100, 70)), 94);
  EXPECT_EQ(ideaMatchShownFusedFit(ideaMatchNeuralFusedFit(88, 70)), 89);
  // The compressed value is 82 + 42 x 18 / 43 = 99.6, which plain rounding would show as 100. It
  // has to stay at 99 because the fit is not 100.
  EXPECT_EQ(ideaMatchShownFusedFit(ideaMatchNeuralFusedFit(99, 100)), 99);
  EXPECT_EQ(ideaMatchShownFusedFit(ideaMatchNeuralFusedFit(68, 70)), 78);
}

// The deterministic fit leads and the neural views move it by half their
// distance from the neutral 50; the sentence dimensions do not move it, and
// a call whose domain and neural core both read as unrelated stays at 44.
TEST(NeuralEngine, JudgeFollowsTheFitAndTheNeuralViews) {
  struct Case {
    const char* name;
    std::int64_t fit, global, core, identity, domain, otherDimensions, judge;
  };
  // Three equal views make the sum easy to follow: 60 + 0.5 x (90 - 50) = 80. Raising the core
  // view alone by 50 adds 14 of a possible 25 points, so it carries more than half of the weight.
  // The two unrelated rows both fuse to 80 - 15 = 65; a domain of 10 triggers the limit of 44,
  // while 20 does not.
  const std::vector<Case> cases = {
      {"neutral keeps the fit", 60, 50, 50, 50, 60, 60, 60},
      {"neutral keeps a low fit", 12, 50, 50, 50, 60, 60, 12},
      {"close views lift it", 60, 90, 90, 90, 60, 60, 80},
      {"far views lower it", 60, 10, 10, 10, 60, 60, 40},
      {"the core view weighs most", 60, 50, 100, 50, 60, 60, 74},
      {"weak dimensions change nothing", 60, 70, 70, 70, 60, 5, 70},
      {"unrelated domain and core", 80, 20, 20, 20, 10, 60, 44},
      {"unrelated core, domain at 20", 80, 20, 20, 20, 20, 60, 65},
      {"never above 100", 100, 100, 100, 100, 60, 60, 100},
  };
  const localIdeaFacts facts = localIdeaFactsOf(kIdea);
  for (const Case& c : cases) {
    ideaMatchResult r = candidate("a").Result;
    r.CurrentSolicitationFit = c.fit;
    // Mechanism stays at 90 while the other dimensions vary, so the mismatch cap cannot interfere
    // with a row that sets them to 5.
    r.Dimensions = {.Problem = c.otherDimensions,
                    .Objectives = c.otherDimensions,
                    .Methods = c.otherDimensions,
                    .Domain = c.domain,
                    .Outcomes = c.otherDimensions,
                    .ProgramIntent = c.otherDimensions,
                    .Mechanism = 90,
                    .Retrieval = c.otherDimensions};
    r.AIEmbeddingFit = c.core;
    r.AIGlobalSemanticFit = c.global;
    r.AICoreSemanticFit = c.core;
    r.AIProgramIdentityFit = c.identity;
    const localJudgement j = localJudgeFit(facts, Faculty{}, false, r);
    EXPECT_EQ(j.Fit, c.judge) << c.name;
    EXPECT_FALSE(j.MechanismMismatch) << c.name;
  }
}

}  // namespace
// The judge reads the idea's facts once per run and each call's CAREER look
// once per candidate. The outcomes below are the judge's over ideas with and
// without education, people of each kind and calls with low and high
// domains: the CAREER floor of an eligible researcher, the cap of one who is
// not, and the cap of a call whose domain and neural core read as unrelated.
TEST(NeuralEngine, RunWideFactsKeepEveryOutcome) {
  const std::vector<std::string> ideas = {
      kIdea, "We design compilers and runtimes for heterogeneous computing on GPU accelerators.",
      "Outreach workshops and education for the community about rocks.", ""};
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
      // An empty title leaves the person without an ID as well, which stands for a run with no
      // researcher; its investigator fit is recorded as 0.
      if (!title.empty()) {
        person.ID = "p1";
        person.Title = title;
      }
      std::vector<ideaMatchDeepCandidate> candidates;
      std::map<std::string, std::int64_t> scores;
      for (const Opportunity& o : opps) {
        // The domain of 10 can trigger the unrelated cap and 60 cannot. Both candidates share the
        // call's ID and so its score, which means that differences between them come from the
        // dimensions set here.
        for (std::int64_t domain : {10, 60}) {
          ideaMatchDeepCandidate c = candidate(o.ID);
          c.Result.Dimensions.Domain = domain;
          c.Result.Dimensions.Mechanism = domain == 10 ? 40 : 60;
          c.Result.ResearcherFit = 70;
          candidates.push_back(std::move(c));
        }
        // With no separate signals, each score serves as all the views. The 25 is low enough to
        // count as an unrelated core; 80 and 95 are not, so those calls keep their fit even at a
        // domain of 10.
        scores[o.ID] = o.ID == "compilers" ? 80 : o.ID == "coastal" ? 95 : 25;
      }
      State state;
      ideaMatchEngineInput in{idea, state, person, candidates, opps};
      applyIdeaMatchNeuralScores(in, scores, {}, "");
      std::string line;
      for (const ideaMatchDeepCandidate& c : candidates) {
        const ideaMatchResult& r = c.Result;
        // One entry reads judge fit / overall fit / mechanism / investigator fit, then "m" for a
        // mismatch and "c" when the lead sentence mentions CAREER. Packing a run into one string
        // makes a change in any of these fail the comparison.
        line += std::to_string(r.AIJudgeFit) + "/" + std::to_string(r.OverallFit) + "/" +
                std::to_string(r.Dimensions.Mechanism) + "/" + std::to_string(r.AIInvestigatorFit) +
                (r.AIMechanismMismatch ? "m" : "") +
                (r.Why[0].find("CAREER") != std::string::npos ? "c" : "") + " ";
      }
      outcomes.push_back(line);
    }
  }
  // Twelve strings follow the loops: four ideas, three titles each, with eight entries per string.
  // In the second, "44/49/96/90c" shows the unrelated cap winning over the CAREER floor, and the
  // next entry, with a domain of 60, gets the full 88. The empty idea gives the same rows as the
  // compiler idea, since neither mentions education.
  const std::vector<std::string> recorded = {
      "44/44/40/0 48/48/60/0 75/75/40/0 75/75/60/0 "
      "82/82/40/0 82/82/60/0 44/44/40/0 48/48/60/0 ",
      "44/49/96/90c 88/88/96/90c 75/72/40/43 75/72/60/43 "
      "82/78/40/43 82/78/60/43 44/44/40/43 48/48/60/43 ",
      "44/44/40/43m 48/48/60/43m 75/72/40/43 75/72/60/43 "
      "82/78/40/43 82/78/60/43 44/44/40/43 48/48/60/43 ",
      "44/44/40/0 48/48/60/0 75/75/40/0 75/75/60/0 "
      "82/82/40/0 82/82/60/0 44/44/40/0 48/48/60/0 ",
      "44/49/84/90 59/62/84/90 75/72/40/43 75/72/60/43 "
      "82/78/40/43 82/78/60/43 44/44/40/43 48/48/60/43 ",
      "44/44/40/43m 48/48/60/43m 75/72/40/43 75/72/60/43 "
      "82/78/40/43 82/78/60/43 44/44/40/43 48/48/60/43 ",
      "44/44/40/0 48/48/60/0 75/75/40/0 75/75/60/0 "
      "82/82/40/0 82/82/60/0 44/44/40/0 48/48/60/0 ",
      "44/49/90/90 82/83/90/90 75/72/40/43 75/72/60/43 "
      "82/78/40/43 82/78/60/43 44/44/40/43 48/48/60/43 ",
      "44/44/40/43m 48/48/60/43m 75/72/40/43 75/72/60/43 "
      "82/78/40/43 82/78/60/43 44/44/40/43 48/48/60/43 ",
      "44/44/40/0 48/48/60/0 75/75/40/0 75/75/60/0 "
      "82/82/40/0 82/82/60/0 44/44/40/0 48/48/60/0 ",
      "44/49/84/90 59/62/84/90 75/72/40/43 75/72/60/43 "
      "82/78/40/43 82/78/60/43 44/44/40/43 48/48/60/43 ",
      "44/44/40/43m 48/48/60/43m 75/72/40/43 75/72/60/43 "
      "82/78/40/43 82/78/60/43 44/44/40/43 48/48/60/43 ",
  };
  EXPECT_EQ(outcomes, recorded);
}

}  // namespace orvanta
