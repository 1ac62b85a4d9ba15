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
#include <vector>

#include "expertise/health_schools.hpp"

namespace orvanta {

// The comparison words of a name (institutionListWords).
using NameWords = std::vector<std::string>;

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
};

// Reads a list in the file's form: blocks of name lines separated by blank
// lines, "city: X", "state: XX", "campus of: X" and "health schools: X, Y"
// lines, "#" comment lines.
std::vector<KnownInstitution> parseInstitutionAliases(std::string_view text);

// The embedded list, read once.
const std::vector<KnownInstitution>& knownInstitutions();

// A name or a city of a listed institution.
struct ListedWords {
  const KnownInstitution* institution;
  const NameWords* words;
};
// The listed names, or cities, whose first word is the word: a name is
// looked up by its first word rather than compared with the whole list.
std::span<const ListedWords> listedNamesBeginningWith(std::string_view word);
std::span<const ListedWords> listedCitiesBeginningWith(std::string_view word);

}  // namespace orvanta
