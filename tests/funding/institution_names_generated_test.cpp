// The rule of institution credit over the whole alias list, in both sources:
// no name of one listed institution is ever credited to another, every name
// of an institution with its own city and state is credited to it, and
// around every listed name the words that make another institution of it
// refuse while a unit or an address keeps it.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "expertise/crossref_affiliation.hpp"
#include "expertise/institution_label.hpp"
#include "expertise/institution_names.hpp"
#include "funding/awardee_institution.hpp"
#include "funding/listed_institutions.hpp"

namespace orvanta {
namespace {

using listed_test::ListedInstitution;
using listed_test::readAliasList;

// One roster institution, as the research office types one of its names,
// and both sources' comparisons with it.
class Roster {
 public:
  explicit Roster(const std::string& name)
      : institutions_{{.ID = "x", .Name = name, .Manual = true}},
        awardees_(institutions_),
        affiliations_(scholarlyInstitutionContext{.Name = name}) {}
  Roster(Roster&&) = delete;

  const std::string& name() const { return institutions_.front().Name; }

  bool awardee(const std::string& name, const std::string& city, const std::string& state) const {
    return awardees_.find(name, {city, state}) != nullptr;
  }
  bool affiliation(const std::string& name) const {
    return affiliations_.matches(crAffiliation{.Name = name});
  }
  bool affiliation(const std::string& name, const crAffiliationMatcher::Words& words) const {
    return affiliations_.matches(crAffiliation{.Name = name}, words);
  }

 private:
  std::vector<Institution> institutions_;
  AwardeeInstitutions awardees_;
  crAffiliationMatcher affiliations_;
};

// Counts the cases of a table and reports the first failures.
class Table {
 public:
  explicit Table(std::string name) : name_(std::move(name)) {}
  ~Table() {
    std::cout << name_ << ": " << cases_ << " cases, " << cases_ - failures_ << " pass\n";
    EXPECT_EQ(failures_, 0) << name_ << ":\n" << report_.str();
  }
  void expect(bool got, bool want, const std::string& text, const std::string& roster) {
    ++cases_;
    if (got == want) return;
    if (++failures_ <= 40) {
      report_ << (want ? "  lost: " : "  wrongly credited: ") << text << " / " << roster << "\n";
    }
  }

 private:
  std::string name_;
  int cases_ = 0;
  int failures_ = 0;
  std::ostringstream report_;
};

// Whether the list says the affixed name is the institution itself: one of
// its names, alone or followed by its own campus ("Cornell University -
// State").
bool listedAsItself(const std::string& affixed, const InstitutionNameForms& forms) {
  if (!forms.Known) return false;
  const NameWords words = institutionNameWords(affixed);
  return std::ranges::any_of(forms.Forms, [&](const NameWords& form) {
    if (!wordsBeginWith(words, form)) return false;
    const NameWords rest(words.begin() + static_cast<std::ptrdiff_t>(form.size()), words.end());
    return rest.empty() ||
           std::ranges::find(forms.Known->OwnCampuses, rest) != forms.Known->OwnCampuses.end();
  });
}

// Whether the name reads otherwise when words follow it: a legal name's
// closing wrapper goes only at its end ("Georgia Tech Research
// Corporation"), so words after it follow a unit of the institution.
bool readsOtherwiseFollowed(const std::string& name) {
  NameWords followed = institutionNameWords(name + " Xyzzy");
  followed.pop_back();
  return followed != institutionNameWords(name);
}

std::string firstCity(const ListedInstitution& i) { return i.cities.empty() ? "" : i.cities[0]; }

// Whether the list gives the institution's name to its system as well: the
// system is the name's "System", or another campus of the state continues
// the name ("University of Illinois Chicago") or names it its system.
bool sharedWithSystem(const std::vector<ListedInstitution>& list, const ListedInstitution& a,
                      const std::string& name) {
  if (std::ranges::find(a.systems, name + " System") != a.systems.end()) return true;
  return std::ranges::any_of(list, [&](const ListedInstitution& b) {
    if (&b == &a || b.state != a.state) return false;
    const bool continues = std::ranges::any_of(b.names, [&](const std::string& other) {
      const NameWords words = institutionNameWords(other), own = institutionNameWords(name);
      return words.size() > own.size() && wordsBeginWith(words, own);
    });
    return continues || std::ranges::find(b.systems, name) != b.systems.end();
  });
}

// Whether the name, as written, holds the word "University", "College" or
// "Institute" ("SUNY Oneonta" does not).
bool holdsKind(const std::string& name) {
  return std::ranges::any_of(institutionLabelWords(name), namesInstitutionKind);
}

// The name with every occurrence of a piece written another way.
std::string replaced(std::string text, std::string_view piece, std::string_view by) {
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + by.size())) {
    text.replace(at, piece.size(), by);
  }
  return text;
}

