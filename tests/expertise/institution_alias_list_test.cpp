// The alias list's own test: what its blocks say of towns, schools and units
// never contradicts itself, so a contradiction is found when a line is
// written, not by a user.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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
            (std::vector<NameWords>{{"gulf", "university", "medical", "center"},
                                    {"gulf", "university", "medical", "centre"}}));

  // A clinical centre's name gives its other forms; a name that is only
  // the centre's words gives none.
  const auto centres =
      parseInstitutionAliases("Gulf University\nGulf University Hospital\nHospital\n");
  ASSERT_EQ(centres.size(), 1u);
  const std::vector<NameWords> names = {{"gulf", "university"},
                                        {"gulf", "university", "hospital"},
                                        {"gulf", "university", "hospitals"},
                                        {"gulf", "university", "hospital", "and", "clinics"},
                                        {"gulf", "university", "hospitals", "and", "clinics"},
                                        {"gulf", "university", "hospital", "and", "clinic"},
                                        {"gulf", "university", "hospitals", "and", "clinic"},
                                        {"hospital"}};
  EXPECT_EQ(centres[0].Names, names);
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

// The roster of a state as a research office types it: each listed
// institution of the state by its typed name, and both sources' readers.
class StateRoster {
 public:
  explicit StateRoster(const std::string& state) {
    for (const KnownInstitution& known : knownInstitutions()) {
      if (known.State != state) continue;
      institutions_.push_back({.ID = typedName(known), .Name = typedName(known), .Manual = true});
    }
    awardees_.emplace(institutions_);
    for (const Institution& institution : institutions_) {
      scholarlyInstitutionContext context{.Name = institution.Name};
      for (const Institution& other : institutions_) {
        if (&other != &institution) context.OtherInstitutionNames.push_back(other.Name);
      }
      matchers_.emplace_back(context);
    }
  }

  // The roster institution an award to the recipient goes to; "" for none.
  std::string awardee(const std::string& recipient, const std::string& city,
                      const std::string& state) const {
    const Institution* got = awardees_->find(recipient, {city, state});
    return got ? got->Name : "";
  }
  // The roster institutions the affiliation names, and whether a reader
  // said a clinical centre it does not name left it undecided.
  std::string affiliation(const std::string& text, bool* centreSaid = nullptr) const {
    std::string named;
    const crAffiliationMatcher::Words words = crAffiliationMatcher::wordsOf(text);
    for (std::size_t i = 0; i < matchers_.size(); ++i) {
      const auto reading = matchers_[i].read(crAffiliation{.Name = text}, words);
      if (reading.Named) named += (named.empty() ? "" : "; ") + institutions_[i].Name;
      if (centreSaid && (reading.Undecided & kUndecidedCentre)) *centreSaid = true;
    }
    return named;
  }

 private:
  std::vector<Institution> institutions_;
  std::optional<AwardeeInstitutions> awardees_;
  std::vector<crAffiliationMatcher> matchers_;
};

// Each state's roster, built once for the tests that read them.
const StateRoster& rosterOf(const std::string& state) {
  static std::map<std::string, std::unique_ptr<StateRoster>> rosters;
  std::unique_ptr<StateRoster>& roster = rosters[state];
  if (!roster) roster = std::make_unique<StateRoster>(state);
  return *roster;
}

std::string cityOf(const KnownInstitution& known) {
  return known.Cities.empty() ? "" : joined(known.Cities.front());
}

bool holdsUniversity(const std::string& name) { return name.contains("university"); }

// The listed institution whose names hold the words whole; nullptr for none.
const KnownInstitution* listedAs(const NameWords& words) {
  for (const KnownInstitution& known : knownInstitutions()) {
    if (std::ranges::find(known.Names, words) != known.Names.end()) return &known;
  }
  return nullptr;
}

// What follows a university's name in the name of a clinical centre.
constexpr const char* kCentres[] = {" Hospital", " Hospitals", " Medical Center",
                                    " Hospitals and Clinics", " Health System"};

// Whether the block names the centre after one of its names: then it is
// the centre's after each of them ("Leland Stanford Junior University
// Medical Center" of "Stanford University Medical Center").
bool namesCentre(const KnownInstitution& known, const char* centre) {
  const NameWords words = institutionListWords(centre);
  return std::ranges::any_of(known.Names, [&](NameWords name) {
    name.insert(name.end(), words.begin(), words.end());
    return std::ranges::find(known.Names, name) != known.Names.end();
  });
}

// Each clinical centre after the name, on both sides: the block naming it
// among its names gets it, else no one, and the Crossref reading says why.
void expectCentresAfter(const std::string& name, const KnownInstitution& known,
                        const StateRoster& roster, std::size_t& unlisted, std::size_t& listed) {
  const std::string city = cityOf(known);
  for (const char* centre : kCentres) {
    const std::string recipient = name + centre;
    const KnownInstitution* owner =
        namesCentre(known, centre) ? &known : listedAs(institutionNameWords(recipient));
    const std::string want = owner ? typedName(*owner) : "";
    ++(owner ? listed : unlisted);
    EXPECT_EQ(roster.awardee(recipient, city, known.State), want) << recipient << " in " << city;
    const std::string text = "Department of Medicine, " + recipient + ", " + addressOf(known);
    bool said = false;
    EXPECT_EQ(roster.affiliation(text, &said), want) << text;
    EXPECT_TRUE(owner || said) << text;
  }
}

