// Scanning one institution's Crossref corpus for the people of the
// institution: 1,000 works with 8 authors of two affiliations each, 200
// people with three name forms each. FirstPerson includes working out the
// corpus's compared author forms (done once per corpus); EachPerson is the
// scan of every later person.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "expertise/crossref_match.hpp"
#include "expertise/crossref_profile.hpp"

namespace orvanta {
namespace {

constexpr int kWorks = 1000;
constexpr int kAuthorsPerWork = 8;
constexpr int kPeople = 200;
constexpr int kFamilies = 400;
constexpr int kGivenNames = 120;

std::string family(int i) { return "Family" + std::to_string(i); }
std::string given(int i) { return "Given" + std::to_string(i); }

std::vector<crWork> corpus() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pickFamily(0, kFamilies - 1), pickGiven(0, kGivenNames - 1);
  std::vector<crWork> works;
  for (int w = 0; w < kWorks; ++w) {
    crWork work{.DOI = "10.5555/w" + std::to_string(w), .Published = {2018 + w % 9}};
    work.Title.push_back("Structural resilience of coastal infrastructure " + std::to_string(w));
    for (int a = 0; a < kAuthorsPerWork; ++a) {
      crAuthor author{.Given = given(pickGiven(rng)), .Family = family(pickFamily(rng))};
      author.Affiliation.push_back(
          crAffiliation{.Name = "Department of Civil Engineering, QRU, Springfield"});
      author.Affiliation.push_back(crAffiliation{.Name = "Centre for Coastal Studies, Elsewhere"});
      work.Author.push_back(std::move(author));
    }
    works.push_back(std::move(work));
  }
  return works;
}

std::vector<Faculty> people() {
  std::vector<Faculty> out;
  for (int p = 0; p < kPeople; ++p) {
    // "Given (Nick) Family" has three name forms.
    out.push_back(Faculty{.Name = given(p % kGivenNames) + " (Nick" + std::to_string(p) + ") " +
                                  family(p * 2 % kFamilies)});
  }
  return out;
}

const scholarlyInstitutionContext kQRU{.Name = "QRU"};

void FirstPerson(benchmark::State& state) {
  const std::vector<crWork> works = corpus();
  const Faculty person = people().front();
  for (auto _ : state) {
    auto prepared = prepareCrossrefWorks(works);
    benchmark::DoNotOptimize(crossrefProfileFromWorksAtInstitution(person, kQRU, works, prepared));
  }
}
BENCHMARK(FirstPerson)->Unit(benchmark::kMillisecond);

void EachPerson(benchmark::State& state) {
  const std::vector<crWork> works = corpus();
  const std::vector<crPreparedWork> prepared = prepareCrossrefWorks(works);
  const std::vector<Faculty> all = people();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        crossrefProfileFromWorksAtInstitution(all[i++ % all.size()], kQRU, works, prepared));
  }
}
BENCHMARK(EachPerson)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