// A text of the table with its words, worked out once for every roster.
struct Affiliation {
  std::string text;
  crAffiliationMatcher::Words words;
};

// Every name of B, bare, after a department, with B's own city and state
// (separated and not), and as an award recipient in each of B's cities, is
// never A's.
TEST(InstitutionNamesGenerated, NoListedInstitutionIsCreditedWithAnothersName) {
  const std::vector<ListedInstitution> list = readAliasList();
  ASSERT_GE(list.size(), 150u);
  std::vector<std::vector<Affiliation>> affiliations;  // of each institution
  for (const ListedInstitution& b : list) {
    std::vector<Affiliation>& texts = affiliations.emplace_back();
    for (const std::string& name : b.names) {
      std::vector<std::string> forms = {name, "Department of Physics, " + name,
                                        "Department of Physics " + name};
      if (!b.cities.empty()) {
        forms.push_back("Department of Physics, " + name + ", " + b.cities[0] + ", " + b.state +
                        ", USA");
        forms.push_back("Department of Physics " + name + " " + b.cities[0] + " " + b.state +
                        " 12345 USA");
      }
      for (std::string& text : forms) {
        crAffiliationMatcher::Words words = crAffiliationMatcher::wordsOf(text);
        texts.push_back({std::move(text), std::move(words)});
      }
    }
  }
  Table table("names of another listed institution");
  for (const ListedInstitution& a : list) {
    const Roster roster(a.names[0]);
    for (std::size_t other = 0; other < list.size(); ++other) {
      const ListedInstitution& b = list[other];
      if (&a == &b) continue;
      for (const Affiliation& text : affiliations[other]) {
        table.expect(roster.affiliation(text.text, text.words), false, text.text, a.names[0]);
      }
      for (const std::string& name : b.names) {
        for (const std::string& city : b.cities) {
          table.expect(roster.awardee(name, city, b.state), false, name + " in " + city,
                       a.names[0]);
        }
        if (b.cities.empty()) table.expect(roster.awardee(name, "", ""), false, name, a.names[0]);
      }
    }
  }
}

// Every name of A, with each of A's cities and its state, is A's, whichever
// of A's names the roster holds.
TEST(InstitutionNamesGenerated, EveryNameOfAListedInstitutionIsCreditedToIt) {
  const std::vector<ListedInstitution> list = readAliasList();
  Table table("names of the listed institution itself");
  for (const ListedInstitution& a : list) {
    for (const std::string& rosterName : a.names) {
      const Roster roster(rosterName);
      for (const std::string& name : a.names) {
        auto credit = [&](const std::string& text) {
          table.expect(roster.affiliation(text), true, text, rosterName);
        };
        credit(name);
        credit("Department of Physics, " + name);
        for (const std::string& city : a.cities) {
          credit("Department of Physics, " + name + ", " + city + ", " + a.state + " 12345, USA");
          if (!readsOtherwiseFollowed(name)) {
            credit("Department of Physics " + name + " " + city + " " + a.state + " 12345 USA");
          }
          table.expect(roster.awardee(name, city, a.state), true, name + " in " + city, rosterName);
        }
      }
    }
  }
}

// The words before a name that make another institution of it, and a
// school named after a person whose first name is the institution's.
constexpr const char* kNamingBefore[] = {"Texas ",    "West ",     "Medical ",
                                         "Southern ", "American ", "Ohio "};
