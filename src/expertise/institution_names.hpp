#pragma once

// One comparison of institution names for every source that names an
// institution: the award services' recipients and the publishers'
// affiliations. It says which words a name compares by, how a roster
// institution's name may be written, and what the words after the name say:
// its own campus, a unit of it, another institution, or a place (a sister
// campus, or an address). Whether a name found so is credited is
// institution_credit's.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expertise/institution_aliases.hpp"

namespace orvanta {

// The words an institution name compares by: the label's words
// (normalizeInstitutionLabel, every dash and comma a separator) without
// accents (foldNameWord), with the
// award services' abbreviations written out ("Univ", "Inst", "Coll", "Tech",
// "Ctr", "Res", "St" for "State" before the kind of institution or at the
// end, a first "St" for "Saint", "A&M" and "A&T" for "Agricultural and
// Mechanical" and "Agricultural and Technical", "Tech" before the kind for
// "Technological"); without legal-entity wrappers wherever they stand
// ("Regents of", "Trustees of", "Curators of", "Administrators of",
// "President and Fellows/Trustees of", "Rector and Visitors of", "Board of
// Trustees/Regents/Supervisors/Governors/Visitors of", "Research
// Corporation/Foundation of"), without closing ones ("Board of Trustees",
// "Inc", "Corporation" after "Research", "Research Institute" after the
// kind, "and Agricultural and Mechanical College", "and State Agricultural
// College", "of the Commonwealth System of Higher Education"), a closing
// "Research (and Service) Foundation" read as the university it serves,
// everything up to "obo", "on behalf of", or the "for" after a governing
// body's name that an institution's name follows; without "the", "at" and
// "in" (but for Indiana's code ending the words or before a ZIP code or
// "USA"), and without "of" between a named
// institution's kind and a city of the alias list, so "University of
// Colorado at Boulder", "University of Colorado, Boulder" and "University of
// Colorado Boulder" compare alike; with "SUNY" written out, "State
// University of New York" followed by a campus read as "University at" it;
// and without "CUNY" beside a college's own name; a closing "CC" after a
// name is "Community College". Linear in the name's length.
NameWords institutionNameWords(std::string_view name);

// The same without the "of" before a city: the alias list's own names and
// cities are read so, before its cities are known.
NameWords institutionListWords(std::string_view name);

// The listed institution one of whose cities begins the words.
const KnownInstitution* cityAt(std::span<const std::string> words);

// Whether the words begin with the prefix's words; never for an empty prefix.
bool wordsBeginWith(std::span<const std::string> words, std::span<const std::string> prefix);

// The first `count` words, or every word when there are fewer.
std::span<const std::string> head(std::span<const std::string> words, std::size_t count);

// A longer name of the alias list that holds a form of a roster
// institution's name: another institution's ("Indiana University of
// Pennsylvania" holds "University of Pennsylvania" at word 1, "University of
// Maryland, Baltimore County" holds "University of Maryland" at word 0), or
// its own further in ("William Marsh Rice University" holds "Rice
// University"). Where it stands, the longer name is read instead.
struct LongerListedName {
  const NameWords* words;
  std::size_t formAt;    // where the form begins in it
  std::size_t formSize;  // the form's length
};

// The campuses that share a name of their system's flagship ("University of
// Tennessee": its Knoxville, Chattanooga and Health Science Center campuses),
// where the alias list says which schools of the health professions the
// flagship holds: a unit of the name that names such schools is the
// campus's that holds them, wherever the flagship's own towns are.
struct SharedNameCampuses {
  NameWords Name;
  const KnownInstitution* Flagship = nullptr;
  // The other campuses of its state that share the name; one whose schools
  // the list does not give holds none.
  std::vector<const KnownInstitution*> Sisters;

