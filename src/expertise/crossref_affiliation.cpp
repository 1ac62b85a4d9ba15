#include "expertise/crossref_affiliation.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/text.hpp"
#include "expertise/institution_credit.hpp"
#include "expertise/institution_label.hpp"
#include "expertise/institution_places.hpp"

namespace orvanta {
namespace {

using WordSpan = std::span<const std::string>;
using AffiliationWords = crAffiliationMatcher::Words;

constexpr double kSimilarName = 0.92;

bool isRORType(std::string_view idType) { return toLowerUnicode(trimSpace(idType)) == "ror"; }

bool matchesROR(const crAffiliation& affiliation, const std::string& ror) {
  return std::any_of(affiliation.ID.begin(), affiliation.ID.end(), [&](const crAffiliationID& id) {
    return isRORType(id.IDType) && normalizeRORValue(id.ID) == ror;
  });
}

std::string_view trimAsciiBlanks(std::string_view part) {
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  return part;
}

// Whether the ";" at pos closes an HTML-escaped ampersand ("Texas A&amp;M"),
// which publishers' feeds leave in names.
bool endsEscapedAmpersand(std::string_view name, std::size_t pos) {
  return pos >= 4 && name.substr(pos - 4, 4) == "&amp";
}

// The name-part separators below 0x80, looked up by byte: most of a name is
// ASCII, and a call for each of its bytes shows in the matcher's time.
const std::array<bool, 0x80> kAsciiPartSeparators = [] {
  std::array<bool, 0x80> separators{};
  for (char32_t cp = 0; cp < 0x80; ++cp) separators[cp] = isNamePartSeparator(cp);
  return separators;
}();

// The parts of an affiliation's name between , ; | and their Unicode forms,
// a part written twice in a row once; the whole name when no part is left.
std::vector<std::string_view> affiliationParts(std::string_view name) {
  std::vector<std::string_view> parts;
  auto add = [&](std::string_view part) {
    const bool again = !parts.empty() && trimAsciiBlanks(parts.back()) == trimAsciiBlanks(part);
    if (!part.empty() && !again) parts.push_back(part);
  };
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < name.size();) {
    const char c = name[pos];
    const bool ascii = static_cast<unsigned char>(c) < 0x80;
    const Utf8Step step =
        ascii ? Utf8Step{static_cast<char32_t>(c), 1, true} : decodeUTF8(name, pos);
    const bool separator =
        (ascii ? kAsciiPartSeparators[step.cp] : step.valid && isNamePartSeparator(step.cp)) &&
        !(c == ';' && endsEscapedAmpersand(name, pos));
    if (separator) {
      add(name.substr(start, pos - start));
      start = pos + step.length;
    }
    pos += step.length;
  }
  add(name.substr(std::min(start, name.size())));
  if (parts.empty()) parts.push_back(name);
  return parts;
}

// How many parts after a name's own may hold its address.
constexpr std::size_t kAddressParts = 4;

// How many of the parts read last are remembered: a part written again
// among them is not read again.
constexpr std::size_t kRecentParts = 8;

// A part read among the last ones, and where its words stand among those
// read.
struct RecentPart {
  std::string_view text;
  std::size_t begin = 0, end = 0;
};

// Every part's words in a row; a part that stands again soon after ("SUNY,
// CUNY, SUNY, ...") is read once, so the words cost what the distinct parts
// cost. The words read are the affiliation's where no part stood again;
// else they are laid out again in one allocation, as many as there are.
AffiliationWords affiliationWords(std::string_view name) {
  const std::vector<std::string_view> parts = affiliationParts(name);
  std::array<RecentPart, kRecentParts> recent{};
  std::size_t distinct = 0;
  NameWords read;  // each distinct part's words, in the order read
  std::vector<std::pair<std::size_t, std::size_t>> partWords;  // in `read`
  partWords.reserve(parts.size());
  std::size_t total = 0;
  for (std::string_view part : parts) {
    const std::string_view text = trimAsciiBlanks(part);
    auto seen = std::ranges::find_if(
        recent, [&](const RecentPart& r) { return r.text.data() != nullptr && r.text == text; });
    if (seen == recent.end()) {
      NameWords words = institutionNameWords(text);
      const std::size_t begin = read.size();
      read.insert(read.end(), std::make_move_iterator(words.begin()),
                  std::make_move_iterator(words.end()));
      seen = recent.begin() + static_cast<std::ptrdiff_t>(distinct++ % kRecentParts);
      *seen = {text, begin, read.size()};
    }
    partWords.emplace_back(seen->begin, seen->end);
    total += seen->end - seen->begin;
  }
  AffiliationWords out;
  if (distinct == parts.size()) {
    out.All = std::move(read);
  } else {
    out.All.reserve(total);
    for (const auto& [begin, end] : partWords) {
      out.All.insert(out.All.end(), read.begin() + static_cast<std::ptrdiff_t>(begin),
                     read.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }
  out.PartStarts.reserve(parts.size() + 1);
  for (std::size_t at = 0; const auto& [begin, end] : partWords) {
    if (end > begin) out.PartStarts.push_back(at);
    at += end - begin;
  }
  out.PartStarts.push_back(out.All.size());
  return out;
}

// The part holding the word at index.
std::size_t partOf(const AffiliationWords& a, std::size_t index) {
  auto next = std::upper_bound(a.PartStarts.begin(), a.PartStarts.end(), index);
  return static_cast<std::size_t>(next - a.PartStarts.begin()) - 1;
}

WordSpan partWords(const AffiliationWords& a, std::size_t part) {
  return WordSpan(a.All).subspan(a.PartStarts[part], a.PartStarts[part + 1] - a.PartStarts[part]);
}

// What the parts after a target's name say, each read once: the parts after
// a name are read for every form of it found and, as its address, for every
// name found in the parts before them. The names are found part by part
// onwards, so the parts read last are the ones read again.
class PartReader {
 public:
  // known: the target's list entry, for its own campus.
  PartReader(const AffiliationWords& a, const KnownInstitution* known) : a_(a), known_(known) {}

  const AffiliationWords& affiliation() const { return a_; }

  // The part read as it follows the target's name (readNameContinuation).
  ContinuationReading continuation(std::size_t part) const {
    Read& read = readOf(part);
    if (!read.continuation) read.continuation = readNameContinuation(partWords(a_, part), known_);
    return *read.continuation;
  }

  // The address that ends the part (trailingAddress).
  TrailingAddress address(std::size_t part) const {
    Read& read = readOf(part);
    if (!read.address) read.address = trailingAddress(partWords(a_, part));
    return *read.address;
  }

  // Whether the part names a unit after a name of no listed institution
  // (continuesWithUnit).
  bool continuesWithUnit(std::size_t part) const {
    Read& read = readOf(part);
    if (!read.unit) read.unit = orvanta::continuesWithUnit(partWords(a_, part));
    return *read.unit;
  }

 private:
  struct Read {
    std::size_t part = SIZE_MAX;
    std::optional<ContinuationReading> continuation;
    std::optional<TrailingAddress> address;
    std::optional<bool> unit;
  };

  // A name's part, the one after it and its address's parts: more than
  // are read around one name.
  static constexpr std::size_t kReadParts = 8;

  Read& readOf(std::size_t part) const {
    Read& read = recent_[part % kReadParts];
    if (read.part != part) {
      read = {};
      read.part = part;
    }
    return read;
  }

  const AffiliationWords& a_;
  const KnownInstitution* known_;
  mutable std::array<Read, kReadParts> recent_{};
};

// How many words the city before a one-part affiliation's state may have.
constexpr std::size_t kCityWords = 3;

// Whether the words are, whole, a city of the alias list.
bool isListedCity(WordSpan words) {
  if (words.empty()) return false;
  return std::ranges::any_of(listedCitiesBeginningWith(words.front()), [&](const ListedWords& c) {
    return std::ranges::equal(*c.words, words);
  });
}

// Whether the words may be a city rather than a campus, or a campus and a
// city: a city of the alias list or of the institution, or a few words, no
// campus word, no "of" at either end ("of Pennsylvania" continues a name),
// not a place twice ("Victoria Victoria"), and no city of the alias list or
// of the institution within more words ("Clear Lake Houston", "Reno
// Billings"; but "Fort Davis" is listed whole).
bool isCityShaped(WordSpan city, const InstitutionNameForms& target) {
  if (target.isOwnCity(city) || isListedCity(city)) return true;
  if (city.empty() || city.size() > kCityWords || hasCampusWord(city)) return false;
  if (city.front() == "of" || city.back() == "of") return false;
  const std::size_t half = city.size() / 2;
  if (city.size() % 2 == 0 && std::ranges::equal(city.first(half), city.last(half))) return false;
  for (std::size_t from = 0; from < city.size(); ++from) {
    for (std::size_t length = 1; from + length <= city.size(); ++length) {
      if (length == city.size()) continue;
      const WordSpan part = city.subspan(from, length);
      if (target.isOwnCity(part) || isListedCity(part)) return false;
    }
  }
  return true;
}

// Where the parts after the name's say it stands, up to the next
// institution's name: the last state given is its state, and the first part
// that is a place (no unit, no street number) its city; a part that is a
// state's name before the last state is a city of that name ("Indiana, PA").
struct PartsAddress {
  NamedPlace place;
  bool campus = false;   // the city part names a campus ("Baltimore County", "Reno Billings")
  bool foreign = false;  // a country other than the institution's
};

PartsAddress addressAfter(const PartReader& parts, std::size_t part,
                          const InstitutionNameForms& target, std::string_view ownCode) {
  const AffiliationWords& a = parts.affiliation();
  PartsAddress out;
  std::array<TrailingAddress, kAddressParts> addresses{};
  std::array<bool, kAddressParts> units{};
  std::size_t count = 0, statePart = kAddressParts, usPart = 0;
  const std::size_t last = std::min(part + 1 + kAddressParts, a.PartStarts.size() - 1);
  for (std::size_t next = part + 1; next < last; ++next, ++count) {
    const ContinuationReading reading = parts.continuation(next);
    if (reading.Kind == NameContinuation::OtherInstitution &&
        !namesParentOf(reading.Rest, target)) {
      break;
    }
    units[count] = reading.Kind == NameContinuation::Unit;
    addresses[count] = parts.address(next);
    if (!addresses[count].Country.empty() && addresses[count].Country != ownCode) {
      out.foreign = true;
    }
    if (!addresses[count].State.empty()) statePart = count;
    if (addresses[count].Country == "us") usPart = count + 1;
  }
  // A state that may be a country is one where the country follows.
  if (statePart < count && (usPart > statePart || !addresses[statePart].StateOrCountry)) {
    out.place.State = addresses[statePart].State;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const WordSpan words = partWords(a, part + 1 + i);
    const bool namedLikeAState =
        addresses[i].Begin == 0 && !addresses[i].State.empty() && i != statePart;
    const WordSpan city = namedLikeAState ? words : words.first(addresses[i].Begin);
    const bool street = !city.empty() && std::ranges::any_of(city.front(), isAsciiDigit);
    if (city.empty() || street || units[i]) continue;
    out.place.City = city;
    out.campus = !isCityShaped(city, target);
    break;
  }
  return out;
}

// Where a name was found: its words [Begin, End), the part it begins in and
// the part it ends in, the next at most.
struct NameAt {
  std::size_t Begin = 0, End = 0, Part = 0, EndPart = 0;
};

NameAt nameAt(const AffiliationWords& a, std::size_t begin, std::size_t part, std::size_t named) {
  const std::size_t end = begin + named;
  return {begin, end, part, end > a.PartStarts[part + 1] ? part + 1 : part};
}

WordSpan wordsAt(const AffiliationWords& a, const NameAt& at) {
  return WordSpan(a.All).subspan(at.Begin, at.End - at.Begin);
}

// The words that may say what a name found in a part is part of: its own
// part and the ones on either side of it ("Office of the President,
// University of Tennessee", "University of Colorado, Office of the
// President").
WordSpan besideName(const AffiliationWords& a, std::size_t part) {
  const std::size_t from = a.PartStarts[part > 0 ? part - 1 : 0];
  const std::size_t to = a.PartStarts[std::min(part + 2, a.PartStarts.size() - 1)];
  return WordSpan(a.All).subspan(from, to - from);
}

// Where the units before a name found at begin may stand: the parts before
// it back to another institution's name, and its own part.
std::size_t unitsFrom(const AffiliationWords& a, const NameSurroundings& around,
                      std::size_t begin) {
  const std::size_t other = around.lastOtherBefore(begin);
  return std::min(other == 0 ? 0 : a.PartStarts[partOf(a, other - 1) + 1], begin);
}

// The schools of the health professions the units around a name name:
// before it (unitsFrom), in its own part and in a unit part after it.
HealthSchools schoolsAround(const PartReader& parts, const NameSurroundings& around,
                            const NameAt& at) {
  const AffiliationWords& a = parts.affiliation();
  std::size_t to = a.PartStarts[at.EndPart + 1];
  if (at.EndPart + 2 < a.PartStarts.size() && parts.continuesWithUnit(at.EndPart + 1)) {
    to = a.PartStarts[at.EndPart + 2];
  }
  return around.schoolsBetween(unitsFrom(a, around, at.Begin), at.Begin) |
         around.schoolsBetween(at.End, to);
}

bool holdsWords(WordSpan words, WordSpan wanted) {
  return wanted.empty() || !std::ranges::search(words, wanted).empty();
}

// Whether the units around the name found are those of a listed unit's name
// that holds it, though other units stand between
// ("Hawaii Institute of Marine Biology, School of Ocean and Earth Science
// and Technology, University of Hawaii"): the unit's words before the name
// stand before it (unitsFrom), those after it in the next part. The name
// ends its part: a campus's town within it ("University of Hawaii at Hilo")
// names that campus.
bool namesListedUnitAround(const AffiliationWords& a, const NameSurroundings& around,
                           const NameAt& at, const InstitutionNameForms& target) {
  if (target.UnitNames.empty() || at.End != a.PartStarts[at.EndPart + 1]) return false;
  const WordSpan form = wordsAt(a, at);
  const std::size_t from = unitsFrom(a, around, at.Begin);
  const std::size_t to = a.PartStarts[std::min(at.EndPart + 2, a.PartStarts.size() - 1)];
  return std::ranges::any_of(target.UnitNames, [&](const NameWords& unit) {
    const auto found = std::ranges::search(unit, form);
    if (found.empty() || unit.size() == form.size()) return false;
    const WordSpan before(unit.begin(), found.begin()), after(found.end(), unit.end());
    return holdsWords(WordSpan(a.All).subspan(from, at.Begin - from), before) &&
           holdsWords(WordSpan(a.All).subspan(at.End, to - at.End), after);
  });
}

// What a name found is, where it is a flagship's shared name: its campuses,
// the schools the units around it name and its own town.
NameFound foundName(const PartReader& parts, const NameSurroundings& around, const NameAt& at,
                    const KnownInstitution* forCampus = nullptr) {
  NameFound found{.ForCampus = forCampus};
  found.Campuses = sharedNameCampusesAt(wordsAt(parts.affiliation(), at), found.Town);
  if (found.Campuses) found.Schools = schoolsAround(parts, around, at);
  return found;
}

// The college or university named right before a name found
// (readCollegeBefore): the part before, where the name begins its part
// ("Kapiolani Community College, University of Hawaii", "Barnard College,
// Columbia University"); else the words of its part before it that end with
// "College" or "College of" ("Barnard College of Columbia University").
// A name found from the kind word that closes its part into the next part
// ("University" "Albany" of "University at Albany") is read with the words
// before that kind: "Excelsior University, Albany" names Excelsior.
CollegeBefore collegeBefore(const AffiliationWords& a, const NameAt& at,
                            const InstitutionNameForms& target) {
  const std::size_t begin = at.Begin, part = at.Part;
  const WordSpan form = wordsAt(a, at);
  const bool nameIsCollege = !form.empty() && form.back() == "college";
  if (begin == a.PartStarts[part]) {
    if (part == 0) return CollegeBefore::None;
    return readCollegeBefore(partWords(a, part - 1), target.Known, nameIsCollege);
  }
  const bool kindClosesPart = begin + 1 == a.PartStarts[part + 1] && namesInstitutionKind(form[0]);
  WordSpan phrase = WordSpan(a.All).subspan(a.PartStarts[part],
                                            begin + (kindClosesPart ? 1 : 0) - a.PartStarts[part]);
  if (!kindClosesPart && phrase.back() == "of") phrase = phrase.first(phrase.size() - 1);
  if (phrase.empty() || (!kindClosesPart && phrase.back() != "college")) {
    return CollegeBefore::None;
  }
  return readCollegeBefore(phrase, target.Known, nameIsCollege);
}

// One target's name read in one affiliation: what stands around each
// place the name is found decides (institution_credit).
class NameInAffiliation {
 public:
  // found: what the name read is (creditsPlace); undecided, when given,
  // gains kUndecidedCampus where a place refuses a unit whose campus the
  // words cannot tell.
  NameInAffiliation(const PartReader& parts, const NameSurroundings& around,
                    const InstitutionNameForms& target, std::string_view ownCode,
                    const NameFound& found = {}, UndecidedWhy* undecided = nullptr)
      : a_(parts.affiliation()),
        parts_(parts),
        around_(around),
        target_(target),
        ownCode_(ownCode),
        found_(found),
        undecided_(undecided) {}

  // The name found, or the stem of a school when school.
  bool credited(const NameAt& at, bool school) const {
    const std::size_t end = at.End, endPart = at.EndPart;
    if (!around_.unitPhraseBefore(a_.PartStarts[at.Part], at.Begin)) return false;
    if (a_.PartStarts.size() <= 2) return afterOnePart(end, school);
    const WordSpan rest = WordSpan(a_.All).subspan(end, a_.PartStarts[endPart + 1] - end);
    if (school) return unitCredited(rest, endPart, end);
    if (!rest.empty()) return restOfPartCredited(rest, endPart, end);
    if (endPart + 2 == a_.PartStarts.size()) return credits({});
    return nextPartCredited(endPart);
  }

  // A system's name, the whole of its part, is the campus whose own city
  // follows it, past a street ("University of California, 1156 High Street,
  // Santa Cruz, CA"), where the rest of the address says so too; never
  // beside its office ("Office of the President, University of California").
  bool systemCredited(const NameAt& at) const {
    const std::size_t part = at.Part;
    if (at.End != a_.PartStarts[part + 1] ||
        !around_.unitPhraseBefore(a_.PartStarts[part], at.Begin) ||
        collegeBefore(a_, at, target_) != CollegeBefore::None) {
      return false;
    }
    const std::size_t last = std::min(part + 1 + kAddressParts, a_.PartStarts.size() - 1);
    for (std::size_t next = part + 1; next < last; ++next) {
      const WordSpan words = partWords(a_, next);
      if (target_.isOwnCity(words)) {
        return placeCredited(next) && !namesSystemOffice(besideName(a_, part));
      }
      if (!std::ranges::any_of(words.front(), isAsciiDigit)) return false;
    }
    return false;
  }

 private:
  // The place the parts after part say; the name's own part may end with a
  // state or ZIP code of its own ("MIT MA 02139"). campus: its own campus
  // read after the name, the town where the parts say none.
  bool placeCredited(std::size_t part, WordSpan ownTail = {}, WordSpan campus = {}) const {
    const TrailingAddress own = trailingAddress(ownTail);
    if (!own.Country.empty() && own.Country != ownCode_) return false;
    PartsAddress address = addressAfter(parts_, part, target_, ownCode_);
    if (address.place.State.empty()) address.place.State = own.usState();
    return !address.foreign && !address.campus && credits(address.place, campus);
  }

  // A unit of the institution: no system, branch, hospital...; not one of
  // the institution named after it; where the address says.
  bool unitCredited(WordSpan unit, std::size_t part, std::size_t end) const {
    // Its own college's name ("Blue Ash College") names no other institution.
    const std::size_t college = ownCollegeAt(unit, target_.Known);
    if (separateUnit(unit) || around_.namesOtherBetween(end + college, end + unit.size())) {
      return false;
    }
    if (part + 2 < a_.PartStarts.size()) {
      // Its own campus is no other institution ("College Park").
      const ContinuationReading next = parts_.continuation(part + 1);
      if (next.Kind == NameContinuation::OtherInstitution && !namesParentOf(next.Rest, target_)) {
        return false;
      }
    }
    return placeCredited(part);
  }

  // In a separated affiliation the name's own part holds the name, and
  // after it only its own campus, a unit, or the parent system; another
  // place there names another campus ("University of Minnesota Duluth").
  bool restOfPartCredited(WordSpan rest, std::size_t part, std::size_t end) const {
    const ContinuationReading reading = readNameContinuation(rest, target_.Known);
    switch (reading.Kind) {
      case NameContinuation::Unit:
        return unitCredited(reading.Rest, part, end + (rest.size() - reading.Rest.size()));
      case NameContinuation::OtherInstitution:
        return namesParentOf(reading.Rest, target_) && placeCredited(part);
      case NameContinuation::OwnCampus:
        return trailingAddress(reading.Rest).Begin == 0 &&
               placeCredited(part, reading.Rest, campusBefore(rest, reading));
      default:
        // No place holds a system's, a hospital's or a health system's words.
        if (separateUnit(rest)) return false;
        return trailingAddress(rest).Begin == 0 && placeCredited(part, rest);
    }
  }

  bool nextPartCredited(std::size_t part) const {
    const ContinuationReading next = parts_.continuation(part + 1);
    switch (next.Kind) {
      case NameContinuation::Unit:
        return !separateUnit(next.Rest) && placeCredited(part + 1);
      case NameContinuation::OtherInstitution:
        return namesParentOf(next.Rest, target_) && placeCredited(part + 1);
      case NameContinuation::OwnCampus:  // its own campus, then the address
        return placeCredited(part + 1, next.Rest, campusBefore(partWords(a_, part + 1), next));
      default:
        return placeCredited(part);
    }
  }

  // Without separators the words after the name run to the address at the
  // end: what lies between is nothing, its own campus, a unit of it, the
  // parent system, or the address's city.
  bool afterOnePart(std::size_t end, bool school) const {
    const WordSpan tail = WordSpan(a_.All).subspan(end);
    const TrailingAddress address = trailingAddress(tail);
    if (!address.Country.empty() && address.Country != ownCode_) return false;
    const WordSpan body = tail.first(address.Begin);
    const NamedPlace where{{}, address.usState()};
    if (body.empty()) return credits(where);
    const ContinuationReading reading = readNameContinuation(body, target_.Known);
    if (school || reading.Kind == NameContinuation::Unit) {
      // Its own city may end the unit's words ("... College Station").
      const std::size_t before = body.size() - ownCityEnding(body);
      const std::size_t college = ownCollegeAt(body, target_.Known);
      return !separateUnit(body, body.first(before)) &&
             !around_.namesOtherBetween(end + college, end + before) &&
             !endsWithCityElsewhere(body, address) && credits(where);
    }
    switch (reading.Kind) {
      case NameContinuation::OwnCampus:
        return reading.Rest.empty() ? credits(where, campusBefore(body, reading))
                                    : addressCity(reading.Rest, address);
      case NameContinuation::OtherInstitution:
        return namesParentOf(reading.Rest, target_);
      default:
        return addressCity(body, address);
    }
  }

  // The words between a one-part affiliation's name and its state are the
  // address's city only when they are its own city, or when an address
  // follows them and they are shaped as a city.
  bool addressCity(WordSpan city, const TrailingAddress& address) const {
    const NamedPlace place{city, address.usState()};
    if (target_.isOwnCity(city)) return credits(place);
    return !address.empty() && isCityShaped(city, target_) && credits(place);
  }

  // The length of the longest own city ending the words; 0 when none does.
  std::size_t ownCityEnding(WordSpan words) const {
    for (std::size_t length = std::min(words.size(), kCityWords); length > 0; --length) {
      if (target_.isOwnCity(words.last(length))) return length;
    }
    return 0;
  }

  // A unit's words end with the city it stands in: another campus's city,
  // or a namesake's, refuses it.
  bool endsWithCityElsewhere(WordSpan body, const TrailingAddress& address) const {
    for (std::size_t length = 1; length <= std::min(body.size(), kCityWords); ++length) {
      const WordSpan city = body.last(length);
      if (target_.isOwnCity(city)) return false;
      if (!credits(NamedPlace{city, address.usState()}) &&
          (target_.isSisterCity(city) || target_.isNamesakeCity(city))) {
        return true;
      }
    }
    return false;
  }

  // A unit given apart from the institution (namesSeparateUnit); a clinical
  // centre the alias list does not name is said undecided. named: the
  // unit's words without the city ending them, where one does.
  bool separateUnit(WordSpan unit, WordSpan named) const {
    if (!namesSeparateUnit(unit)) return false;
    if (undecided_ && namesClinicalCentre(named)) *undecided_ |= kUndecidedCentre;
    return true;
  }
  bool separateUnit(WordSpan unit) const { return separateUnit(unit, unit); }

  // The own campus a continuation read before its rest.
  static WordSpan campusBefore(WordSpan words, const ContinuationReading& reading) {
    return words.first(words.size() - reading.Rest.size());
  }

  bool credits(const NamedPlace& place, WordSpan campus = {}) const {
    NameFound found = found_;
    if (!campus.empty()) found.Town = campus;
    const bool credited = creditsPlace(target_, place, found);
    if (!credited && undecided_ && unitCampusUndecided(target_, place, found)) {
      *undecided_ |= kUndecidedCampus;
    }
    return credited;
  }

  const AffiliationWords& a_;
  const PartReader& parts_;
  const NameSurroundings& around_;
  const InstitutionNameForms& target_;
  std::string_view ownCode_;
  NameFound found_;
  UndecidedWhy* undecided_;
};

}  // namespace

crAffiliationMatcher::crAffiliationMatcher(const scholarlyInstitutionContext& context)
    : ror_(normalizeRORValue(context.OpenAlex.ROR)),
      country_(toLowerUnicode(trimSpace(context.OpenAlex.CountryCode))),
      targets_(crossrefTargetNames(context)) {
  if (country_.empty()) country_ = "us";
  for (const std::string& target : targets_) targetNames_.push_back(institutionNameForms(target));
  for (const std::string& other : context.OtherInstitutionNames) {
    for (NameWords& form : institutionNameSpellings(other).Forms) {
      bool longer = std::ranges::any_of(targetNames_, [&](const InstitutionNameForms& t) {
        return std::ranges::any_of(t.Forms, [&](const NameWords& name) {
          return form.size() > name.size() && wordsBeginWith(form, name);
        });
      });
      if (longer) longerOthers_.push_back(std::move(form));
    }
  }
}

bool crAffiliationMatcher::longerOtherAt(std::span<const std::string> words,
                                         std::size_t named) const {
  return std::ranges::any_of(longerOthers_, [&](const NameWords& other) {
    return other.size() > named && wordsBeginWith(words, other);
  });
}

bool crAffiliationMatcher::namesTarget(const Words& a, const NameSurroundings& around,
                                       const InstitutionNameForms& target, UndecidedWhy& undecided,
                                       const KnownInstitution* forCampus) const {
  const PartReader parts(a, target.Known);
  // A system's name, and the schools a unit around it names.
  auto systemCredited = [&](const NameAt& at) {
    const NameFound found = foundName(parts, around, at);
    return NameInAffiliation(parts, around, target, country_, found, &undecided).systemCredited(at);
  };
  // A name found: not inside a longer name of another institution, not
  // after another institution's name, not a name shared with its system
  // beside the system's office, and credited by what stands around it; after
  // a college the list gives no one, no one's, and said so.
  auto creditedAt = [&](const NameAt& at, bool school) {
    const WordSpan form = wordsAt(a, at);
    NameFound found = foundName(parts, around, at, forCampus);
    found.Shared = target.isSharedName(form);
    found.Unit = target.isUnitName(form);
    if (found.Shared && namesListedUnitAround(a, around, at, target)) {
      found.Shared = false;  // read as the listed unit's name
      found.Unit = true;
    }
    const std::size_t named = form.size();
    if (longerOtherAt(WordSpan(a.All).subspan(at.Begin), named)) return false;
    if (heldByLongerName(target, a.All, at.Begin, named, found)) {
      // A hospital of its own holding the name: a clinical centre not the
      // institution's, said as one.
      const NameWords* longer = target.longerNameAt(a.All, at.Begin, named);
      if (longer && separateInstitutionOf(*longer)) undecided |= kUndecidedCentre;
      return false;
    }
    const CollegeBefore college = collegeBefore(a, at, target);
    if (college == CollegeBefore::Other) return false;
    const bool credited = NameInAffiliation(parts, around, target, country_, found, &undecided)
                              .credited(at, school) &&
                          !(found.Shared && namesSystemOffice(besideName(a, at.Part)));
    if (credited && college == CollegeBefore::Unknown) undecided |= kUndecidedCollege;
    return credited && college != CollegeBefore::Unknown;
  };
  for (std::size_t begin = 0, part = 0; begin < a.All.size(); ++begin) {
    while (a.PartStarts[part + 1] <= begin) ++part;
    // The name may run on into the next part, no further.
    const std::size_t limit = a.PartStarts[std::min(part + 2, a.PartStarts.size() - 1)];
    const WordSpan from = WordSpan(a.All).subspan(begin, limit - begin);
    for (std::size_t named = target.formAt(from); named > 0; named = target.formAt(from, named)) {
      if (creditedAt(nameAt(a, begin, part, named), false)) return true;
    }
    const std::size_t school = target.schoolAt(from);
    if (school > 0 && creditedAt(nameAt(a, begin, part, school), true)) return true;
    const std::size_t system = forCampus ? 0 : target.systemAt(from);
    if (system > 0 && systemCredited(nameAt(a, begin, part, system))) return true;
  }
  return false;
}

bool crAffiliationMatcher::matches(const crAffiliation& affiliation) const {
  return read(affiliation).Named;
}

bool crAffiliationMatcher::matches(const crAffiliation& affiliation, const Words& words) const {
  return read(affiliation, words).Named;
}

crAffiliationMatcher::Reading crAffiliationMatcher::read(const crAffiliation& affiliation) const {
  if (!ror_.empty() && matchesROR(affiliation, ror_)) return {.Named = true};
  return read(affiliation, wordsOf(affiliation.Name));
}

crAffiliationMatcher::Reading crAffiliationMatcher::read(const crAffiliation& affiliation,
                                                         const Words& words) const {
  if (!ror_.empty() && matchesROR(affiliation, ror_)) return {.Named = true};
  if (targets_.empty()) return {};
  Reading reading;
  reading.Named = namesInstitution(affiliation.Name, words, reading.Undecided);
  return reading;
}

crAffiliationMatcher::Words crAffiliationMatcher::wordsOf(std::string_view name) {
  return affiliationWords(name);
}

bool crAffiliationMatcher::namesInstitution(std::string_view name, const Words& words,
                                            UndecidedWhy& undecided) const {
  const NameSurroundings around(words.All);
  for (const InstitutionNameForms& target : targetNames_) {
    if (namesTarget(words, around, target, undecided)) return true;
    for (const InstitutionNameForms* flagship : target.Flagships) {
      if (namesTarget(words, around, *flagship, undecided, target.Known)) return true;
    }
  }
  return similarSpelling(name, words.All);
}

// The similarity only confirms a spelling of the same words in the same
// order: the same words in another order, or without "of" or "A&M", name
// another institution ("University of Miami", "Miami University").
bool crAffiliationMatcher::similarSpelling(std::string_view name, const NameWords& words) const {
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (std::ranges::find(targetNames_[i].Forms, words) == targetNames_[i].Forms.end()) continue;
    if (tokenSimilarity(normalizeInstitutionLabel(name), targets_[i]) >= kSimilarName) return true;
  }
  return false;
}

std::string normalizeRORValue(std::string_view ror) {
  std::string s = toLowerUnicode(trimSpace(ror));
  for (std::string_view prefix : {"https://ror.org/", "http://ror.org/", "ror.org/"}) {
    if (s.starts_with(prefix)) s.erase(0, prefix.size());
  }
  while (!s.empty() && s.back() == '/') s.pop_back();
  return trimSpace(s);
}

std::vector<std::string> crossrefTargetNames(const scholarlyInstitutionContext& context) {
  std::vector<std::string> targets;
  auto add = [&](std::string_view name) {
    std::string label = normalizeInstitutionLabel(name);
    if (!label.empty() && std::ranges::find(targets, label) == targets.end()) {
      targets.push_back(std::move(label));
    }
  };
  add(context.Name);
  add(context.OpenAlex.DisplayName);
  for (const auto& alternative : context.OpenAlex.DisplayNameAlternatives) add(alternative);
  return targets;
}

bool crossrefAffiliationMatchesContext(const crAffiliation& affiliation,
                                       const scholarlyInstitutionContext& context) {
  return crAffiliationMatcher(context).matches(affiliation);
}

}  // namespace orvanta