// The words after a name that make another institution or campus of it.
constexpr const char* kNamingAfter[] = {" of Pennsylvania", " of Beirut", " Dublin", "-Clear Lake",
                                        " at Chattanooga",  " Billings",  " - State"};

TEST(InstitutionNamesGenerated, WordsAroundEveryListedNameThatMakeAnotherInstitutionRefuse) {
  const std::vector<ListedInstitution> list = readAliasList();
  Table table("names made another institution's");
  for (const ListedInstitution& a : list) {
    for (const std::string& name : a.names) {
      const Roster roster(name);
      const InstitutionNameForms forms = institutionNameForms(name);
      const std::string city = firstCity(a);
      auto refuse = [&](const std::string& affixed) {
        if (listedAsItself(affixed, forms)) return;
        for (const std::string& text :
             {affixed, "Department of Physics, " + affixed, "Department of Physics " + affixed,
              "Department of Physics, " + affixed + ", " + city + ", " + a.state + ", USA"}) {
          table.expect(roster.affiliation(text), false, text, name);
        }
        table.expect(roster.awardee(affixed, city, a.state), false, affixed + " in " + city, name);
      };
      for (const char* before : kNamingBefore) refuse(before + name);
      if (!readsOtherwiseFollowed(name)) {
        for (const char* after : kNamingAfter) refuse(name + after);
      }
      // "Georgia" alone after a city no list gives may be the country.
      if (!a.cities.empty()) {
        const std::string abroad = "Department of Physics, " + name + ", Tbilisi, Georgia";
        table.expect(roster.affiliation(abroad), false, abroad, name);
      }
      // A school named after a person whose first name begins the name.
      const std::string first = name.substr(0, name.find(' '));
      const std::string school =
          first + " Katz School of Medicine, Gulf Coast Polytechnic University, Bayport, TX";
      table.expect(roster.affiliation(school), false, school, name);
    }
  }
}

bool sharesName(const ListedInstitution& campus, const std::string& name,
                const ListedInstitution& flagship);

// Whether it holds a school of medicine as the list says: a name its
// system shares is another campus's under a school it does not hold. A
// flagship without the list's schools, and a campus of none's name, are
// read as before; a campus sharing a flagship's name whose schools the list
// does not give holds none.
bool holdsMedicine(const std::vector<ListedInstitution>& list, const ListedInstitution& a) {
  if (!a.schools.empty()) return a.schools.contains("medicine");
  return std::ranges::none_of(list, [&](const ListedInstitution& flagship) {
    return &flagship != &a && !flagship.schools.empty() &&
           std::ranges::any_of(flagship.names, [&](const std::string& name) {
             return sharesName(a, name, flagship);
           });
  });
}

TEST(InstitutionNamesGenerated, UnitsAndAddressesAroundEveryListedNameKeepIt) {
  const std::vector<ListedInstitution> list = readAliasList();
  Table table("names with a unit or an address");
  for (const ListedInstitution& a : list) {
    const std::string school = holdsMedicine(list, a) ? "Medicine" : "Law";
    for (const std::string& name : a.names) {
      const Roster roster(name);
      auto credit = [&](const std::string& text) {
        table.expect(roster.affiliation(text), true, text, name);
      };
      for (const std::string& unit :
           {std::string("Department of Physics, "), std::string("Department of Physics "),
            "School of " + school + ", ", std::string("Center for Advanced Materials, "),
            "Lewis Katz School of " + school + " at "}) {
        credit(unit + name);
      }
      for (const std::string& city : a.cities) {
        credit(name + ", " + city + ", " + a.state);
        if (!readsOtherwiseFollowed(name)) credit(name + " " + city + " " + a.state + " 12345 USA");
        credit(name + ", School of Engineering, " + city + ", " + a.state + " 12345");
        if (!readsOtherwiseFollowed(name)) {
          table.expect(roster.awardee(name + " School of Engineering", city, a.state), true,
                       name + " School of Engineering in " + city, name);
        }
      }
      if (a.cities.empty()) continue;
      const std::string city = firstCity(a);
      // Its own state, whatever the city, but for a name its system shares;
      // the state by its code, Indiana's too.
      if (!sharedWithSystem(list, a, name)) {
        credit("Department of Physics, " + name + ", Bayport, " + a.state + ", USA");
      }
      credit("Department of Physics, " + name + ", " + city + ", " + a.state);
      if (a.state == "GA") {
        credit("Department of Physics, " + name + ", " + city + ", Georgia");
        credit("Department of Physics, " + name + ", Bayport, Georgia, USA");
      }
      // The spellings publishers and award services also use.
      credit(replaced("Department of Physics, " + name + ", " + city, "&", "&amp;"));
      credit(replaced("Department of Physics, " + name + ", " + city, "Technological", "Tech"));
    }
  }
}

