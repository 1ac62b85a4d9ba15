/*
 * Decides whether an institution's name found in a text counts for a target institution, first by
 * the words around the name, then by the place given. NameSurroundings scans the words once, on
 * the first question, into tables of the last telling word before each position, so a question
 * about a range costs a lookup and a comparison instead of a rescan. The name tests then ask
 * whether the words after the name, or a longer listed name, change who is meant. creditsPlace
 * weighs state, then schools, then city, and each step relies on the refusals before it.
 */
#include "expertise/institution_credit.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"
#include "expertise/institution_places.hpp"

namespace orvanta {
namespace {

constexpr std::array<std::string_view, 17> kDirections = {
    "north",        "south",     "east",      "west",         "northern",     "southern",
    "eastern",      "western",   "central",   "northeastern", "northwestern", "southeastern",
    "southwestern", "northeast", "northwest", "upper",        "middle"};

// Words institutions' names begin with before their kind, and continents.
constexpr std::array<std::string_view, 25> kNameAdjectives = {
    "medical",   "american",      "catholic",    "christian",    "baptist",
    "methodist", "lutheran",      "wesleyan",    "national",     "international",
    "technical", "technological", "polytechnic", "metropolitan", "state",
    "city",      "community",     "new",         "atlantic",     "pacific",
    "gulf",      "america",       "europe",      "asia",         "africa"};

bool isLinkWord(std::string_view word) { return word == "of" || word == "for" || word == "on"; }

// A word that names another institution: its kind, unless it is a unit's
// "College of ...", "Honors College", or the phrase's last word ("Beckman
// Institute").
bool namesOtherAt(std::span<const std::string> words, std::size_t i) {
  const std::string_view word = words[i];
  if (word == "university" || word == "polytechnic") return true;
  if (word == "college" && i > 0 && namesUnitCollege(words[i - 1])) return false;
  // In "College of Dentistry" the link word makes it a unit; in "College Columbia" it is an
  // institution.
  return (word == "college" || word == "institute") && i + 1 < words.size() &&
         !isLinkWord(words[i + 1]);
}

// Whether the word, right before an institution's name, makes another
// institution's name of it: a direction, a state or country, or a word such
// names begin with ("Medical", "American", "Catholic"...).
bool makesAnotherName(std::string_view word) {
  return isOneOf(word, kDirections) || endsPlaceName(word) || isOneOf(word, kNameAdjectives);
}

// A state missing on either side makes both this and otherState false, so an unknown state neither
// helps nor refuses here.
bool inOwnState(const InstitutionNameForms& target, const NamedPlace& place) {
  return !target.State.empty() && place.State == target.State;
}

// A state said that is not the institution's refuses.
bool otherState(const InstitutionNameForms& target, const NamedPlace& place) {
  return !place.State.empty() && !target.State.empty() && !inOwnState(target, place);
}

// (e) Whose a unit of a flagship's shared name naming schools is; nullptr
// when the words cannot tell.
const KnownInstitution* campusOfUnit(const NamedPlace& place, const NameFound& found) {
  // The place's city outranks the town in the name. Campuses must not be null, so callers ask
  // namesSchools first.
  return found.Campuses->campusOf(found.Schools, place.City.empty() ? found.Town : place.City);
}

bool namesSchools(const NameFound& found) { return found.Campuses && found.Schools != 0; }

}  // namespace

// Only a view is kept: the words must outlive this object.
NameSurroundings::NameSurroundings(std::span<const std::string> words) : words_(words) {}

void NameSurroundings::read() const {
  // The tables get one entry more than there are words, so even an empty text leaves them
  // non-empty and marked as read.
  if (!lastUnit_.empty()) return;
  lastUnit_.assign(words_.size() + 1, 0);
  lastOther_.assign(words_.size() + 1, 0);
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const auto next = static_cast<std::uint32_t>(i + 1);
    // With three words of which only the first is a unit word, the table is 0, 1, 1, 1.
    lastUnit_[i + 1] = isUnitWord(words_[i]) ? next : lastUnit_[i];
    lastOther_[i + 1] = namesOtherAt(words_, i) ? next : lastOther_[i];
  }
}

bool NameSurroundings::unitPhraseBefore(std::size_t from, std::size_t to) const {
  if (to <= from) return true;
  read();
  const std::string_view last = words_[to - 1];
  // The last word before the name is read alone: "Institute" there is a
  // unit ("Beckman Institute"), "University" another institution.
  const bool otherBefore =
      lastOther_[to - 1] > from || last == "university" || last == "polytechnic";
  // Entries are one past the word's index, so a value above `from` lies inside the phrase.
  // lastOther_ is asked at to - 1 because the table judged the last word with the name following
  // it, where "Institute" would count as an institution.
  return lastUnit_[to] > from && !otherBefore && !makesAnotherName(last);
}

