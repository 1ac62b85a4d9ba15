// One comparison of a 1 MB institution name: an NSF awardee name against a
// roster of institutions, and a Crossref affiliation against a person's
// institution, for a name of repeated "SUNY", of random name words and
// separators, of words around many closing wrappers, of one part with many
// units after the name, and of "SUNY," repeated (and, for the affiliation,
// alternating with "CUNY,", which no part written twice in a row shortens),
// of closing research institutes, of a governing body "for" repeated, of a
// system's name and a street repeated (each read as a campus's address), of
// escaped ampersands, of a health school under a name a flagship shares with
// its system repeated (each part asking which campus holds it), of a
// community college before a system's name repeated, of a hospital
// authority named after a university repeated, of a college "of" a
// university in one part repeated, of a listed unit's words around a shared
// name with another unit between repeated, and of a community college named
// after its system's name repeated (against a roster that holds it).
// Target: under 50 ms per comparison.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "expertise/crossref_affiliation.hpp"
#include "funding/awardee_institution.hpp"

namespace {

using namespace orvanta;

constexpr std::size_t kNameBytes = 1 << 20;

// Words and separators of real institution names, so every rule of the
// comparison finds something to do.
std::string randomNameWords() {
  static const std::vector<std::string_view> kWords = {
      "University", "of",      "State",      "New",        "York",         "SUNY",
      "at",         "College", "Institute",  "Technology", "A&M",          "A&T",
      "Board",      "Regents", "Trustees",   "Rector",     "Visitors",     "Research",
      "Foundation", "Inc",     "St.",        "Saint",      "School",       "Medicine",
      "Campus",     "Texas",   "Maryland",   "Baltimore",  "County",       "obo",
      "the",        "CUNY",    "Univ",       "&",          "Agricultural", "Mechanical",
      "Main",       "in",      "Department", "USA",        "Washington",   "Louis"};
  static const std::vector<std::string_view> kSeparators = {" ",   " ",      " ",  " ",     ", ",
                                                            " - ", "\u2013", "; ", "\uFF0C"};
  std::mt19937 rng(11);
  std::string name;
  while (name.size() < kNameBytes) {
    name += kWords[rng() % kWords.size()];
    name += kSeparators[rng() % kSeparators.size()];
  }
  return name;
}

std::string repeated(std::string_view piece) {
  std::string name;
  while (name.size() < kNameBytes) name += piece;
  return name;
}

// Words before a name and closing wrappers after it, as many of each: each
// wrapper dropped must not read the rest again.
std::string wrappedName(std::string_view wrapper = "Research Foundation ") {
  constexpr std::string_view kBefore = "Alpha ";
  const std::size_t count = kNameBytes / (kBefore.size() + wrapper.size());
  std::string name;
  for (std::size_t i = 0; i < count; ++i) name += kBefore;
  name += "University ";
  for (std::size_t i = 0; i < count; ++i) name += wrapper;
  return name;
}

std::vector<Institution> roster() {
  std::vector<Institution> out;
  for (const char* name :
       {"University at Buffalo", "Stony Brook University", "Texas A&M University",
        "University of Maryland", "Washington University in St. Louis", "Virginia Tech",
        "University of Texas at Austin", "State University of New York College at Brockport"}) {
    out.push_back({.ID = name, .Name = name, .Manual = true});
  }
  return out;
}

void awardee(benchmark::State& state, const std::string& name,
             const std::vector<Institution>& institutions = roster()) {
  const AwardeeInstitutions recipients(institutions);
  for (auto _ : state) benchmark::DoNotOptimize(recipients.find(name, {"BUFFALO", "NY"}));
}

void affiliation(benchmark::State& state, const std::string& name,
                 const std::string& institution = "University at Buffalo") {
  scholarlyInstitutionContext context{.Name = institution};
  context.OtherInstitutionNames = {"Texas A&M University", "University of Maryland"};
  const crAffiliationMatcher matcher(context);
  const crAffiliation given{.Name = name};
  for (auto _ : state) benchmark::DoNotOptimize(matcher.matches(given));
}

void BM_AwardeeRepeatedSUNY(benchmark::State& state) { awardee(state, repeated("SUNY ")); }
void BM_AwardeeRandomWords(benchmark::State& state) { awardee(state, randomNameWords()); }
void BM_AffiliationRepeatedSUNY(benchmark::State& state) { affiliation(state, repeated("SUNY ")); }
void BM_AffiliationRandomWords(benchmark::State& state) { affiliation(state, randomNameWords()); }
void BM_AwardeeClosingWrappers(benchmark::State& state) { awardee(state, wrappedName()); }
void BM_AffiliationOnePartUnits(benchmark::State& state) {
  affiliation(state, repeated("University at Buffalo Hospital Alpha Beta Gamma "));
}
void BM_AwardeeRepeatedSUNYComma(benchmark::State& state) { awardee(state, repeated("SUNY,")); }
void BM_AffiliationRepeatedSUNYComma(benchmark::State& state) {
  affiliation(state, repeated("SUNY,"));
}
void BM_AffiliationAlternatingSUNYCUNYComma(benchmark::State& state) {
  affiliation(state, repeated("SUNY, CUNY,"));
}
void BM_AwardeeClosingResearchInstitutes(benchmark::State& state) {
  awardee(state, wrappedName("Research Institute "));
}
void BM_AwardeeGoverningBodyFor(benchmark::State& state) {
  awardee(state, repeated("Board of Trustees of the University for "));
}
void BM_AffiliationSystemAndStreet(benchmark::State& state) {
  affiliation(state, repeated("University of California, 1 High Street, "),
              "University of California, Santa Cruz");
}
void BM_AffiliationEscapedAmpersands(benchmark::State& state) {
  affiliation(state, repeated("Texas A&amp;M; "));
}

}  // namespace

