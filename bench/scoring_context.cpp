// Preparing a large population for matching: 2,000 enabled people with 30
// publications and 20 topics each, 5,000 ledger awards, 6,000 opportunities
// and 1,000 signals, their words drawn from a Zipf-distributed vocabulary of
// research words and made-up terms (plus concept phrases now and then).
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
#include <random>
#include <string>
#include <vector>

#include "core/workers.hpp"
#include "matching/matching_workers.hpp"
#include "process_memory.hpp"
#include "zipf_text.hpp"

namespace {

using namespace orvanta;

constexpr int kPeople = 2000;
constexpr int kPublications = 30;
constexpr int kTopics = 20;
constexpr int kOpportunities = 6000;
constexpr int kSignals = 1000;
constexpr int kAwards = 5000;
constexpr int kMadeUpWords = 30000;

using bench_support::TextGenerator;

struct Population {
  std::vector<Faculty> people;
  std::vector<FundedProject> awards;
  std::vector<Opportunity> items;  // opportunities, then signals as opportunities
};

const Population& population() {
  static const Population p = [] {
    Population pop;
    TextGenerator gen(kMadeUpWords);
    const std::vector<std::string> departments = {"qru-eng-cse", "qru-eng-ece", "qru-eng-cee",
                                                  "qru-eng-mie", "dept-other"};
    for (int i = 0; i < kPeople; ++i) {
      Faculty f{.ID = "fac-" + std::to_string(i),
                .DepartmentID = departments[i % departments.size()],
                .Name = "Person " + std::to_string(i),
                .Research = gen.text(40),
                .Enabled = true};
      f.Expertise.Status = "VERIFIED";
      f.Expertise.OpenAlexAuthorID = "A" + std::to_string(i);
      f.Expertise.Topics = List<ExpertiseTopic>{};
      for (int t = 0; t < kTopics; ++t) {
        f.Expertise.Topics.push_back({.ID = "T" + std::to_string(i * kTopics + t),
                                      .Name = gen.text(3),
                                      .Subfield = gen.text(2),
                                      .Field = gen.text(1),
                                      .Domain = gen.text(2),
                                      .Weight = (t % 10) / 10.0,
                                      .Source = "openalex"});
      }
      f.Expertise.Publications = List<PublicationEvidence>{};
      for (int k = 0; k < kPublications; ++k) {
        f.Expertise.Publications.push_back({.ID = "W" + std::to_string(i * kPublications + k),
                                            .Title = gen.text(10),
                                            .Year = 2015 + k % 10,
                                            .Abstract = gen.text(150),
                                            .TopicNames = {gen.text(3), gen.text(3)},
                                            .Source = "openalex"});
      }
      pop.people.push_back(std::move(f));
    }
    for (int a = 0; a < kAwards; ++a) {
      FundedProject award{.ID = "award-" + std::to_string(a),
                          .Title = gen.text(10),
                          .Sponsor = a % 3 == 0 ? "National Science Foundation" : "DOE",
                          .Program = gen.text(2),
                          .AwardNumber = std::to_string(2400000 + a),
                          .AwardAmount = 100000 + a,
                          .Status = "Active",
                          .Source = "NSF Award Search"};
      award.Faculty = List<FundedProjectFacultyRole>{};
      for (int k = 0; k < 1 + a % 3; ++k)
        award.Faculty.push_back({.FacultyID = "fac-" + std::to_string(gen.pick(kPeople))});
      pop.awards.push_back(std::move(award));
    }
    for (int o = 0; o < kOpportunities; ++o) {
      pop.items.push_back(
          {.ID = "opp-" + std::to_string(o),
           .Title = gen.text(10),
           .Sponsor = "NSF",
           .Number = "NSF " + std::to_string(20 + o % 6) + "-" + std::to_string(500 + o % 400),
           .Synopsis = gen.text(300),
           .Directorate = o % 2 ? "Engineering" : ""});
    }
    for (int s = 0; s < kSignals; ++s)
      pop.items.push_back({.Title = gen.text(12), .Synopsis = gen.text(60)});
    return pop;
  }();
  return p;
}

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
