// The evidence-fit scorer alone over the population of scoring_population.hpp
// against prepared opportunities and signals, and team building.
//   ScorePairs: every person against each of 64 prepared items (48
//     opportunities with the cut 22, 16 signals with the cut 28) through the
//     entry the scoring passes use; pairs_per_s is the figure to watch.
//     The time includes preparing each item for its people (the call's term
//     table and the award table, and with cast:1 the call's cosines with
//     every person vector through the context's term index, as the passes
//     do; cast:0 probes the call's table per pair instead). index_build_ms is
//     the one-off build of that index. allocs_below_cut counts heap allocations
//     made while scoring pairs that end below their cut (it must stay 0);
//     allocs_per_item those of preparing an item.
//   BuildTeams: the teams of one opportunity from its ten best matches, with
//     the pair metrics cached in the context (warm) or forgotten before each
//     item (cold).
// Counting allocations replaces the global operator new of this program.
// Run on one core after building with -DORVANTA_BENCH=ON:
//   taskset -c 1 build/bench/bench_evidence_scorer

#include "matching/evidence_scorer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "expertise/profile_summary.hpp"
#include "matching/team_builder.hpp"
#include "scoring_population.hpp"

namespace {

std::atomic<std::uint64_t> gAllocations{0};

}  // namespace

// The replacements pair malloc with free; the compiler sees only the free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace orvanta;
using bench_support::population;

constexpr int kScoredOpportunities = 48;
constexpr int kScoredSignals = 16;
constexpr int kOpportunityCut = 22;
constexpr int kSignalCut = 28;

struct ScoredItem {
  const Opportunity* Opp = nullptr;
  std::shared_ptr<const PreparedOpportunity> Prepared;
  int Cut = 0;
};

struct Setup {
  std::shared_ptr<const ScoringContext> Ctx;
  double IndexBuildMs = 0;
  std::vector<ScoredItem> Items;
};

// The context of the whole population with its awards, and the items
// prepared in it (as a scoring pass finds them, prepared before scoring).
const Setup& setup() {
  static const Setup s = [] {
    const auto& pop = population();
    Setup out;
    out.Ctx = buildScoringContextWithAwardsCached(pop.people, pop.awards);
    const auto start = std::chrono::steady_clock::now();
    out.Ctx->personTermIndex();
    out.IndexBuildMs = std::chrono::duration<double, std::milli>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    for (int i = 0; i < kScoredOpportunities; ++i) {
      const Opportunity& o = pop.items[static_cast<std::size_t>(i)];
      out.Items.push_back({&o, prepareOpportunity(*out.Ctx, o), kOpportunityCut});
    }
    for (int i = 0; i < kScoredSignals; ++i) {
      const Opportunity& o = pop.items[bench_support::kOpportunities + static_cast<std::size_t>(i)];
      out.Items.push_back({&o, prepareOpportunity(*out.Ctx, o), kSignalCut});
    }
    return out;
  }();
  return s;
}

std::uint64_t allocations() { return gAllocations.load(std::memory_order_relaxed); }

