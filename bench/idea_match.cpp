// The idea match over 3,000 open opportunities (synopses of 150-400 words)
// and a 250-word idea, idea-only with the deterministic engine: total time,
// the deep analysis's share of it and peak memory. And the sentence-pair
// scoring of the deep analysis with and without the per-sentence cache.
// Target: the whole pipeline under 15 s.

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "ideamatch/idea_pipeline.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/idea_sentences.hpp"
#include "process_memory.hpp"

namespace orvanta {
namespace {

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = {
      "research",    "network",    "security",  "machine",        "learning",
      "ocean",       "climate",    "quantum",   "materials",      "education",
      "workforce",   "program",    "supports",  "proposals",      "develop",
      "methods",     "model",      "data",      "infrastructure", "energy",
      "grid",        "resilience", "biology",   "chemistry",      "students",
      "community",   "advance",    "detection", "sensors",        "robotics",
      "the",         "and",        "for",       "with",           "novel",
      "systems",     "health",     "outcomes",  "improve",        "analysis",
      "framework",   "evaluate",   "coastal",   "wireless",       "privacy",
      "hardware",    "software",   "theory",    "center",         "training",
      "fundamental", "discovery",  "industry",  "partners"};
  return words;
}

// Words in sentences of about 15, from a fixed seed.
std::string text(std::mt19937& rng, int words) {
  // Draws each word independently and closes a sentence after every fifteenth. An idea of 250
  // words thus becomes 16 full sentences and a last one of 10, and a six-word title is a single
  // sentence.
  const auto& vocab = vocabulary();
  std::uniform_int_distribution<std::size_t> pick(0, vocab.size() - 1);
  std::string out;
  for (int i = 0; i < words; ++i) {
    if (i > 0) out += ' ';
    out += vocab[pick(rng)];
    if (i % 15 == 14) out += '.';
  }
  return out + ".";
}

const State& catalogue() {
  // Built once, on the first call, and then shared by all the benchmarks here. Callers fetch it
  // ahead of their measuring loop, so the cost of generating 3,000 records stays out of the times.
  static const State s = [] {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> length(150, 400);
    State s;
    s.LastOpportunityRefresh = "2026-03-01T08:00:00-06:00";
    for (int i = 0; i < 3000; ++i) {
      Opportunity o;
      o.ID = "opp-" + std::to_string(i);
      o.Title = text(rng, 6);
      o.Synopsis = text(rng, length(rng));
      o.Directorate = i % 3 == 0 ? "CISE" : "GEO";
      o.Rolling = true;
      s.Opportunities.push_back(std::move(o));
    }
    return s;
  }();
  return s;
}

std::string idea() {
  // A seed other than the catalogue's keeps the idea from repeating the catalogue's word sequence,
  // though both draw on the same vocabulary.
  std::mt19937 rng(11);
  return text(rng, 250);
}

void BM_IdeaMatchPipeline(benchmark::State& state) {
  // The catalogue is fetched before the peak is reset, so the memory needed only while generating
  // it is not meant to show in the peak figure.
  const State& s = catalogue();
  ideaMatchRequest req{.Abstract = idea(), .UseAI = true, .AIEngine = "deterministic"};
  double deepSeconds = 0, totalSeconds = 0;
  bench_support::resetPeakMemory();
  for (auto _ : state) {
    using Clock = std::chrono::steady_clock;
    // Both stamps start at the clock's zero point. If the pipeline reports neither of the two
    // stages looked for below, their difference is zero and the deep share comes out as 0.
    Clock::time_point deepStart{}, deepEnd{};
    const auto start = Clock::now();
    auto reply = buildIdeaMatchWithContextProgress(
        Context::background(), s, req,
        [&](std::string_view stage, std::string_view, std::int64_t, std::int64_t,
            std::int64_t percent) {
          // The stage name and the percents 41 and 84 must match what the pipeline reports.
          // Renaming the stage or moving its progress range means changing these two lines as
          // well.
          if (stage == "Deep scientific analysis" && percent == 41) deepStart = Clock::now();
          if (stage == "Deep scientific analysis" && percent == 84) deepEnd = Clock::now();
        });
    totalSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    deepSeconds += std::chrono::duration<double>(deepEnd - deepStart).count();
    if (!reply) state.SkipWithError(reply.error().text().c_str());
    benchmark::DoNotOptimize(reply);
  }
  // A ratio of sums over the iterations. With the single iteration registered below it is the
  // share within one run.
  state.counters["deep_share"] = deepSeconds / totalSeconds;
  state.counters["peak_MiB"] = static_cast<double>(bench_support::statusKiB("VmHWM:")) / 1024;
}
BENCHMARK(BM_IdeaMatchPipeline)->Unit(benchmark::kSecond)->Iterations(1);

// The five pairs of the deep analysis for 100 opportunities.
void pairScoring(benchmark::State& state, bool cached) {
  // Everything both variants need, the term weights and the text dimensions, is prepared before
  // the loop, so only the scoring of 100 x 5 = 500 pairs is timed.
  const State& s = catalogue();
  const std::vector<Opportunity> opps(s.Opportunities.begin(), s.Opportunities.begin() + 100);
  const std::string abstract = idea();
  const TermMap idf = ideaMatchIDF(opps, abstract);
  const ideaMatchTextDimensions ideaDims = ideaMatchIdeaDimensions(abstract);
  std::vector<ideaMatchTextDimensions> oppDims;
  for (const Opportunity& o : opps) oppDims.push_back(ideaMatchOpportunityDimensions(o));
  for (auto _ : state) {
    // A new scorer for each iteration means nothing cached carries over, so the cached figure
    // includes the cost of filling the cache.
    ideaMatchPairScorer scorer(idf);
    for (const ideaMatchTextDimensions& d : oppDims) {
      scorer.nextOpportunity();
      // Only the first element spells out std::pair. It fixes the type of the list, and the braces
      // after it convert to that type. Pointers avoid copying the dimensions.
      for (auto [i, o] : {std::pair{&ideaDims.Problem, &d.Problem},
                          {&ideaDims.Objectives, &d.Objectives},
                          {&ideaDims.Methods, &d.Methods},
                          {&ideaDims.Outcomes, &d.Outcomes},
                          {&ideaDims.Intent, &d.Intent}}) {
        // Both branches get the same label, texts and weights, so a difference in time comes from
        // the scorer and not from the input.
        benchmark::DoNotOptimize(cached
                                     ? scorer.best("d", *i, *o)
                                     : ideaMatchBestEvidencePair("d", *i, *o, idf));
      }
    }
  }
}

void BM_PairScoringCached(benchmark::State& state) { pairScoring(state, true); }
void BM_PairScoringUncached(benchmark::State& state) { pairScoring(state, false); }
BENCHMARK(BM_PairScoringCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairScoringUncached)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
