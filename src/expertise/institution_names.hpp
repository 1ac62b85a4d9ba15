#pragma once

// One comparison of institution names for every source that names an
// institution: the award services' recipients and the publishers'
// affiliations. It says which words a name compares by, how a roster
// institution's name may be written, and what the words after the name say:
// its own campus, a unit of it, another institution, or a place (a sister
// campus, or an address).

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "expertise/institution_aliases.hpp"

namespace orvanta {

// The words an institution name compares by: the label's words
// (normalizeInstitutionLabel, every dash and comma a separator) with the
// award services' abbreviations written out ("Univ", "Inst", "Coll", "Tech",
// "Ctr", "Res", "St" for "State" before the kind of institution or at the
// end, a first "St" for "Saint", "A&M" and "A&T" for "Agricultural and
// Mechanical" and "Agricultural and Technical"); without legal-entity
// wrappers wherever they stand ("Regents of", "Trustees of", "Curators of",
// "President and Fellows of", "Rector and Visitors of", "Board of
// Trustees/Regents/Supervisors/Governors/Visitors of", "Research
// Corporation/Foundation of"), without closing ones ("Board of Trustees",
// "Inc", "Corporation" after "Research", "and Agricultural and Mechanical
// College", "and State Agricultural College"), a closing "Research (and
// Service) Foundation" read as the university it serves, everything up to
// "obo" or "on behalf of"; without "the", "at" and "in", and without "of"
// between a named institution's kind and a city of the alias list, so
// "University of Colorado at Boulder", "University of Colorado, Boulder" and
// "University of Colorado Boulder" compare alike; with "SUNY" written out,
// "State University of New York" followed by a campus read as "University
// at" it; and without "CUNY" beside a college's own name. Linear in the
// name's length.
NameWords institutionNameWords(std::string_view name);

// The same without the "of" before a city: the alias list's own names and
// cities are read so, before its cities are known.
NameWords institutionListWords(std::string_view name);

// The listed institution one of whose cities begins the words.
const KnownInstitution* cityAt(std::span<const std::string> words);

// Whether the place begins with a city that the alias list gives to a
// namesake, another institution named by the same words but for its kind
// ("Seattle" of the University of Washington after "Washington College"),
// and not to the named institution itself (known, when it is listed) nor
// named in its name ("Amherst College, Amherst").
bool isNamesakeCity(std::span<const std::string> name, const KnownInstitution* known,
                    std::span<const std::string> place);

// Whether the words begin with the prefix's words; never for an empty prefix.
bool wordsBeginWith(std::span<const std::string> words, std::span<const std::string> prefix);

// How a roster institution's name may be written: its own words, and for a
// name of the alias list every name of that institution (followed by the same
// campus when the roster names a campus of a listed institution).
struct InstitutionNameForms {
  NameWords Own;
  std::vector<NameWords> Forms;  // Own included; longest first
  // The listed institution when the name is one of its names as a whole.
  const KnownInstitution* Known = nullptr;
  // The names of the system whose campus it is: such a name alone is the
  // institution only where the place says it is its own city.
  std::vector<NameWords> SystemForms;
  // The name without its closing "University", which names its schools:
  // "Harvard Medical School", "Yale School of Medicine".
  NameWords Stem;

  // The length of the longest form that begins the words (only the own
  // words when aliases are not wanted); 0 when none does.
  std::size_t formAt(std::span<const std::string> words, bool withAliases = true) const;
  // The length of the longest system name that begins the words; 0 when none.
  std::size_t systemAt(std::span<const std::string> words) const;
  // The stem's length when the words are the stem followed by a school; else 0.
  std::size_t schoolAt(std::span<const std::string> words) const;
};
InstitutionNameForms institutionNameForms(std::string_view name);

// What the words after an institution's name say.
enum class NameContinuation {
  None,              // nothing follows
  OwnCampus,         // "Main Campus", a city of its own campus, the rest of a longer name of it
  Unit,              // a school, college, department, centre, laboratory, foundation...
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

// Whether the words name a campus rather than the place it stands in:
// "County", "Campus" or "System" among their first words.
bool hasCampusWord(std::span<const std::string> words);

// Whether the city is one of the listed institution's own.
bool isOwnCity(const KnownInstitution& known, std::string_view city);

}  // namespace orvanta