// Whether a governing body's name before the name would read it as acting
// "for" an institution ("Institute for Astronomy, University of Hawaii").
bool actsForAnInstitution(const std::string& name) {
  const std::size_t at = name.find(" for ");
  return at != std::string::npos && holdsKind(name.substr(at));
}

// The legal names an award service gives a university, around each listed
// name: its governing body's, a body acting for it, its research institute.
TEST(InstitutionNamesGenerated, LegalNamesAroundEveryListedNameKeepIt) {
  const std::vector<ListedInstitution> list = readAliasList();
  Table table("legal names around a listed name");
  for (const ListedInstitution& a : list) {
    const std::string city = firstCity(a);
    for (const std::string& name : a.names) {
      const Roster roster(name);
      auto credit = [&](const std::string& awardee) {
        table.expect(roster.awardee(awardee, city, a.state), true, awardee + " in " + city, name);
      };
      if (!actsForAnInstitution(name)) credit("President and Trustees of " + name);
      if (holdsKind(name)) credit("Board of Trustees of the Gulf State System for the " + name);
      if (holdsKind(name) && !readsOtherwiseFollowed(name)) {
        credit(name + " Research Institute, Inc.");
      }
      const std::string agent = "Board of Trustees of the " + name + " for Medical Sciences";
      table.expect(roster.awardee(agent, city, a.state), false, agent, name);
    }
  }
}

// Whether the list writes the system's name as its office's: "... System",
// "Universities of ...".
bool isSystemOfficeName(const std::string& system) {
  return system.find("System") != std::string::npos || system.starts_with("Universities of");
}

// The names of every system of the list, once each.
std::vector<std::string> systemsOf(const std::vector<ListedInstitution>& list) {
  std::vector<std::string> systems;
  for (const ListedInstitution& i : list) {
    for (const std::string& system : i.systems) {
      if (std::ranges::find(systems, system) == systems.end()) systems.push_back(system);
    }
  }
  return systems;
}

// How award services and publishers name a system's office: its name with
// "System", its board, its office, its president's office (before the
// system's name only with a street after it: "Office of the President,
// University of California, Berkeley" reads as the campus's name).
std::vector<std::string> systemOfficeForms(const std::string& system) {
  const std::string office = isSystemOfficeName(system) ? system : system + " System";
  return {office, "Board of Regents of the " + office, office + " Office",
          system + ", Office of the President", "Office of the President, " + system};
}

// Every listed institution by every one of its names, as one roster.
std::vector<Institution> everyListedName(const std::vector<ListedInstitution>& list) {
  std::vector<Institution> roster;
  for (const ListedInstitution& i : list) {
    for (const std::string& name : i.names) {
      roster.push_back({.ID = name, .Name = name, .Manual = true});
    }
  }
  return roster;
}