// range(1) 1: the item cast over the population first.
// range(0) 0: each item's own cut; otherwise the cut for every item (101
// keeps no pair, so every pair takes the score-only road).
void BM_ScorePairs(benchmark::State& bs) {
  const Setup& s = setup();
  const auto& people = population().people;
  const std::int64_t year = currentYear();
  std::int64_t pairs = 0, kept = 0, belowCut = 0;
  std::uint64_t allocsBelowCut = 0, itemAllocs = 0;
  std::size_t next = 0;
  const int fixedCut = static_cast<int>(bs.range(0));
  const bool cast = bs.range(1) != 0;
  for (auto _ : bs) {
    const ScoredItem& scored = s.Items[next++ % s.Items.size()];
    const int cut = fixedCut > 0 ? fixedCut : scored.Cut;
    const std::uint64_t before = allocations();
    EvidenceItem item(*s.Ctx, *scored.Opp, *scored.Prepared, year);
    if (cast) {
      item.castOverPopulation();
    } else {
      item.Awards.fill();
    }
    itemAllocs += allocations() - before;
    // The context was built from these people in this order, as a pass
    // scores them: each position is the person's own.
    for (std::size_t position = 0; position < people.size(); ++position) {
      if (position + 1 < people.size()) prefetchPairPerson(people[position + 1]);
      std::uint64_t at = allocations();
      auto match = scoreFacultyEvidenceKept(item, cut, people[position], position);
      if (match) {
        ++kept;
      } else {
        ++belowCut;
        allocsBelowCut += allocations() - at;
      }
      benchmark::DoNotOptimize(match);
    }
    pairs += static_cast<std::int64_t>(people.size());
  }
  bs.counters["pairs_per_s"] =
      benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
  bs.counters["kept_share"] = static_cast<double>(kept) / static_cast<double>(pairs);
  bs.counters["allocs_below_cut"] = static_cast<double>(allocsBelowCut);
  bs.counters["pairs_below_cut"] = static_cast<double>(belowCut);
  bs.counters["allocs_per_item"] =
      static_cast<double>(itemAllocs) / static_cast<double>(bs.iterations());
  std::size_t terms = 0;
  for (const auto& person : s.Ctx->People) {
    for (const auto& pub : person->PublicationVec) terms += pub.Vec.size();
    for (const auto& topic : person->TopicEvidenceVec) terms += topic.Vec.size();
    terms += person->ResearchVec.size() + person->DepartmentVec.size();
  }
  bs.counters["person_vector_MiB"] =
      static_cast<double>(terms * sizeof(TermWeight)) / (1024.0 * 1024.0);
  bs.counters["index_build_ms"] = s.IndexBuildMs;
  if (allocsBelowCut != 0) bs.SkipWithError("pairs below the cut allocated");
}
BENCHMARK(BM_ScorePairs)
    ->ArgNames({"cut", "cast"})
    ->Args({0, 1})
    ->Args({101, 1})
    ->Args({0, 0})
    ->Args({101, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5);

// Each opportunity's ten best matches, ordered as a scoring pass keeps them.
std::vector<std::vector<FacultyMatch>> bestTen() {
  const Setup& s = setup();
  std::vector<std::vector<FacultyMatch>> out;
  for (const ScoredItem& scored : s.Items) {
    if (scored.Cut != kOpportunityCut) continue;
    EvidenceItem item(*s.Ctx, *scored.Opp, *scored.Prepared, currentYear());
    item.castOverPopulation();
    std::vector<FacultyMatch> matches;
    for (const Faculty& person : population().people) {
      matches.push_back(scoreFacultyEvidenceItem(item, kOpportunityCut, person));
    }
    std::ranges::stable_sort(matches, [](const FacultyMatch& a, const FacultyMatch& b) {
      return a.Score != b.Score ? a.Score > b.Score : a.Confidence > b.Confidence;
    });
    matches.resize(10);
    out.push_back(std::move(matches));
  }
  return out;
}

void teamsBenchmark(benchmark::State& bs, bool cold) {
  const Setup& s = setup();
  static const std::vector<std::vector<FacultyMatch>> pools = bestTen();
  std::size_t next = 0, teams = 0;
  double lowestTenth = 100;
  for (const auto& pool : pools) lowestTenth = std::min<double>(lowestTenth, pool[9].Score);
  for (auto _ : bs) {
    std::size_t i = next++ % pools.size();
    if (cold) {
      bs.PauseTiming();
      s.Ctx->PairMetrics.clear();
      bs.ResumeTiming();
    }
    auto built = buildTeams(pools[i], *s.Ctx, *s.Items[i].Opp);
    teams += built.size();
    benchmark::DoNotOptimize(built);
  }
  bs.counters["teams_per_item"] = static_cast<double>(teams) / static_cast<double>(bs.iterations());
  bs.counters["lowest_tenth_score"] = lowestTenth;
}

void BM_BuildTeamsWarm(benchmark::State& bs) { teamsBenchmark(bs, false); }
void BM_BuildTeamsCold(benchmark::State& bs) { teamsBenchmark(bs, true); }
BENCHMARK(BM_BuildTeamsWarm)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(BM_BuildTeamsCold)->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
