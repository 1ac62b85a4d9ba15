// The load-time roster repairs (coverage, navigation repair, name
// contamination cleaning) over the packaged roster plus generated stored
// people with three-segment research, some of which name other people.
// Args: extra people, and whether they are marked manual (manual research is
// not cleaned, so the unmarked run is the worst case).

#include "roster/roster_repairs.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/defaults.hpp"

namespace {

using orvanta::Faculty;
using orvanta::State;

const std::vector<std::string> kSyllables = {"ar",  "bel", "cor",  "dan", "el",  "fir", "gal",
                                             "hem", "is",  "jor",  "kel", "lun", "mar", "nor",
                                             "or",  "pel", "quin", "ros", "sil", "tor"};
const std::vector<std::string> kTopics = {
    "Machine learning",   "Power electronics", "Coastal hydrology",
    "Bridge engineering", "Catalysis",         "Robot navigation",
    "Soil mechanics",     "Signal processing", "Additive manufacturing",
    "Reservoir modeling", "Game design",       "Food safety"};

std::string word(std::mt19937& rng) {
  std::string w;
  for (int i = 0; i < 3; ++i) w += kSyllables[rng() % kSyllables.size()];
  w[0] = static_cast<char>(w[0] - 'a' + 'A');
  return w;
}

State rosterOf(int extra, bool manual) {
  State s = orvanta::defaultState();
  std::mt19937 rng(7);
  const auto& departments = s.Departments;
  std::vector<std::string> names;
  for (int i = 0; i < extra; ++i) names.push_back(word(rng) + " " + word(rng));
  for (int i = 0; i < extra; ++i) {
    Faculty f{.ID = "manual-" + std::to_string(i),
              .CollegeID = "qru-eng",
              .DepartmentID = departments[i % departments.size()].ID,
              .Name = names[i],
              .Title = "Associate Professor",
              .Enabled = true,
              .Manual = manual};
    f.Research = kTopics[rng() % kTopics.size()] + " | " + kTopics[rng() % kTopics.size()] + " | " +
                 kTopics[rng() % kTopics.size()];
    if (i % 10 == 0) f.Research += "; with " + names[rng() % names.size()];
    s.Faculty.push_back(std::move(f));
  }
  return s;
}

void BM_LoadTimeRosterRepairs(benchmark::State& bs) {
  const State roster = rosterOf(static_cast<int>(bs.range(0)), bs.range(1) != 0);
  for (auto _ : bs) {
    bs.PauseTiming();
    State s = roster;
    bs.ResumeTiming();
    orvanta::ensureBuiltInRosterCoverage(s);
    orvanta::repairNoisyFacultyResearch(s);
    benchmark::DoNotOptimize(s.Faculty.data());
  }
  bs.counters["people"] = static_cast<double>(roster.Faculty.size());
}
BENCHMARK(BM_LoadTimeRosterRepairs)
    ->Args({0, 1})
    ->Args({4821, 1})
    ->Args({4821, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
