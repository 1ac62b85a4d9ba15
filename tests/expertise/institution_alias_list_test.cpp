// The alias list's own test: what its blocks say of towns, schools and units
// never contradicts itself, so a contradiction is found when a line is
// written, not by a user.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expertise/crossref_affiliation.hpp"
#include "expertise/institution_aliases.hpp"
#include "expertise/institution_names.hpp"
#include "funding/awardee_institution.hpp"

namespace orvanta {
namespace {

std::string joined(std::span<const std::string> words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

std::string nameOf(const KnownInstitution& known) { return joined(known.Names.front()); }

constexpr HealthSchools kEverySchool[] = {kMedicine, kDentistry, kNursing, kPharmacy,
                                          kPublicHealth};

// The campuses of every name a flagship shares with its system, where the
// list gives the flagship's schools.
std::vector<const SharedNameCampuses*> everySharedName() {
  std::vector<const SharedNameCampuses*> out;
  for (const KnownInstitution& known : knownInstitutions()) {
    for (const NameWords& name : known.Names) {
      std::span<const std::string> town;
      const SharedNameCampuses* campuses = sharedNameCampusesAt(name, town);
      if (campuses && campuses->Flagship == &known && town.empty() &&
          std::ranges::find(out, campuses) == out.end()) {
        out.push_back(campuses);
      }
    }
  }
  return out;
}

std::vector<const KnownInstitution*> campusesOf(const SharedNameCampuses& shared) {
  std::vector<const KnownInstitution*> out = {shared.Flagship};
  out.insert(out.end(), shared.Sisters.begin(), shared.Sisters.end());
  return out;
}

bool holdsTown(const KnownInstitution& campus, const NameWords& town) {
  return std::ranges::find(campus.Cities, town) != campus.Cities.end();
}

bool givesSchoolsOf(const KnownInstitution& campus, const NameWords& town) {
  return std::ranges::any_of(campus.SchoolsTowns,
                             [&](const SchoolsTown& scoped) { return scoped.Town == town; });
}

TEST(InstitutionAliasList, EveryLineReads) {
  std::ifstream in(std::filesystem::path(ORVANTA_SOURCE_DIR) /
                   "src/expertise/institution_aliases.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::size_t unread = 0;
  const std::vector<KnownInstitution> list = parseInstitutionAliases(text.str(), &unread);
  EXPECT_EQ(unread, 0u);
  EXPECT_EQ(list.size(), knownInstitutions().size());
  for (const KnownInstitution& known : list) {
    for (const SchoolsTown& scoped : known.SchoolsTowns) {
      // A town gives only schools the campus holds.
      EXPECT_EQ(scoped.Schools & ~known.Schools.value_or(0), 0) << nameOf(known);
    }
    for (const NameWords& college : known.Colleges) {
      // An own college is no name of the institution alone.
      EXPECT_EQ(std::ranges::find(known.Names, college), known.Names.end()) << joined(college);
    }
  }

  std::size_t bad = 0;
  const auto parsed = parseInstitutionAliases(
      "Gulf University\ncity: Bayport (medicine, nursing)\ncity: Port Lavaca (law)\n"
      "college: Gulf Honors College\nseparate: Gulf University Medical Center\n",
      &bad);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(bad, 1u);
  EXPECT_EQ(parsed[0].Cities, std::vector<NameWords>{{"bayport"}});
  EXPECT_EQ(parsed[0].schoolsIn(NameWords{"bayport"}), kMedicine | kNursing);
  EXPECT_EQ(parsed[0].Colleges, (std::vector<NameWords>{{"gulf", "honors", "college"}}));
  EXPECT_EQ(parsed[0].Separate,
            (std::vector<NameWords>{{"gulf", "university", "medical", "center"}}));
}

// Where a campus of a shared name holds a school in a town, a unit of the
// shared name naming that school there is one campus's: no town is given to
// two campuses that hold the same school there without a line of the town's
// schools that decides it (Chattanooga was given to the Health Science
// Center whole, where the Chattanooga campus holds nursing too).
TEST(InstitutionAliasList, NoTownIsGivenToTwoCampusesHoldingOneSchool) {
  const std::vector<const SharedNameCampuses*> shared = everySharedName();
  ASSERT_FALSE(shared.empty());
  for (const SharedNameCampuses* name : shared) {
    for (const KnownInstitution* campus : campusesOf(*name)) {
      for (const NameWords& town : campus->Cities) {
        for (HealthSchools school : kEverySchool) {
          if ((campus->schoolsIn(town) & school) == 0) continue;
          const KnownInstitution* holder = name->campusOf(school, town);
          EXPECT_TRUE(holder && (holder->schoolsIn(town) & school) && holdsTown(*holder, town))
              << joined(name->Name) << ": school " << int(school) << " in " << joined(town)
              << " is " << (holder ? nameOf(*holder) : "no one's");
        }
      }
    }
  }
}

// A town that is a campus's own (its first) is given whole to no other
// campus of its shared name that holds schools, unless it is that one's own
// too: the other gives the schools it holds there (Kaneohe, Windward
// Community College's town, was given to the flagship whole for one
// institute of it).
TEST(InstitutionAliasList, NoCampussOwnTownIsGivenWholeToAnother) {
  for (const SharedNameCampuses* name : everySharedName()) {
    const std::vector<const KnownInstitution*> campuses = campusesOf(*name);
    for (const KnownInstitution* own : campuses) {
      if (own->Cities.empty()) continue;
      const NameWords& town = own->Cities.front();
      for (const KnownInstitution* other : campuses) {
        if (other == own || !holdsTown(*other, town) || other->Cities.front() == town ||
            other->Schools.value_or(0) == 0) {
          continue;
        }
        EXPECT_TRUE(givesSchoolsOf(*other, town)) << joined(town) << " is " << nameOf(*own)
                                                  << "'s, and given whole to " << nameOf(*other);
      }
    }
  }
}

// The towns of a state the list gives, and one it does not.
std::vector<std::string> townsOf(const std::string& state) {
  std::vector<std::string> towns = {"Bayport"};
  for (const KnownInstitution& known : knownInstitutions()) {
    if (known.State != state) continue;
    for (const NameWords& city : known.Cities) {
      if (std::ranges::find(towns, joined(city)) == towns.end()) towns.push_back(joined(city));
    }
  }
  return towns;
}

bool holdsKind(const NameWords& name) { return std::ranges::any_of(name, namesInstitutionKind); }

// Where a unit's listed name holds a name its system shares, the name as
// the award service writes its recipient: the shared name, with its kind
// where the list gives it one, then the unit's words ("Texas A&M University
// Irma Lerma Rangel College of Pharmacy" of "Irma Lerma Rangel College of
// Pharmacy, Texas A&M University" and "Texas A&M Irma Lerma Rangel College
// of Pharmacy").
std::string recipientForm(const NameWords& unit, const std::vector<NameWords>& sharedNames) {
  for (const NameWords& shared : sharedNames) {
    const auto found = std::ranges::search(unit, shared);
    if (found.empty() || unit.size() == shared.size()) continue;
    NameWords words = shared;
    if (!holdsKind(shared)) {
      auto withKind = std::ranges::find_if(sharedNames, [&](const NameWords& name) {
        return holdsKind(name) && wordsBeginWith(name, shared);
      });
      if (withKind != sharedNames.end()) words = *withKind;
    }
    words.insert(words.end(), unit.begin(), found.begin());
    words.insert(words.end(), found.end(), unit.end());
    return joined(words);
  }
  return {};
}

// Every listed unit's name, as the award service writes its recipient, is
// that unit's institution's in every town of its state, beside every other
// institution of the state on one roster.
TEST(InstitutionAliasList, EveryRecipientFormOfAListedUnitReadsAsThatUnit) {
  std::size_t units = 0;
  for (const KnownInstitution& known : knownInstitutions()) {
    const InstitutionNameForms forms = institutionNameForms(nameOf(known));
    if (forms.UnitNames.empty()) continue;
    std::vector<Institution> roster;
    std::vector<NameWords> sharedNames;
    for (const KnownInstitution& other : knownInstitutions()) {
      if (other.State != known.State) continue;
      roster.push_back({.ID = nameOf(other), .Name = nameOf(other), .Manual = true});
      const InstitutionNameForms otherForms = institutionNameForms(nameOf(other));
      sharedNames.insert(sharedNames.end(), otherForms.SharedNames.begin(),
                         otherForms.SharedNames.end());
    }
    std::ranges::stable_sort(sharedNames, std::greater{}, &NameWords::size);
    const AwardeeInstitutions awardees(roster);
    for (const NameWords& unit : forms.UnitNames) {
      const std::string recipient = recipientForm(unit, sharedNames);
      ASSERT_FALSE(recipient.empty()) << joined(unit);
      ++units;
      for (const std::string& town : townsOf(known.State)) {
        const Institution* got = awardees.find(recipient, {town, known.State});
        EXPECT_TRUE(got && got->ID == nameOf(known))
            << recipient << " in " << town << " is " << (got ? got->Name : "no one's") << ", not "
            << nameOf(known) << "'s";
      }
    }
  }
  EXPECT_GT(units, 10u);
}

// A listed institution's name as a research office types it: its first name
// without a comma that names its kind.
std::string typedName(const KnownInstitution& known) {
  for (const NameWords& name : known.Names) {
    if (holdsKind(name)) return joined(name);
  }
  return nameOf(known);
}

std::string addressOf(const KnownInstitution& known) {
  return (known.Cities.empty() ? std::string("Bayport") : joined(known.Cities.front())) + ", " +
         known.State;
}

bool credited(const std::string& affiliation, const std::string& institution,
              const std::vector<std::string>& others = {}) {
  const scholarlyInstitutionContext context{.Name = institution, .OtherInstitutionNames = others};
  return crAffiliationMatcher(context).matches(crAffiliation{.Name = affiliation});
}

// Every college the list gives a university, before any of its names in a
// part of its own or "of" it, is the university's; a college of its own of
// the same name on the roster beside it gets none of it.
TEST(InstitutionAliasList, EveryOwnCollegeIsItsUniversitysAndNoNamesakes) {
  std::size_t colleges = 0;
  for (const KnownInstitution& known : knownInstitutions()) {
    const std::string name = typedName(known), address = addressOf(known);
    for (const NameWords& words : known.Colleges) {
      const std::string college = joined(words);
      ++colleges;
      for (const std::string& text :
           {college + ", " + name + ", " + address, college + " of " + name + ", " + address}) {
        EXPECT_TRUE(credited(text, name)) << text;
        EXPECT_FALSE(credited(text, college, {name})) << text << " / " << college;
      }
    }
  }
  EXPECT_GT(colleges, 50u);
}

// Before every listed university's name, a community college, written out
// or "CC", and a college the list gives no one are not the university's;
// each college on the roster is credited where the university's name says
// what it belongs to.
TEST(InstitutionAliasList, ACollegeOfItsOwnBeforeAnyUniversitysNameIsThatCollege) {
  for (const KnownInstitution& known : knownInstitutions()) {
    const std::string name = typedName(known), address = addressOf(known);
    if (!name.contains("university") || known.State.empty()) continue;
    for (const std::string college :
         {"Bayport Community College", "Bayport CC",
          "Department of Biology, Bayport Community College", "Bayport College"}) {
      std::vector<std::string> texts = {college + ", " + name + ", " + address};
      if (!college.contains("CC")) texts.push_back(college + " of the " + name + ", " + address);
      for (const std::string& text : texts) {
        EXPECT_FALSE(credited(text, name)) << text;
        const std::string roster =
            college.contains("Bayport College") ? "Bayport College" : "Bayport Community College";
        EXPECT_TRUE(credited(text, roster, {name})) << text << " / " << roster;
      }
    }
  }
}

// Every hospital or health system of its own the list names is no one's
// on the roster of its state; a university's own medical centre and
// hospital, named right after its name, are the university's where no
// institution of its own holds that name.
TEST(InstitutionAliasList, SeparateHospitalsAreNoOnesAndOwnMedicalCentresTheUniversitys) {
  for (const KnownInstitution& known : knownInstitutions()) {
    std::vector<Institution> roster;
    for (const KnownInstitution& other : knownInstitutions()) {
      if (other.State == known.State) {
        roster.push_back({.ID = typedName(other), .Name = typedName(other), .Manual = true});
      }
    }
    const AwardeeInstitutions awardees(roster);
    const std::string city = known.Cities.empty() ? "" : joined(known.Cities.front());
    for (const NameWords& separate : known.Separate) {
      const Institution* got = awardees.find(joined(separate), {city, known.State});
      EXPECT_EQ(got, nullptr) << joined(separate) << " is " << got->Name << "'s";
      const std::string text =
          "Department of Medicine, " + joined(separate) + ", " + addressOf(known);
      EXPECT_FALSE(credited(text, typedName(known))) << text;
    }
    const std::string name = typedName(known);
    if (!name.contains("university") || known.State.empty()) continue;
    for (const std::string centre : {" Medical Center", " Hospital"}) {
      const NameWords words = institutionNameWords(name + centre);
      const auto [listed, length] = listedNameAt(words);
      const bool another = listed && length == words.size() && listed != &known;
      const bool separate = std::ranges::any_of(knownInstitutions(), [&](const auto& k) {
        return std::ranges::find(k.Separate, words) != k.Separate.end();
      });
      const Institution university{.ID = "u", .Name = name, .Manual = true};
      EXPECT_EQ(nsfAwardeeMatchesInstitution(name + centre, university, {city, known.State}),
                !another && !separate)
          << name + centre << " in " << city;
    }
  }
}

}  // namespace
}  // namespace orvanta
