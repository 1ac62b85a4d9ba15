// Preparing a large population for matching (scoring_population.hpp).
//   ColdContext: the memoised context with empty caches.
//   RebuildAfterOneEdit: the context again after one person's research text
//     changed (every other profile comes from the caches).
//   PrepareAllItems: every opportunity and signal prepared in a fresh context
//     with an empty opportunity cache, on the matching pool.
// Counters: resident memory grown by the step (context and caches) and the
// peak resident size during it. Run pinned to two cores:
//   taskset -c 0,1 build/bench/bench_scoring_context

#include "matching/scoring_context.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/workers.hpp"
#include "matching/matching_workers.hpp"
#include "process_memory.hpp"
#include "scoring_population.hpp"

namespace {

using namespace orvanta;

using bench_support::kPeople;
using bench_support::population;
using bench_support::Population;

using bench_support::resetPeakMemory;
using bench_support::statusKiB;

// User and system time of every thread of the process, in seconds.
double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Memory and processor counters around one timed step. On a shared machine
// the wall time includes waiting for a processor; cpu_s does not.
class StepWatch {
 public:
  StepWatch() {
    resetPeakMemory();
    before_ = statusKiB("VmRSS:");
    cpuBefore_ = processCpuSeconds();
  }
  void report(benchmark::State& bs) const {
    bs.counters["cpu_s"] = processCpuSeconds() - cpuBefore_;
    bs.counters["grown_MiB"] = (statusKiB("VmRSS:") - before_) / 1024.0;
    bs.counters["peak_MiB"] = statusKiB("VmHWM:") / 1024.0;
  }

 private:
  long before_ = 0;
  double cpuBefore_ = 0;
};

void BM_ColdContext(benchmark::State& bs) {
  const Population& pop = population();
  for (auto _ : bs) {
    bs.PauseTiming();
    clearScoringContextMemo();
    clearStaticProfileCaches();
    StepWatch memory;
    bs.ResumeTiming();
    auto ctx = buildScoringContextWithAwardsCached(pop.people, pop.awards);
    bs.PauseTiming();
    memory.report(bs);
    bs.counters["awards"] = static_cast<double>(ctx->Awards.size());
    bs.counters["terms"] = static_cast<double>(internedTermCount());
    bs.ResumeTiming();
  }
  bs.counters["workers"] = static_cast<double>(matchingWorkers(0));
}
BENCHMARK(BM_ColdContext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RebuildAfterOneEdit(benchmark::State& bs) {
  std::vector<Faculty> people = population().people;
  const auto& awards = population().awards;
  buildScoringContextWithAwardsCached(people, awards);
  int edit = 0;
  for (auto _ : bs) {
    bs.PauseTiming();
    people[static_cast<std::size_t>(edit * 37 % kPeople)].Research +=
        " edit " + std::to_string(edit);
    ++edit;
    StepWatch memory;
    bs.ResumeTiming();
    auto ctx = buildScoringContextWithAwardsCached(people, awards);
    bs.PauseTiming();
    memory.report(bs);
    bs.ResumeTiming();
  }
}
BENCHMARK(BM_RebuildAfterOneEdit)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareAllItems(benchmark::State& bs) {
  const Population& pop = population();
  for (auto _ : bs) {
    bs.PauseTiming();
    clearScoringContextMemo();
    clearStaticProfileCaches();
    auto ctx = buildScoringContextWithAwardsCached(pop.people, pop.awards);
    StepWatch memory;
    bs.ResumeTiming();
    forEachOnWorkers(pop.items.size(), matchingWorkers(pop.items.size()),
                     [&](std::size_t i) { prepareOpportunity(*ctx, pop.items[i]); });
    bs.PauseTiming();
    memory.report(bs);
    bs.counters["items"] = static_cast<double>(pop.items.size());
    bs.ResumeTiming();
  }
}
BENCHMARK(BM_PrepareAllItems)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
