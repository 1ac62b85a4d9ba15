// The built-in neural engine's fusion over 3,000 analysed opportunities (a
// 250-word idea, synopses of 200 words, one in ten a CAREER call, a selected
// assistant professor so every judge path runs). The argument is the share of
// opportunities, in percent, that arrive without a page score and take the
// compact local fallback, which builds a dense vector per opportunity: 0 is
// the usual case, 100 the worst. The second argument is 1 with the selected
// researcher and 0 in idea-only mode. Target: under 100 ms.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "ideamatch/neural_engine.hpp"
#include "zipf_text.hpp"

namespace orvanta {
namespace {

constexpr int kOpportunities = 3000;
constexpr std::size_t kFields = 8;

struct World {
  std::string idea;
  std::vector<Opportunity> opps;
  std::vector<ideaMatchDeepCandidate> candidates;
  Faculty person;
  State snapshot;
};

ideaMatchDeepCandidate candidate(const Opportunity& o, int i) {
  ideaMatchDeepCandidate c;
  ideaMatchResult& r = c.Result;
  r.OpportunityID = o.ID;
  r.Title = o.Title;
  const auto v = [i](int salt) { return static_cast<std::int64_t>((i * 37 + salt * 11) % 101); };
  r.CurrentSolicitationFit = v(1);
  r.ResearcherFit = v(2);
  r.IdeaProfileFit = v(3);
  r.ProgramMemoryFit = v(4);
  r.ProgramMemoryBonus = 5;
  if (r.ProgramMemoryFit >= 80) r.ProgramMemoryEvidence = {{.Similarity = 80, .LinkScore = 96}};
  r.AnalysisConfidence = v(5);
  r.EvidenceQuality = v(6);
  r.Dimensions = {.Problem = v(7), .Objectives = v(8), .Methods = v(9), .Domain = v(10),
                  .Outcomes = v(11), .ProgramIntent = v(12), .Mechanism = v(13),
                  .Retrieval = v(14)};
  r.Why = {"Deterministic analysis of the solicitation."};
  r.Concerns = {"The career/fellowship mechanism may not fit.", "The budget ceiling is low."};
  r.Positioning = {"Stress the testbed."};
  return c;
}

const World& world() {
  static const World w = [] {
    bench_support::TextGenerator gen(4000, 20260316);
    World w;
    w.idea = gen.fieldText(250, 0) +
             " We are integrating research and education through a curriculum, undergraduate "
             "research and workshops.";
    for (int i = 0; i < kOpportunities; ++i) {
      Opportunity o;
      o.ID = "opp-" + std::to_string(i);
      o.Title = i % 10 == 0 ? "Faculty Early Career Development Program (CAREER)"
                            : gen.fieldText(8, static_cast<std::size_t>(i) % kFields);
      o.Number = "NSF 26-" + std::to_string(500 + i);
      o.Sponsor = "National Science Foundation";
      o.Agency = "NSF";
      o.OpportunityType = "Program Solicitation";
      o.Directorate = "ENG";
      o.Synopsis = gen.fieldText(200, static_cast<std::size_t>(i) % kFields);
      o.Eligibility = "Institutions of higher education accredited in the US.";
      w.candidates.push_back(candidate(o, i));
      w.opps.push_back(std::move(o));
    }
    w.person.ID = "fac-1";
    w.person.Title = "Assistant Professor";
    return w;
  }();
  return w;
}

void BM_NeuralFusion(benchmark::State& state) {
  const World& w = world();
  const int missingPercent = static_cast<int>(state.range(0));
  const Faculty none;
  const Faculty& person = state.range(1) != 0 ? w.person : none;
  std::map<std::string, std::int64_t> scores;
  std::map<std::string, ideaMatchNeuralSignal> signals;
  for (int i = 0; i < kOpportunities; ++i) {
    if (i * 100 < missingPercent * kOpportunities) continue;
    const std::string& id = w.opps[static_cast<std::size_t>(i)].ID;
    scores[id] = (i * 53) % 131 - 5;  // some outside 0..100, to be clamped
    if (i % 4 != 0) signals[id] = {.Global = (i * 7) % 101, .Core = (i * 19) % 101,
                                   .Identity = (i * 29) % 101};
  }
  std::int64_t mismatches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ideaMatchDeepCandidate> candidates = w.candidates;
    state.ResumeTiming();
    ideaMatchEngineInput in{w.idea, w.snapshot, person, candidates, w.opps};
    const ideaMatchAIStatus status = applyIdeaMatchNeuralScores(in, scores, signals, "");
    benchmark::DoNotOptimize(status);
    state.PauseTiming();
    mismatches = 0;
    for (const ideaMatchDeepCandidate& c : candidates) mismatches += c.Result.AIMechanismMismatch;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kOpportunities);
  state.counters["page_scores"] = static_cast<double>(scores.size());
  state.counters["mismatches"] = static_cast<double>(mismatches);
}
BENCHMARK(BM_NeuralFusion)
    ->ArgsProduct({{0, 10, 100}, {1, 0}})
    ->ArgNames({"missing_pct", "selected"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