// After every listed university's name, a hospital, medical center or health
// system is that university's only where its block names it among its
// names; one no block names is no one's on the roster of its state, on both
// sides, and the Crossref reading says why; a hospital another block names
// is that one's.
TEST(InstitutionAliasList, AClinicalCentreAfterAUniversitysNameIsItsOnlyWhereItsBlockNamesIt) {
  std::size_t unlisted = 0, listed = 0;
  for (const KnownInstitution& known : knownInstitutions()) {
    if (known.State.empty()) continue;
    const StateRoster& roster = rosterOf(known.State);
    const std::string city = cityOf(known);
    for (const NameWords& words : known.Names) {
      if (!holdsUniversity(joined(words)) || std::ranges::any_of(words, isUnitWord) ||
          clinicalCentreEnding(words) > 0) {
        continue;
      }
      expectCentresAfter(joined(words), known, roster, unlisted, listed);
    }
  }
  EXPECT_GT(unlisted, 500u);
  EXPECT_GT(listed, 10u);
}

// Every name of a university's own clinical centre the list gives, and each
// form of it (singular, plural, "and Clinics"), is that university's on
// both sides.
TEST(InstitutionAliasList, EveryOwnClinicalCentreTheListNamesIsItsUniversitys) {
  std::size_t centres = 0;
  for (const KnownInstitution& known : knownInstitutions()) {
    const std::string name = typedName(known);
    if (known.State.empty()) continue;
    const StateRoster& roster = rosterOf(known.State);
    for (const NameWords& words : known.Names) {
      const std::size_t ending = clinicalCentreEnding(words);
      if (ending == 0 || ending == words.size()) continue;
      ++centres;
      const std::string centre = joined(words);
      EXPECT_EQ(roster.awardee(centre, cityOf(known), known.State), name) << centre;
      const std::string text = "Department of Surgery, " + centre + ", " + addressOf(known);
      EXPECT_EQ(roster.affiliation(text), name) << text;
    }
  }
  EXPECT_GT(centres, 40u);
}

// Every "separate:" name, in its singular, plural and "and Clinics" forms,
// is no one's on the roster of its state, beside the university whose name
// it holds; on a roster of its own it is that institution's, by each of its
// names, in the university's town, and the university's name is not.
TEST(InstitutionAliasList, EverySeparateHospitalIsNoOnesAndItsOwnOnARosterOfItsOwn) {
  std::size_t separates = 0;
  for (const KnownInstitution& known : knownInstitutions()) {
    if (known.Separate.empty()) continue;
    const StateRoster& roster = rosterOf(known.State);
    const std::string city = cityOf(known), name = typedName(known);
    const Institution own{.ID = "h", .Name = joined(known.Separate.front()), .Manual = true};
    for (const NameWords& words : known.Separate) {
      const std::string separate = joined(words);
      ++separates;
      EXPECT_EQ(roster.awardee(separate, city, known.State), "") << separate;
      const std::string text = "Department of Medicine, " + separate + ", " + addressOf(known);
      EXPECT_EQ(roster.affiliation(text), "") << text;
      EXPECT_TRUE(nsfAwardeeMatchesInstitution(separate, own, {city, known.State}))
          << separate << " / " << own.Name;
      EXPECT_TRUE(credited(text, own.Name, {name})) << text << " / " << own.Name;
    }
    EXPECT_FALSE(nsfAwardeeMatchesInstitution(name, own, {city, known.State})) << name;
    EXPECT_FALSE(credited("Department of Physics, " + name + ", " + addressOf(known), own.Name))
        << name << " / " << own.Name;
  }
  EXPECT_GT(separates, 90u);
}

// Before every listed university's name, a seminary and an institute of
// religion are institutions of their own: not the university's, and each
// one's where the roster holds it.
TEST(InstitutionAliasList, ASeminaryBeforeAnyUniversitysNameIsThatSeminary) {
  for (const KnownInstitution& known : knownInstitutions()) {
    const std::string name = typedName(known), address = addressOf(known);
    if (!holdsUniversity(name) || known.State.empty()) continue;
    for (const std::string school :
         {"Bayport Theological Seminary", "Hebrew Union College-Jewish Institute of Religion"}) {
      for (const std::string& text :
           {school + ", " + name + ", " + address, school + " of " + name + ", " + address,
            "Department of Bible, " + school + ", " + name + ", " + address}) {
        EXPECT_FALSE(credited(text, name)) << text;
        EXPECT_TRUE(credited(text, school, {name})) << text << " / " << school;
      }
    }
  }
}

}  // namespace
}  // namespace orvanta