// Every system office form, in every town of every campus of the system and
// the campus's state, as an award recipient and as an affiliation with and
// without a street: never any roster institution's, by any of its names.
TEST(InstitutionNamesGenerated, ASystemsOfficeIsNoCampusWhereverItStands) {
  const std::vector<ListedInstitution> list = readAliasList();
  const std::vector<Institution> roster = everyListedName(list);
  const AwardeeInstitutions awardees(roster);
  Table table("system offices in their campuses' towns");
  for (const std::string& system : systemsOf(list)) {
    std::vector<const ListedInstitution*> campuses;
    for (const ListedInstitution& i : list) {
      if (std::ranges::find(i.systems, system) != i.systems.end()) campuses.push_back(&i);
    }
    const std::string state = campuses.front()->state;
    std::deque<Roster> sameState;
    for (const ListedInstitution& i : list) {
      if (i.state != state) continue;
      for (const std::string& name : i.names) sameState.emplace_back(name);
    }
    for (const std::string& office : systemOfficeForms(system)) {
      for (const ListedInstitution* campus : campuses) {
        for (const std::string& town : campus->cities) {
          const Institution* got = awardees.find(office, {town, state});
          table.expect(got != nullptr, false, office + " in " + town, got ? got->Name : "");
          for (const std::string& text :
               {office + ", " + town + ", " + state + " 12345, USA",
                office + ", 1 High Street, " + town + ", " + state + " 12345"}) {
            if (office.starts_with("Office") && !text.contains("Street")) continue;
            for (const Roster& r : sameState) {
              table.expect(r.affiliation(text), false, text, r.name());
            }
          }
        }
      }
    }
  }
}

// A system's plain name alone is the campus in the campus's own city, and in
// a sister campus's city it is that campus: for the list's campuses, and
// for a roster name that adds a city to a listed name ("Rice University
// Bayport").
TEST(InstitutionNamesGenerated, ASystemsPlainNameIsTheCampusOfTheCityGiven) {
  const std::vector<ListedInstitution> list = readAliasList();
  Table table("system names with a city");
  for (const ListedInstitution& a : list) {
    if (a.cities.empty()) continue;
    const Roster roster(a.names[0]);
    for (const std::string& system : a.systems) {
      if (isSystemOfficeName(system)) continue;
      for (const ListedInstitution& b : list) {
        if (std::ranges::find(b.systems, system) == b.systems.end()) continue;
        for (const std::string& city : b.cities) {
          const bool own = std::ranges::find(a.cities, city) != a.cities.end();
          if (&a != &b && own) continue;  // two campuses in one city
          table.expect(roster.awardee(system, city, b.state), own, system + " in " + city,
                       a.names[0]);
          const std::string text =
              "Department of Physics, " + system + ", 1 High Street, " + city + ", " + b.state;
          table.expect(roster.affiliation(text), own, text, a.names[0]);
        }
      }
    }
    for (const std::string& name : a.names) {
      // A name of two parts ("Teachers College, Columbia University") is
      // no system's name with a campus after it.
      const NameWords campusWords = institutionNameWords(name + " Bayport");
      if (!namesInstitutionKind(campusWords.end()[-2]) || readsOtherwiseFollowed(name) ||
          name.contains(',')) {
        continue;
      }
      const Roster campus(name + " Bayport");
      auto expect = [&](const std::string& city, bool want) {
        table.expect(campus.awardee(name, city, a.state), want, name + " in " + city,
                     name + " Bayport");
        const std::string text = "Department of Physics, " + name + ", " + city + ", " + a.state;
        table.expect(campus.affiliation(text), want, text, name + " Bayport");
      };
      expect("Bayport", true);
      expect(firstCity(a), false);
    }
  }
}

// Every name a listed institution shares with its system, in every town of
// its state that is not its own (every listed town there, and one no list
// gives), as a recipient, an affiliation and a school's affiliation: never
// credited to it, whichever of its names the roster holds.
TEST(InstitutionNamesGenerated, ANameSharedWithItsSystemIsTheFlagshipOnlyInItsOwnTowns) {
  const std::vector<ListedInstitution> list = readAliasList();
  Table table("names shared with a system in other towns");
  for (const ListedInstitution& a : list) {
    std::vector<std::string> towns = {"Bayport"};
    for (const ListedInstitution& b : list) {
      if (b.state != a.state) continue;
      for (const std::string& city : b.cities) {
        const bool own = std::ranges::find(a.cities, city) != a.cities.end();
        if (!own && std::ranges::find(towns, city) == towns.end()) towns.push_back(city);
      }
    }
    std::deque<Roster> rosters;
    for (const std::string& spelling : a.names) rosters.emplace_back(spelling);
    for (const std::string& name : a.names) {
      if (!sharedWithSystem(list, a, name)) continue;
      for (const std::string& town : towns) {
        for (const Roster& roster : rosters) {
          table.expect(roster.awardee(name, town, a.state), false, name + " in " + town,
                       roster.name());
          for (const std::string& text :
               {"Department of Physics, " + name + ", " + town + ", " + a.state + " 12345, USA",
                name + " School of Medicine, " + town + ", " + a.state}) {
            table.expect(roster.affiliation(text), false, text, roster.name());
          }
        }
      }
    }
  }
}

