#pragma once

// Whether a name found in a source is credited to the roster institution it
// names. Every source follows one rule:
//
//  (a) What stands around the name is a unit of that institution or an
//      address of it; anything else refuses. The words before the name are
//      nothing or a unit phrase ("Department of Physics", "Lewis Katz School
//      of Medicine at"), and no college or university of its own is named
//      right before it (readCollegeBefore: "Barnard College, Columbia
//      University", "Kapiolani Community College of the University of
//      Hawaii", "Union Theological Seminary, Columbia University"; but its
//      own colleges the alias list gives, "Outreach College"); the words
//      after it are nothing, its own campus, a unit of it (no hospital or
//      medical centre, whose owner the words never tell: the alias list
//      names a university's own among its names; namesSeparateUnit), what a
//      college or seminary belongs to (namesParentOf),
//      or its own address (city, state, ZIP code, country).
//  (b) In its own state the institution's exact name is credited whatever
//      the city: a city refuses only where it is another campus's of the
//      same system, or, outside the institution's state, a namesake's. A
//      state or a country not its own refuses; where no state is said, an
//      institution whose cities the alias list gives is credited in those.
//      A word that names a state and a country ("Tbilisi, Georgia") says
//      no state unless a ZIP code or the country follows it. A system's
//      name alone is the campus only in that campus's own city, as the
//      award services give it or as an address gives it past a street
//      ("University of California, 1156 High Street, Santa Cruz"); a roster
//      name that is a listed or unlisted name followed by a place
//      ("Southern Illinois University Carbondale") is such a campus, that
//      place its only city.
//  (c) A system's short name that is also its flagship's common name is the
//      flagship: the alias list gives "University of Tennessee" to its
//      Knoxville campus, with that campus's spellings and city. Such a name
//      is the flagship only in the flagship's own cities: a school of it in
//      another town of the state is no one's, unless the alias list names
//      the town as a campus's.
//  (d) A system's office ("University of Texas System", "Nevada System of
//      Higher Education", "Universities of Wisconsin", a board "of the ...
//      System", its president's office) is none of its campuses, whatever
//      its city or street.
//  (e) The flagship's own town does not decide alone: a unit of its shared
//      name naming schools of the health professions (medicine, dentistry,
//      nursing, pharmacy, public health) is the campus's that holds them, as
//      SharedNameCampuses says ("College of Dentistry, University of
//      Nebraska, Lincoln" is the Medical Center's, never Lincoln's), and no
//      one's where the words cannot tell. A listed name of a unit that holds
//      a name its system shares ("University of Illinois College of
//      Medicine") is its campus's in any town of its state.
//
// The award services' recipients (funding/awardee_institution) and the
// publishers' affiliations (expertise/crossref_affiliation) read their own
// shapes of text and ask these questions of them.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expertise/institution_names.hpp"

namespace orvanta {

// (a) The words around names in a text, read once, when first asked (most
// texts name no institution looked for). A unit phrase before a
// name holds a unit word, names no other institution ("University",
// "Polytechnic", a "College" or "Institute" that is not the unit's own
// "College of ..." nor the phrase's last word: "Beckman Institute"), and
// does not end with a word that makes another institution's name of the
// name ("Texas" Southern University, "West" Texas A&M University, "Medical"
// University of South Carolina).
class NameSurroundings {
 public:
  explicit NameSurroundings(std::span<const std::string> words);
  // Whether the words from `from` up to a name at `to` are nothing or a unit
  // phrase.
  bool unitPhraseBefore(std::size_t from, std::size_t to) const;
  // Whether a word of [from, to) names another institution: a unit there is
  // that institution's ("Lewis Katz School of Medicine, Temple University").
  bool namesOtherBetween(std::size_t from, std::size_t to) const;
  // 1 + the index of the last word before `to` that names another
  // institution; 0 for none.
  std::size_t lastOtherBefore(std::size_t to) const;
  // The schools of the health professions the words of [from, to) name.
  HealthSchools schoolsBetween(std::size_t from, std::size_t to) const;

 private:
  void read() const;
  void readSchools() const;

  std::span<const std::string> words_;
  // 1 + the index of the last unit word, or of the last word that names
  // another institution, before each word; 0 for none.
  mutable std::vector<std::uint32_t> lastUnit_;
  mutable std::vector<std::uint32_t> lastOther_;
  // The same for the words naming each school, read when first asked.
  mutable std::array<std::vector<std::uint32_t>, kHealthSchoolKinds> lastSchool_;
};

// The same for one phrase standing right before a name.
bool isUnitPhraseBefore(std::span<const std::string> before);

// (a) Whether the words after a name keep it as the one named, though they
// name another institution: a state's or city's university system after a
// campus's name ("University at Buffalo, The State University of New
// York"); after a college's name, "of" at most and then what it belongs to:
// a system's plain name or its "System" ("Kapiolani Community College of
// the University of Hawaii"), or a listed institution that does not give
// the college as its own ("Barnard College, Columbia University"; not
// "Columbia College, Columbia University" for a Columbia College of its
// own); the same after a seminary's or institute of religion's name
// (namesSchoolOfItsOwn: "Union Theological Seminary, Columbia
// University").
bool namesParentOf(std::span<const std::string> words, const InstitutionNameForms& target);

// (b) Where a source says the name stands.
struct NamedPlace {
  std::span<const std::string> City;  // empty when not said
  std::string_view State;             // two-letter code, lower case; empty when not said
};

// (c), (e) What the name found is, beside where it stands.
struct NameFound {
  // One the institution shares with its system, which a city not its own
  // gives to no one.
  bool Shared = false;
  // A listed name of a unit of it (InstitutionNameForms::UnitNames), or the
  // shared name a listed unit's words stand around ("Hawaii Institute of
  // Marine Biology, School of Ocean and Earth Science and Technology,
  // University of Hawaii").
  bool Unit = false;
  // Where the name is a flagship's shared name (sharedNameCampusesAt): its
  // campuses, the schools of the health professions the unit around it
  // names, and the town the name itself ends with ("University of
  // Tennessee, Knoxville").
  const SharedNameCampuses* Campuses = nullptr;
  HealthSchools Schools = 0;
  std::span<const std::string> Town{};
  // The name is read as its flagship's (the target) for a campus that may
  // hold the unit: credited only where the unit is that campus's.
  const KnownInstitution* ForCampus = nullptr;
};
bool creditsPlace(const InstitutionNameForms& target, const NamedPlace& place,
                  const NameFound& found = {});
// (a), (e) Whether a longer name of the alias list holds the name found at
// begin in the words, which it then names instead; not where the longer
// name is only the shared name and a town of one of its campuses ("University
// of Nebraska" "Omaha", "University of Hawaii" "Hilo") and the unit around
// names schools or is a listed unit of the institution, which decide.
bool heldByLongerName(const InstitutionNameForms& target, std::span<const std::string> words,
                      std::size_t begin, std::size_t named, const NameFound& found);

// Whether the place refuses the name only because it is a unit of a shared
// name whose campus the words cannot tell (e).
bool unitCampusUndecided(const InstitutionNameForms& target, const NamedPlace& place,
                         const NameFound& found);

}  // namespace orvanta
