// Throughput of duplicate fusion on synthetic refresh output: distinct calls
// from many sponsors (a third of them without a number, so every family takes
// part in title matching) plus 30% duplicates that share a number, share a
// URL, or carry a near-identical title. Three sizes show how the cost grows.

#include "refresh/fusion.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace orvanta {
namespace {

constexpr int kSponsors = 60;
constexpr int kVocabulary = 3000;

std::string word(int i) { return "term" + std::to_string(i); }

std::string randomTitle(std::mt19937& rng, int words) {
  std::uniform_int_distribution<int> pick(0, kVocabulary - 1);
  std::string title;
  for (int i = 0; i < words; ++i) title += (i ? " " : "") + word(pick(rng));
  return title;
}

Opportunity distinctCall(std::mt19937& rng, int i) {
  Opportunity o;
  o.ID = "call-" + std::to_string(i);
  o.Sponsor = i % kSponsors == 0 ? "U.S. National Science Foundation"
                                 : "Sponsor " + std::to_string(i % kSponsors);
  o.Title = randomTitle(rng, 12 + i % 6);
  if (i % 3 != 0) o.Number = "PD " + std::to_string(10000 + i);
  o.URL = "https://funder" + std::to_string(i % kSponsors) + ".org/calls/" + std::to_string(i);
  o.Synopsis = o.Title + " synopsis";
  o.NextActionDate = "2026-" + std::to_string(1 + i % 12) + "-15";
  o.SourceRefs = {
      SourceRef{"Direct " + std::to_string(i % kSponsors), "Foundation", o.URL, "", ""}};
  return o;
}

// A second copy of a call as another stream reports it.
Opportunity duplicateOf(const Opportunity& original, int kind, int i) {
  Opportunity o = original;
  o.ID = "copy-" + std::to_string(i);
  switch (kind) {
    case 0:  // same number, another page
      o.URL = "https://www.grants.gov/detail/" + std::to_string(i);
      if (o.Number.empty()) o.URL = original.URL;
      break;
    case 1:  // same page, no number
      o.Number.clear();
      o.URL = original.URL + "/";
      break;
    default:  // same title with one more word, no number, another page
      o.Number.clear();
      o.URL = "https://mirror.example/" + std::to_string(i);
      o.Title = original.Title + " " + word(kVocabulary + i);
      break;
  }
  o.SourceRefs = {SourceRef{"Grants.gov", "Federal", o.URL, std::to_string(i), ""}};
  return o;
}

std::vector<Opportunity> rawRecords(int count) {
  std::mt19937 rng(20260314);
  const int distinct = count * 7 / 10;
  std::vector<Opportunity> raw;
  raw.reserve(count);
  for (int i = 0; i < distinct; ++i) raw.push_back(distinctCall(rng, i));
  std::uniform_int_distribution<int> original(0, distinct - 1);
  for (int i = distinct; i < count; ++i) raw.push_back(duplicateOf(raw[original(rng)], i % 3, i));
  std::shuffle(raw.begin(), raw.end(), rng);
  return raw;
}

void BM_Fusion(benchmark::State& state) {
  const std::vector<Opportunity> raw = rawRecords(static_cast<int>(state.range(0)));
  std::size_t canonical = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Opportunity> input = raw;
    state.ResumeTiming();
    canonical = canonicalizeProgress(std::move(input)).size();
    benchmark::DoNotOptimize(canonical);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(raw.size()));
  state.counters["canonical"] = static_cast<double>(canonical);
}
BENCHMARK(BM_Fusion)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
