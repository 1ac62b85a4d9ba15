#pragma once

// The alias list: names of one institution that no spelling rule derives
// from one another (a university's research corporation, "Virginia
// Polytechnic Institute and State University" for "Virginia Tech"), the
// cities of each listed institution's own campus and its state. The list is
// data, kept readable in expertise/institution_aliases.txt and embedded at
// build time.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expertise/health_schools.hpp"

namespace orvanta {

// The comparison words of a name (institutionListWords).
using NameWords = std::vector<std::string>;

// A town of a campus that holds only some of its schools of the health
// professions there ("city: Chattanooga (medicine)").
struct SchoolsTown {
  NameWords Town;
  HealthSchools Schools = 0;
};

struct KnownInstitution {
  std::vector<NameWords> Names;   // in the list's order
  std::vector<NameWords> Cities;  // of its own campus
  // What may follow one of its shortest names and still name it: its
  // cities, and the rest of its longer names ("twin cities" after
  // "university of minnesota").
  std::vector<NameWords> OwnCampuses;
  // The systems it is a campus of ("University of California" for its
  // Berkeley campus): named with one of its cities, such a name is it.
  std::vector<NameWords> Systems;
  std::string State;  // two-letter code, lower case; empty when not given
  // The schools of the health professions it holds; nothing when not given.
  std::optional<HealthSchools> Schools;
  // Its towns where it holds only some of them (each one of its Cities).
  std::vector<SchoolsTown> SchoolsTowns;
  // Its own colleges, which stand before its name as units ("Outreach
  // College, University of Hawaii"), never names of it alone.
  std::vector<NameWords> Colleges;
  // The names of an institution of its own that holds its name (its
  // hospital or health system, a separate legal entity: "University of
  // Chicago Medical Center", "University of Chicago Hospitals"), never it
  // nor a unit of it.
  std::vector<NameWords> Separate;

  // The schools it holds in the town: those of the town's line where it
  // gives some, else all it holds.
  HealthSchools schoolsIn(std::span<const std::string> town) const;
};

// Reads a list in the file's form: blocks of name lines separated by blank
// lines, "city: X" (or "city: X (school, school)"), "state: XX", "campus
// of: X", "health schools: X, Y", "college: X" and "separate: X" lines, "#"
// comment lines. A name or separate line ending with a clinical centre's
// words gives the centre's other forms too (clinicalCentreEnding:
// "Hospital" gives "Hospitals", "Hospital and Clinics"...). A line it cannot
// read (a town's schools it does not know) is left out and counted in
// `unread` when given.
std::vector<KnownInstitution> parseInstitutionAliases(std::string_view text,
                                                      std::size_t* unread = nullptr);

// The embedded list, read once.
const std::vector<KnownInstitution>& knownInstitutions();

// The listed institution one of whose names begins the words, the longest
// such name, and that name's length; each word is looked up once rather
// than compared with every name.
std::pair<const KnownInstitution*, std::size_t> listedNameAt(std::span<const std::string> words);

// The length of the clinical centre's words that end the words: "Hospital",
// "Hospitals", "Hospital(s) and Clinic(s)", "Medical Center", "Health
// Science(s) Center", "Health System" (and "Centre"); 0 when none does.
std::size_t clinicalCentreEnding(std::span<const std::string> words);

// The listed university one of whose "separate:" names the words are,
// whole; nullptr for none.
const KnownInstitution* separateInstitutionOf(std::span<const std::string> words);

// A city of a listed institution.
struct ListedWords {
  const KnownInstitution* institution;
  const NameWords* words;
};
// The listed cities whose first word is the word: a city is looked up by its
// first word rather than compared with the whole list.
std::span<const ListedWords> listedCitiesBeginningWith(std::string_view word);

}  // namespace orvanta
