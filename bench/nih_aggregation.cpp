// The NIH refresh's aggregation, without the network: 15,000 RePORTER
// results (5,000 core projects x 3 fiscal years, 2 to 4 investigators each,
// half of them known by a learned profile id) turned into records and
// scoped to their people's institutions, against a roster of 2,000 people
// in 40 institutions. Target: under 0.5 s per run.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "funding/nih_reporter_attribution.hpp"
#include "process_memory.hpp"

namespace {

using namespace orvanta;

// The family number is the full n, so names differ for different n even where the given part
// repeats after 97: n = 98 gives "Given1 Family98", n = 1 "Given1 Family1".
std::string name(std::string_view given, std::size_t n) {
  return std::string(given) + std::to_string(n % 97) + " Family" + std::to_string(n);
}

// The profiles map points into state.Faculty, so the roster must not grow or be moved elsewhere
// once the map is filled, and a copied World would still point at the first one's people.
struct World {
  State state;
  NIHProfileFaculty profiles;
  std::vector<nihProjectResult> results;

  World() {
    // A fixed seed with plain remainders, not a standard distribution, gives the same population
    // on every run and standard library.
    std::mt19937 rng(11);
    state.Institutions.push_back({.ID = "qru", .Name = "QRU"});
    for (int i = 1; i < 40; ++i) {
      state.Institutions.push_back({.ID = "i" + std::to_string(i),
                                    .Name = "Institution " + std::to_string(i) + " University"});
    }
    for (const Institution& institution : state.Institutions) {
      state.Colleges.push_back({.ID = "c-" + institution.ID, .InstitutionID = institution.ID});
    }
    // Indexed like Institutions and Colleges; it holds positions in Faculty, which stay valid
    // while that vector grows.
    std::vector<std::vector<std::size_t>> peopleAt(state.Institutions.size());
    for (int i = 0; i < 2000; ++i) {
      std::size_t at = rng() % state.Institutions.size();
      state.Faculty.push_back({.ID = "p" + std::to_string(i),
                               .CollegeID = state.Colleges[at].ID,
                               .Name = name("Given", static_cast<std::size_t>(i))});
      peopleAt[at].push_back(state.Faculty.size() - 1);
    }
    // Runs after the last push_back to Faculty, since growth would invalidate these addresses.
    // Person i has id i + 1 and only even i are entered: person 4 is found under 5, while person
    // 5's id 6 is absent.
    for (std::size_t i = 0; i < state.Faculty.size(); i += 2) {
      profiles[static_cast<std::int64_t>(i + 1)] = &state.Faculty[i];
    }
    for (int project = 0; project < 5000; ++project) {
      std::size_t at = rng() % state.Institutions.size();
      // Institution 0 may be empty too, so the loop below tests again before taking a remainder by
      // the size.
      if (peopleAt[at].empty()) at = 0;
      std::vector<nihInvestigator> pis;
      const int count = 2 + static_cast<int>(rng() % 3);
      for (int k = 0; k < count; ++k) {
        // The last investigator is always a visitor, leaving one to three draws from the roster,
        // which may repeat a person. Visitor ids start at 100000, above the highest roster id of
        // 2000.
        if (k == count - 1 || peopleAt[at].empty()) {  // someone off the roster
          pis.push_back({.ProfileID = 100000 + project,
                         .FullName = name("Visitor", static_cast<std::size_t>(project))});
          continue;
        }
        std::size_t person = peopleAt[at][rng() % peopleAt[at].size()];
        pis.push_back({.ProfileID = static_cast<std::int64_t>(person + 1),
                       .FullName = state.Faculty[person].Name,
                       .IsContactPI = k == 0});
      }
      const std::string core = "R01GM" + std::to_string(100000 + project);
      // The three years share core number and investigators but differ in ApplID: project 2, year
      // 1 gives 1000007 and "5R01GM100002-02".
      for (int year = 0; year < 3; ++year) {
        results.push_back({.ApplID = 1000000 + project * 3 + year,
                           .ProjectNum = "5" + core + "-0" + std::to_string(year + 1),
                           .CoreProjectNum = core,
                           .ProjectTitle = "Project " + std::to_string(project),
                           .AwardAmount = 250000 + year * 1000,
                           .FiscalYear = 2022 + year,
                           .ProjectStartDate = "2021-09-01T00:00:00",
                           .ProjectEndDate = "2026-08-31T00:00:00",
                           .Organization = {state.Institutions[at].Name},
                           .PrincipalInvestigators = pis,
                           .AbstractText = "An abstract of project " + std::to_string(project),
                           .ActivityCode = "R01"});
      }
    }
  }
};

void BM_NIHAggregation(benchmark::State& bs) {
  static const World world;
  // Comes after the world is built, so that building it does not set the peak reported below.
  bench_support::resetPeakMemory();
  std::size_t records = 0;
  for (auto _ : bs) {
    auto parsed = parseNIHProjectResultsVerifiedWithState(world.results, world.state.Faculty,
                                                          world.profiles, world.state);
    auto scoped = filterNIHProjectsToFacultyInstitutions(parsed, world.state);
    records = scoped.size();
    benchmark::DoNotOptimize(scoped);
  }
  bs.counters["records"] = static_cast<double>(records);
  bs.counters["peak_MiB"] = bench_support::statusKiB("VmHWM:") / 1024.0;
}
BENCHMARK(BM_NIHAggregation)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