void BM_AffiliationSharedNameSchool(benchmark::State& state) {
  affiliation(state, repeated("College of Dentistry, University of Texas, Austin, "),
              "University of Texas at Austin");
}
void BM_AwardeeSharedNameSchool(benchmark::State& state) {
  awardee(state, repeated("University of Texas College of Dentistry "));
}
void BM_AffiliationCollegeBeforeSystem(benchmark::State& state) {
  affiliation(state, repeated("Kapiolani Community College, University of Hawaii, "),
              "University of Hawaii");
}
void BM_AwardeeHospitalAuthority(benchmark::State& state) {
  awardee(state, repeated("University of Texas Hospital Authority "));
}
void BM_AffiliationCollegeOfUniversity(benchmark::State& state) {
  affiliation(state, repeated("Barnard College of Columbia University "), "Columbia University");
}
void BM_AffiliationUnitsAroundSharedName(benchmark::State& state) {
  affiliation(state,
              repeated("Hawaii Institute of Marine Biology, School of Ocean and Earth Science "
                       "and Technology, University of Hawaii, "),
              "University of Hawaii at Manoa");
}
void BM_AwardeeCollegeOfSystem(benchmark::State& state) {
  std::vector<Institution> institutions = roster();
  institutions.push_back({.ID = "w", .Name = "Windward Community College", .Manual = true});
  awardee(state, repeated("University of Hawaii Windward Community College "), institutions);
}

BENCHMARK(BM_AwardeeRepeatedSUNY)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwardeeRandomWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffiliationRepeatedSUNY)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffiliationRandomWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwardeeClosingWrappers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffiliationOnePartUnits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwardeeRepeatedSUNYComma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffiliationRepeatedSUNYComma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffiliationAlternatingSUNYCUNYComma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwardeeClosingResearchInstitutes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwardeeGoverningBodyFor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffiliationSystemAndStreet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffiliationEscapedAmpersands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffiliationSharedNameSchool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwardeeSharedNameSchool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffiliationCollegeBeforeSystem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwardeeHospitalAuthority)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffiliationCollegeOfUniversity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffiliationUnitsAroundSharedName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwardeeCollegeOfSystem)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