// The schools of the health professions as the list names them, and as a
// unit's name writes them.
constexpr std::pair<std::string_view, std::string_view> kHealthSchools[] = {
    {"medicine", "Medicine"},
    {"dentistry", "Dentistry"},
    {"nursing", "Nursing"},
    {"pharmacy", "Pharmacy"},
    {"public health", "Public Health"}};

// Whether a "health schools:" line lists the school.
bool listsSchool(std::string_view listed, std::string_view school) {
  for (std::size_t start = 0; start <= listed.size();) {
    const std::size_t comma = std::min(listed.find(", ", start), listed.size());
    if (listed.substr(start, comma - start) == school) return true;
    start = comma + 2;
  }
  return false;
}

bool holdsSchool(const ListedInstitution& a, std::string_view school) {
  return listsSchool(a.schools, school);
}

bool holdsCity(const ListedInstitution& a, const std::string& city) {
  return std::ranges::find(a.cities, city) != a.cities.end();
}

// Whether it holds the school in the town: the town is its own, and the
// town's line gives the school or gives none.
bool holdsSchoolIn(const ListedInstitution& a, std::string_view school, const std::string& town) {
  if (!holdsCity(a, town)) return false;
  for (const auto& [scoped, schools] : a.schoolsTowns) {
    if (scoped == town) return listsSchool(schools, school);
  }
  return true;
}

// Whether a campus of the flagship's state shares its name: one of its
// names continues it, it names it as its system, or both are of the name's
// "System".
bool sharesName(const ListedInstitution& campus, const std::string& name,
                const ListedInstitution& flagship) {
  if (campus.state != flagship.state) return false;
  const NameWords words = institutionNameWords(name);
  for (const std::string& other : campus.names) {
    const NameWords otherWords = institutionNameWords(other);
    if (otherWords.size() > words.size() && wordsBeginWith(otherWords, words)) return true;
  }
  auto of = [&](const ListedInstitution& i, const std::string& system) {
    return std::ranges::find(i.systems, system) != i.systems.end();
  };
  return of(campus, name) || (of(flagship, name + " System") && of(campus, name + " System"));
}

// Whose a unit of a school the flagship does not hold is, in a town of the
// flagship's: the one campus holding it whose town it is, else the one
// campus holding it; no one's when several hold it.
const ListedInstitution* campusOfSchool(const std::vector<const ListedInstitution*>& holders,
                                        std::string_view school, const std::string& town) {
  std::vector<const ListedInstitution*> inTown;
  for (const ListedInstitution* h : holders) {
    if (holdsSchoolIn(*h, school, town)) inTown.push_back(h);
  }
  if (inTown.size() == 1) return inTown.front();
  return holders.size() == 1 ? holders.front() : nullptr;
}

// A roster of two institutions, each knowing the other.
struct TwoCampuses {
  TwoCampuses(const std::string& a, const std::string& b)
      : institutions{{.ID = a, .Name = a, .Manual = true}, {.ID = b, .Name = b, .Manual = true}},
        awardees(institutions),
        first(scholarlyInstitutionContext{.Name = a, .OtherInstitutionNames = {b}}),
        second(scholarlyInstitutionContext{.Name = b, .OtherInstitutionNames = {a}}) {}
  std::vector<Institution> institutions;
  AwardeeInstitutions awardees;
  crAffiliationMatcher first, second;
};

