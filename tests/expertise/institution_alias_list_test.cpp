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

}  // namespace
}  // namespace orvanta
