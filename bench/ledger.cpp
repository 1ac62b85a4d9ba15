// The award ledger's hot paths of a funded refresh:
// - mergeFundedProjectRefresh of 10,000 stored and 10,000 fresh records, 30 %
//   of the keys shared and 10 % of the stored records user-edited; counters
//   give records per second and the process's peak resident memory.
// - the unique exact roster person for 3,000 awards of 5 names each against
//   2,000 people, through the roster index and through the linear
//   definition; the index must be at least 50 times faster.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "funding/award_people.hpp"
#include "funding/ledger_merge.hpp"

namespace {

using orvanta::Faculty;
using orvanta::FundedProject;
using orvanta::FundedProjectFacultyRole;

const std::vector<std::string> kSyllables = {"ar",  "bel", "cor",  "dan", "el",  "fir", "gal",
                                             "hem", "is",  "jor",  "kel", "lun", "mar", "nor",
                                             "or",  "pel", "quin", "ros", "sil", "tor"};

std::string word(std::mt19937& rng) {
  std::string w;
  for (int i = 0; i < 3; ++i) w += kSyllables[rng() % kSyllables.size()];
  w[0] = static_cast<char>(w[0] - 'a' + 'A');
  return w;
}

FundedProject award(int number, std::mt19937& rng) {
  FundedProject p;
  p.ID = "award-nsf-" + std::to_string(number);
  p.Source = "NSF Award Search";
  p.SourceExternalID = std::to_string(number);
  p.Title = word(rng) + " " + word(rng) + " systems for " + word(rng);
  p.Abstract = std::string(400, 'a');
  p.AwardAmount = 100000 + static_cast<std::int64_t>(rng() % 900000);
  p.StartDate = "2023-07-01";
  p.EndDate = "2027-06-30";
  p.Status = "Active";
  p.FiscalAmounts = {{2024, 50000}, {2025, 60000}};
  p.Faculty = {FundedProjectFacultyRole{.FacultyID = "f" + std::to_string(rng() % 2000),
                                        .FacultyName = word(rng) + " " + word(rng),
                                        .Role = "PI",
                                        .Confidence = 100,
                                        .SourceEmail = "pi@qru.edu"}};
  return p;
}

long peakResidentKB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_MergeFundedProjectRefresh(benchmark::State& bs) {
  constexpr int kRecords = 10000;
  std::mt19937 rng(11);
  std::vector<FundedProject> prior, fresh;
  for (int i = 0; i < kRecords; ++i) {
    prior.push_back(award(i, rng));
    if (i % 10 == 0) prior.back().UserEdited = true;
  }
  // 30 % of the fresh keys are stored ones, the rest are new.
  for (int i = 0; i < kRecords; ++i) {
    int number = i < kRecords * 3 / 10 ? i * 3 : kRecords + i;
    fresh.push_back(award(number, rng));
  }
  for (auto _ : bs) {
    auto merged = orvanta::mergeFundedProjectRefresh(prior, fresh, {});
    orvanta::sortFundedProjectsLedgerOrder(merged);
    benchmark::DoNotOptimize(merged.data());
  }
  bs.counters["records/s"] = benchmark::Counter(static_cast<double>(bs.iterations()) * 2 * kRecords,
                                                benchmark::Counter::kIsRate);
  bs.counters["peakRSS_MB"] = static_cast<double>(peakResidentKB()) / 1024.0;
}
BENCHMARK(BM_MergeFundedProjectRefresh)->Unit(benchmark::kMillisecond);

struct NameLookups {
  orvanta::State state;
  std::vector<Faculty> people;
  std::vector<std::string> names;

  NameLookups() {
    std::mt19937 rng(5);
    state.Institutions = {{.ID = "qru", .Name = "QRU"}};
    state.Colleges = {{.ID = "c1", .InstitutionID = "qru"}};
    for (int i = 0; i < 2000; ++i) {
      people.push_back(Faculty{
          .ID = "f" + std::to_string(i), .CollegeID = "c1", .Name = word(rng) + " " + word(rng)});
    }
    // 3,000 awards of 5 names; about a third name a roster person.
    for (int i = 0; i < 3000 * 5; ++i) {
      names.push_back(i % 3 == 0 ? people[rng() % people.size()].Name
                                 : word(rng) + ", " + word(rng) + " A.");
    }
  }
};

const NameLookups& lookups() {
  static const NameLookups data;
  return data;
}

void BM_ExactFacultyIndexed(benchmark::State& bs) {
  const NameLookups& data = lookups();
  for (auto _ : bs) {
    orvanta::RosterNameIndex index(data.state, data.people);
    int found = 0;
    for (const std::string& name : data.names) found += index.exactFacultyForName(name) != nullptr;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ExactFacultyIndexed)->Unit(benchmark::kMillisecond);

void BM_ExactFacultyLinear(benchmark::State& bs) {
  const NameLookups& data = lookups();
  for (auto _ : bs) {
    int found = 0;
    for (const std::string& name : data.names) {
      found += orvanta::exactFacultyForName(name, data.people) != nullptr;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ExactFacultyLinear)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