bool NameSurroundings::namesOtherBetween(std::size_t from, std::size_t to) const {
  if (to <= from) return false;
  read();
  return lastOther_[to] > from;
}

std::size_t NameSurroundings::lastOtherBefore(std::size_t to) const {
  read();
  // Being one past that word, the result is also the index where the words after it begin.
  return lastOther_[to];
}

void NameSurroundings::readSchools() const {
  // All kinds are filled together, so the first one tells for all.
  if (!lastSchool_.front().empty()) return;
  for (auto& last : lastSchool_) last.assign(words_.size() + 1, 0);
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const HealthSchools schools = healthSchoolAt(words_, i);
    for (std::size_t kind = 0; kind < kHealthSchoolKinds; ++kind) {
      const bool named = (schools >> kind) & 1;
      lastSchool_[kind][i + 1] = named ? static_cast<std::uint32_t>(i + 1) : lastSchool_[kind][i];
    }
  }
}

HealthSchools NameSurroundings::schoolsBetween(std::size_t from, std::size_t to) const {
  if (to <= from) return 0;
  readSchools();
  HealthSchools schools = 0;
  for (std::size_t kind = 0; kind < kHealthSchoolKinds; ++kind) {
    // Kind 2 last named at index 5 is stored as 6; with `from` 4 it sets bit 4, with `from` 6
    // nothing.
    if (lastSchool_[kind][to] > from) schools |= static_cast<HealthSchools>(1u << kind);
  }
  return schools;
}

bool isUnitPhraseBefore(std::span<const std::string> before) {
  return NameSurroundings(before).unitPhraseBefore(0, before.size());
}

bool namesParentOf(std::span<const std::string> words, const InstitutionNameForms& target) {
  if (!words.empty() && words.front() == "of") words = words.subspan(1);
  // Asked before the target's kind, so it holds for any target; more than three words means
  // something follows "of".
  if (words.size() > 3 && (words[0] == "state" || words[0] == "city") && words[1] == "university" &&
      words[2] == "of") {
    return true;
  }
  const bool college = !target.Own.empty() && target.Own.back() == "college";
  if (!college && !namesSchoolOfItsOwn(target.Own)) return false;
  const bool office = !words.empty() && words.back() == "system";  // "University of Hawaii System"
  if (office) words = words.first(words.size() - 1);
  const auto [parent, length] = listedNameAt(words);
  // The listed name must cover all the words, not just begin them.
  const bool listed = parent && length == words.size();
  // Must precede the plain-name test, which could still accept a parent that lists this college as
  // its own.
  if (listed && holdsOwnCollege(*parent, target.Own)) return false;
  return listed || isSystemsPlainName(words);
}

bool heldByLongerName(const InstitutionNameForms& target, std::span<const std::string> words,
                      std::size_t begin, std::size_t named, const NameFound& found) {
  const NameWords* longer = target.longerNameAt(words, begin, named);
  if (!longer || !(namesSchools(found) || found.Unit)) return longer != nullptr;
  std::span<const std::string> town;
  // The left call fills `town`, so it must run first. An empty town means the longer name adds no
  // place to the shared one, and it then still holds the name.
  return sharedNameCampusesAt(*longer, town) != found.Campuses || town.empty();
}

bool unitCampusUndecided(const InstitutionNameForms& target, const NamedPlace& place,
                         const NameFound& found) {
  // A foreign state is a refusal of its own, so it never counts as undecided.
  return !otherState(target, place) && namesSchools(found) && !campusOfUnit(place, found);
}

bool creditsPlace(const InstitutionNameForms& target, const NamedPlace& place,
                  const NameFound& found) {
  if (otherState(target, place)) return false;
  if (namesSchools(found)) {
    const KnownInstitution* campus = campusOfUnit(place, found);
    // The null test matters for an unlisted target: its Known is null too and would equal an
    // undecided campus.
    if (!campus || campus != (found.ForCampus ? found.ForCampus : target.Known)) return false;
    if (found.ForCampus) return true;
  } else if (found.ForCampus) {
    return false;
  }
  // Past this line a city is said and it is not the target's own.
  if (place.City.empty() || target.isOwnCity(place.City)) return true;
  if (found.Shared) return false;
  // A listed unit may stand in a sister's city, but still has to pass the namesake and state tests
  // below.
  if (!found.Unit && target.isSisterCity(place.City)) return false;
  const bool ownState = inOwnState(target, place);
  if (target.isNamesakeCity(place.City) && !ownState) return false;
  const bool citiesKnown = target.Known && !target.Known->Cities.empty();
  // For a target in "tn" with listed cities, another town passes with state "tn" and fails with no
  // state; without listed cities it passes either way.
  return !citiesKnown || ownState;
}

}  // namespace orvanta
