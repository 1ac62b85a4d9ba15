// The NSF refresh's attribution work, without the network: the strict role
// links and records of a home history of 5 windows x 600 awards and of a
// pool of 2,000 people x 10 PI-query awards, plus the queried-person rule
// for each of those people, against a roster of 2,000 at the home
// university and 3 manual institutions. Target: under 1 s per run.

#include "funding/nsf_attribution.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

#include "core/state.hpp"

namespace {

using namespace orvanta;

const std::vector<std::string> kSyllables = {"ar",  "bel", "cor",  "dan", "el",  "fir", "gal",
                                             "hem", "is",  "jor",  "kel", "lun", "mar", "nor",
                                             "or",  "pel", "quin", "ros", "sil", "tor"};

// Joins three random syllables and capitalises the first letter, e.g. "ar", "bel", "cor" give
// "Arbelcor". The letter arithmetic relies on every syllable starting with a lowercase ASCII
// letter.
std::string word(std::mt19937& rng) {
  std::string w;
  for (int i = 0; i < 3; ++i) w += kSyllables[rng() % kSyllables.size()];
  w[0] = static_cast<char>(w[0] - 'a' + 'A');
  return w;
}

// Builds one raw award object with every value as text, amounts and dates included. Only the id,
// title, awardee and names vary; n % 97 makes titles repeat after 97 awards.
LooseValue award(int n, const std::string& awardee, const std::string& pi,
                 const std::string& coPI) {
  LooseValue a;
  a.kind = LooseValue::Kind::Object;
  auto put = [&](const char* k, std::string v) {
    a.members.emplace_back(k, LooseValue::ofText(std::move(v)));
  };
  put("id", std::to_string(2000000 + n));
  put("title", "Collaborative research on topic " + std::to_string(n % 97));
  put("awardeeName", awardee);
  put("pdPIName", pi);
  put("coPDPI", coPI);
  put("startDate", "09/01/2021");
  put("expDate", "08/31/2025");
  put("estimatedTotalAmt", "450000");
  return a;
}

struct World {
  State state;
  std::vector<Faculty> people;
  std::vector<LooseValue> history;
  std::vector<LooseValue> pool;

  World() {
    // The fixed seed gives repeated runs of one build the same names and awards, so their timings
    // are comparable.
    std::mt19937 rng(7);
    state.Institutions = {{.ID = "qru", .Name = "QRU"}};
    state.Colleges = {{.ID = "qc", .InstitutionID = "qru"}};
    for (int i = 0; i < 3; ++i) {
      std::string id = "m" + std::to_string(i);
      state.Institutions.push_back({.ID = id, .Name = "Manual University " + id, .Manual = true});
      state.Colleges.push_back({.ID = "c" + id, .InstitutionID = id});
    }
    // Every tenth person, 200 in all, goes to the first manual institution and the other 1,800 to
    // the home college; m1 and m2 stay without people.
    for (int i = 0; i < 2000; ++i) {
      people.push_back({.ID = "p" + std::to_string(i),
                        .CollegeID = i % 10 == 0 ? "cm0" : "qc",
                        .Name = word(rng) + " " + word(rng)});
    }
    // Draws from the finished roster, so it must run after the loop above: an empty roster would
    // mean a modulo by zero.
    auto name = [&] { return people[rng() % people.size()].Name; };
    for (int i = 0; i < 3000; ++i)
      history.push_back(award(i, "QRU", name(), name() + "; " + name()));
    // Ids start at 2010000, clear of the history's 2000000 to 2002999. The count must stay ten
    // times the roster, because the benchmark slices ten awards per person.
    for (int i = 0; i < 20000; ++i) {
      pool.push_back(award(10000 + i, i % 2 ? "QRU" : "Manual University m0", name(), name()));
    }
  }
};

long peakResidentKB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_NSFAttribution(benchmark::State& bs) {
  // Static, so the data is built once, before the timed loop, even if the library calls this
  // function again.
  static const World world;
  static const std::vector<FundedProject> noWorkbook;
  for (auto _ : bs) {
    NSFAttribution attribution(world.people, noWorkbook, world.state);
    auto home = attribution.parse(world.history);
    auto external = attribution.parse(world.pool);
    std::size_t career = 0;
    for (std::size_t i = 0; i < world.people.size(); ++i) {
      // Person 3 gets pool entries 30 to 39. Their PIs were drawn at random, so they need not name
      // that person. The copy is part of the measured time.
      std::vector<LooseValue> mine(world.pool.begin() + static_cast<long>(i * 10),
                                   world.pool.begin() + static_cast<long>(i * 10 + 10));
      career += attribution.parseForQueried(mine, "PI", world.people[i]).size();
    }
    benchmark::DoNotOptimize(home);
    benchmark::DoNotOptimize(external);
    benchmark::DoNotOptimize(career);
  }
  // The peak covers the whole process so far, including building the world; Linux reports it in
  // KiB.
  bs.counters["peakRSS_MB"] = static_cast<double>(peakResidentKB()) / 1024.0;
}
BENCHMARK(BM_NSFAttribution)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