// For every flagship whose name its system shares and whose schools the
// list gives: every school of the health professions it does not hold and a
// campus of its state holds, named as a unit of the shared name in each of
// the flagship's own towns (as a recipient and as affiliations with the
// unit before and after the name), and every name the list gives a campus
// that holds the shared name and a unit word, there. Never the flagship's;
// the campus's that holds it (the one of that town, else the only one), no
// one's where several hold it; with both campuses on one roster, the
// campus's only.
TEST(InstitutionNamesGenerated, ASisterCampussUnitInItsFlagshipsTownIsNeverTheFlagships) {
  const std::vector<ListedInstitution> list = readAliasList();
  Table table("sister campuses' units in their flagship's towns");
  for (const ListedInstitution& flagship : list) {
    if (flagship.schools.empty()) continue;
    const Roster flagshipRoster(flagship.names[0]);
    for (const std::string& shared : flagship.names) {
      std::vector<const ListedInstitution*> sisters;
      for (const ListedInstitution& b : list) {
        if (&b != &flagship && !b.schools.empty() && sharesName(b, shared, flagship)) {
          sisters.push_back(&b);
        }
      }
      if (sisters.empty()) continue;
      // One unit's texts in one town: whose they are.
      auto expectUnit = [&](const std::vector<std::string>& affiliations,
                            const std::string& awardee, const std::string& town,
                            const ListedInstitution* owner) {
        for (const std::string& text : affiliations) {
          table.expect(flagshipRoster.affiliation(text), false, text, flagship.names[0]);
        }
        table.expect(flagshipRoster.awardee(awardee, town, flagship.state), false,
                     awardee + " in " + town, flagship.names[0]);
        for (const ListedInstitution* sister : sisters) {
          const bool want = sister == owner;
          const std::string& name = sister->names[0];
          const Roster roster(name);
          const TwoCampuses both(flagship.names[0], name);
          for (const std::string& text : affiliations) {
            table.expect(roster.affiliation(text), want, text, name);
            table.expect(both.first.matches(crAffiliation{.Name = text}), false, text,
                         flagship.names[0] + " beside " + name);
            table.expect(both.second.matches(crAffiliation{.Name = text}), want, text,
                         name + " beside " + flagship.names[0]);
          }
          table.expect(roster.awardee(awardee, town, flagship.state), want, awardee + " in " + town,
                       name);
          const Institution* got = both.awardees.find(awardee, {town, flagship.state});
          table.expect(got != nullptr, want, awardee + " in " + town,
                       name + " beside " + flagship.names[0]);
          table.expect(got && got->Name == flagship.names[0], false, awardee + " in " + town,
                       flagship.names[0] + " beside " + name);
        }
      };
      for (const auto& [school, written] : kHealthSchools) {
        if (holdsSchool(flagship, school)) continue;
        std::vector<const ListedInstitution*> holders;
        for (const ListedInstitution* s : sisters) {
          if (holdsSchool(*s, school)) holders.push_back(s);
        }
        if (holders.empty()) continue;
        const std::string unit = "College of " + std::string(written);
        for (const std::string& town : flagship.cities) {
          const std::string address = town + ", " + flagship.state;
          expectUnit({unit + ", " + shared + ", " + address + " 12345, USA",
                      shared + " " + unit + ", " + address},
                     shared + " " + unit, town, campusOfSchool(holders, school, town));
        }
      }
      // The names the list gives a campus that hold the shared name and,
      // beside it, a unit word.
      const NameWords sharedWords = institutionNameWords(shared);
      for (const ListedInstitution* sister : sisters) {
        for (const std::string& name : sister->names) {
          NameWords words = institutionNameWords(name);
          const auto found = std::ranges::search(words, sharedWords);
          if (words.size() <= sharedWords.size() || found.empty()) continue;
          words.erase(found.begin(), found.end());
          if (!std::ranges::any_of(words, isUnitWord)) continue;
          for (const std::string& town : flagship.cities) {
            expectUnit({name + ", " + town + ", " + flagship.state + " 12345, USA"}, name, town,
                       sister);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvanta
