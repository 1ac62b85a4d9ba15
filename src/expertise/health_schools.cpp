/*
 * Turns two kinds of text into one bit set of health schools: the comma-separated list of an alias
 * block, and the comparison words of a name. A list is matched whole against a fixed table and
 * refused at its first unknown entry. A name is read word by word, each word judged with its
 * neighbours and the bits joined. The literals are lower case, so both kinds of text must arrive
 * in lower case.
 */
#include "expertise/health_schools.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/text.hpp"

namespace orvanta {
namespace {

using WordSpan = std::span<const std::string>;

constexpr std::array<std::pair<std::string_view, HealthSchools>, 5> kSchoolNames = {{
    {"medicine", kMedicine},
    {"dentistry", kDentistry},
    {"nursing", kNursing},
    {"pharmacy", kPharmacy},
    {"public health", kPublicHealth},
}};

// How many words may stand between a unit's "of" and its subject
// ("Department of Physical Medicine", "Department of Family and Community
// Medicine", "Gillings School of Global Public Health").
constexpr std::size_t kSubjectReach = 4;

bool followedBy(WordSpan words, std::size_t i, std::initializer_list<std::string_view> next) {
  return i + 1 < words.size() && isOneOf(words[i + 1], next);
}

// Whether the word at i is the subject of one of the units ("School of
// Medicine"); a veterinary or dental subject is none.
bool unitsSubject(WordSpan words, std::size_t i, std::initializer_list<std::string_view> units) {
  // Keeping back below i leaves a word before any "of" that is found. In "department of family and
  // community medicine", i is 5, "of" is met at back 4 and "department" is word 0.
  for (std::size_t back = 1; back <= kSubjectReach && back < i; ++back) {
    const std::string_view word = words[i - back];
    if (isOneOf(word, {"veterinary", "dental", "oral"})) return false;
    if (word == "of") return isOneOf(words[i - back - 1], units);
  }
  return false;
}

}  // namespace

std::optional<HealthSchools> parseHealthSchools(std::string_view list) {
  // "none" gives a present value of 0, which callers can tell from the empty result of an
  // unreadable list.
  if (trimSpaceView(list) == "none") return HealthSchools{0};
  HealthSchools schools = 0;
  // The bound includes the end, so an empty list or a trailing comma yields an empty entry, which
  // the table does not hold, and the whole list is refused.
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view name = trimSpaceView(list.substr(start, comma - start));
    start = comma + 1;
    auto known = std::ranges::find(kSchoolNames, name, [](const auto& s) { return s.first; });
    if (known == kSchoolNames.end()) return std::nullopt;
    schools |= known->second;
  }
  return schools;
}

HealthSchools healthSchoolAt(std::span<const std::string> words, std::size_t i) {
  const std::string_view word = words[i];
  if (word == "medicine") {
    return unitsSubject(words, i, {"school", "college", "department", "faculty", "division"})
               ? kMedicine
               : 0;
  }
  if (word == "medical") return followedBy(words, i, {"school", "college"}) ? kMedicine : 0;
  if (word == "dentistry") return kDentistry;
  if (word == "dental") {
    return followedBy(words, i, {"medicine", "school", "college", "branch"}) ? kDentistry : 0;
  }
  if (word == "nursing") return kNursing;
  if (word == "pharmacy") return kPharmacy;
  if (word == "pharmaceutical")
    return followedBy(words, i, {"sciences", "science"}) ? kPharmacy : 0;
  if (word == "public") {
    // The unit is sought before "public" and "health" right after it, so "school of global public
    // health" counts.
    const bool school = unitsSubject(words, i, {"school", "college", "faculty"});
    return school && followedBy(words, i, {"health"}) ? kPublicHealth : 0;
  }
  return 0;
}

HealthSchools healthSchoolsNamed(std::span<const std::string> words) {
  HealthSchools schools = 0;
  for (std::size_t i = 0; i < words.size(); ++i) schools |= healthSchoolAt(words, i);
  return schools;
}

}  // namespace orvanta