  // Whose a unit naming the schools is, in the town (empty when none is
  // said): the flagship's where it holds them and the town is its own or
  // none is said; else the one campus holding them in the town (a town's
  // line may give a campus only some of its schools there);
  // else, in the flagship's own town, the one campus holding them. Nullptr
  // when the words cannot tell: none or several hold them there, or no town
  // is said of schools the flagship does not hold. The flagship's for no
  // school.
  const KnownInstitution* campusOf(HealthSchools schools, std::span<const std::string> town) const;
};

// The campuses of the shared name a name found is, alone or followed by a
// town of one of them ("University of Tennessee" "Knoxville", "University of
// Nebraska" "Omaha"), which town is then. Nullptr for any other name (one
// that continues the shared name into another campus's, "University of
// Texas Southwestern Medical Center"), and where the list gives no
// flagship's schools.
const SharedNameCampuses* sharedNameCampusesAt(std::span<const std::string> found,
                                               std::span<const std::string>& town);

// How a roster institution's name may be written: its own words, and for a
// name of the alias list every name of that institution (followed by the same
// campus when the roster names a campus of a listed institution), and what
// the list says of where it stands.
struct InstitutionNameForms {
  NameWords Own;
  std::vector<NameWords> Forms;  // Own included; longest first
  // The listed institution when the name is one of its names as a whole.
  const KnownInstitution* Known = nullptr;
  // The listed university when the name is one of its "separate:" names:
  // that hospital or health system, an institution of its own, is named by
  // those names alone, stands in the university's towns and state, and is
  // no campus of it.
  const KnownInstitution* SeparateOf = nullptr;
  // The names of the system whose campus it is: such a name alone is the
  // institution only where the place says it is its own city. A name of the
  // system's office ("University of Texas System") is none of them.
  std::vector<NameWords> SystemForms;
  // Its forms that also name its system ("University of Illinois" of the
  // Urbana-Champaign campus, whose sister "University of Illinois Chicago"
  // continues it): such a form is the institution only in its own cities.
  std::vector<NameWords> SharedNames;
  // The name without its closing "University", which names its schools:
  // "Harvard Medical School", "Yale School of Medicine".
  NameWords Stem;
  // An unlisted name's campus: the place ending it after its kind
  // ("Southern Illinois University Carbondale"), then its only own city.
  NameWords CampusPlace;
  std::string State;  // the listed institution's, lower case; empty when unknown
  // Cities of its system's other campuses: its name there is another campus.
  std::vector<NameWords> SisterCities;
  // Cities of institutions named by the same words but for their kind
  // ("Seattle" of the University of Washington for "Washington College"),
  // neither its own nor named in its name ("Amherst College, Amherst").
  std::vector<NameWords> NamesakeCities;
  std::vector<LongerListedName> LongerNames;
  // For a campus sharing a flagship's name and holding schools of its own:
  // how each such flagship's name is read, so that a unit of the shared name
  // naming its schools is found as the flagship's and given to it.
  std::vector<const InstitutionNameForms*> Flagships;
  // Its listed names that hold a name its system shares and a unit word
  // ("University of Illinois College of Medicine", "Institute for
  // Astronomy, University of Hawaii"): a unit's name, in any town of its
  // state.
  std::vector<NameWords> UnitNames;

  // The length of the longest form shorter than `below` that begins the
  // words; 0 when none does. A name is read by its longest form first, then
  // by shorter ones ("Penn State" before "University Park" where "Penn State
  // University" runs on into the city).
  std::size_t formAt(std::span<const std::string> words, std::size_t below = SIZE_MAX) const;
  // The length of the longest system name that begins the words; 0 when none.
  std::size_t systemAt(std::span<const std::string> words) const;
  // The stem's length when the words are the stem followed by a school
  // (after up to three words of a donor's name: "Harvard T.H. Chan School of
  // Public Health"); else 0.
  std::size_t schoolAt(std::span<const std::string> words) const;
  // The longer name that holds the form of the given length found at begin
  // in the words; nullptr when none does.
  const NameWords* longerNameAt(std::span<const std::string> words, std::size_t begin,
                                std::size_t named) const;
  // Whether the city is one of its own: a city of its listed campus, or one
  // its name holds ("Amherst College", Amherst).
  bool isOwnCity(std::span<const std::string> city) const;
  bool isSharedName(std::span<const std::string> form) const;
  bool isUnitName(std::span<const std::string> form) const;
  bool isSisterCity(std::span<const std::string> city) const;
  bool isNamesakeCity(std::span<const std::string> city) const;
};
InstitutionNameForms institutionNameForms(std::string_view name);
// Its spellings alone: every member but what the list says of where it
// stands (State, SharedNames, SisterCities, NamesakeCities, LongerNames stay
// empty).
InstitutionNameForms institutionNameSpellings(std::string_view name);

// Whether the words are, whole, a system's plain name in the alias list: a
// name a flagship shares with its system ("University of Hawaii") or the
// name of a system its campuses are of ("University of California").
bool isSystemsPlainName(std::span<const std::string> words);
// Whether a name a flagship shares with its system begins the words
// ("University of Hawaii at Hilo").
bool beginsWithSharedName(std::span<const std::string> words);

// What the words after an institution's name say.
enum class NameContinuation {
  None,              // nothing follows
  OwnCampus,         // "Main Campus", a city of its own campus, the rest of a longer name of it
  Unit,              // a school, college, department, centre, laboratory, foundation...,
                     // or a college the alias list gives it ("Blue Ash College")
  OtherInstitution,  // another institution's name: a parent system's, or one named after it
  Place,             // any other place or campus
};

struct ContinuationReading {
  NameContinuation Kind = NameContinuation::None;
  // The words after an own campus; all of them when there is none.
  std::span<const std::string> Rest{};
};

// Reads the words that follow a name; known is the named institution's list
// entry, when it has one, for its own campus.
ContinuationReading readNameContinuation(std::span<const std::string> words,
                                         const KnownInstitution* known);
// Whether the words, read as they follow a name of no listed institution,
// name a unit.
bool continuesWithUnit(std::span<const std::string> words);

// The length of the longest own college of the listed institution (its
// "college:" lines) that begins the words; 0 when none does.
std::size_t ownCollegeAt(std::span<const std::string> words, const KnownInstitution* known);

// Whether the words end with an own college of the listed institution:
// "UC Blue Ash College" of the University of Cincinnati.
bool holdsOwnCollege(const KnownInstitution& known, std::span<const std::string> words);

// What a college or university named right before an institution's name
// makes of it: the part before the name ("Barnard College, Columbia
// University"), or the words before it in its part ("Barnard College of
// Columbia University", "Teachers College Columbia University"), read by
// its last words, which name the college ("Kapiolani Community College";
// not the "Office of Community College Research and Leadership").
// Whether the words end with the name of a school that is always an
// institution of its own, whatever it stands beside: a seminary ("Union
// Theological Seminary"), an institute of religion ("Hebrew Union
// College-Jewish Institute of Religion").
bool namesSchoolOfItsOwn(std::span<const std::string> words);

enum class CollegeBefore {
  None,     // no institution: a unit ("Honors College", "Graduate College"),
            // or a university before a college's name, its parent
  Own,      // a college the alias list gives the institution named ("Outreach College")
  Other,    // an institution of its own: a community college ("Kapiolani CC"),
            // a university, a listed institution, a seminary or institute of
            // religion (namesSchoolOfItsOwn)
  Unknown,  // a college the list gives no one: whose it is the words cannot tell
};
// named: the listed institution of the name after the phrase; nameIsCollege:
// whether that name is itself a college's.
CollegeBefore readCollegeBefore(std::span<const std::string> phrase, const KnownInstitution* named,
                                bool nameIsCollege);

// Whether the words of a unit after a name name one the award services and
// publishers give apart from the institution: a system, branch, extension
// or foundation, or a health or medical centre, hospital or branch that no
// school word makes the institution's ("Medical School", "School of Public
// Health", "Department of Medicine" are its). A university's own medical
// centre or hospital is its only where the alias list names it among the
// university's names ("University of Rochester Medical Center"), which are
// read whole before any unit: the words after its name never tell whether a
// hospital holding its name is its own or an institution of its own.
bool namesSeparateUnit(std::span<const std::string> unit);

// Whether the unit is a clinical centre's words alone ("Hospital",
// "Medical Center", "Hospitals and Clinics"): after a name, one whose owner
// the words cannot tell unless the alias list names it.
bool namesClinicalCentre(std::span<const std::string> unit);

// Whether the word before "College" makes the college a unit of whatever
// institution it stands with, not one of its own: "Honors College",
// "Graduate College", "Residential College", "Medical College".
bool namesUnitCollege(std::string_view word);

// Whether the words begin with another institution's name: "University" or
// "Polytechnic" among the first words, a "College" or "Institute" that is
// not a unit's ("College of ...", "Honors College"; but "Blue Ash
// College"), or a name of the alias list.
bool namesAnotherInstitution(std::span<const std::string> words);

// Whether the word says, in a name, what kind of institution it names: the
// kind, "Polytechnic", "Technology".
bool isKindWord(std::string_view word);

// Whether the word names a unit of an institution: a school, college,
// department, centre, laboratory, hospital...
bool isUnitWord(std::string_view word);

// Whether the word says the kind of institution a name names: "University",
// "College", "Institute".
bool namesInstitutionKind(std::string_view word);

// Whether the word is one every kind of institution name may hold: its kind,
// "of", "and", "State", "Saint", "Technology", "City", a direction...
bool isCommonNameWord(std::string_view word);

// Whether the words name a system's office, which is none of its campuses
// wherever it stands: "System" among them ("University of Texas System",
// "Board of Regents of the University System of Georgia", "Nevada System of
// Higher Education"), "Universities of" ("Universities of Wisconsin"), or
// its president's office.
bool namesSystemOffice(std::span<const std::string> words);

// Whether the words name a campus rather than the place it stands in:
// "County", "Campus" or "System" among their first words.
bool hasCampusWord(std::span<const std::string> words);

}  // namespace orvanta
