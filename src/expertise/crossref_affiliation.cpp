#include "expertise/crossref_affiliation.hpp"

#include <algorithm>
#include <span>

#include "core/text.hpp"
#include "expertise/institution_label.hpp"

namespace orvanta {
namespace {

using WordSpan = std::span<const std::string>;
using AffiliationWords = crAffiliationMatcher::Words;

constexpr double kSimilarName = 0.92;
constexpr std::size_t kSpellingLength = 4;

bool isRORType(std::string_view idType) { return toLowerUnicode(trimSpace(idType)) == "ror"; }

bool matchesROR(const crAffiliation& affiliation, const std::string& ror) {
  return std::any_of(affiliation.ID.begin(), affiliation.ID.end(), [&](const crAffiliationID& id) {
    return isRORType(id.IDType) && normalizeRORValue(id.ID) == ror;
  });
}

// The parts of an affiliation's name between , ; | and their Unicode forms;
// the whole name when no part is left.
std::vector<std::string_view> affiliationParts(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < name.size();) {
    const Utf8Step step = decodeUTF8(name, pos);
    if (step.valid && isNamePartSeparator(step.cp)) {
      if (pos > start) parts.push_back(name.substr(start, pos - start));
      start = pos + step.length;
    }
    pos += step.length;
  }
  if (name.size() > start) parts.push_back(name.substr(start));
  if (parts.empty()) parts.push_back(name);
  return parts;
}

// Countries a namesake of a roster institution stands in, by their ISO code.
struct Country {
  std::string_view code;
  std::string_view name;  // as comparison words
};
constexpr Country kCountries[] = {
    {"ar", "argentina"},
    {"au", "australia"},
    {"at", "austria"},
    {"bd", "bangladesh"},
    {"be", "belgium"},
    {"br", "brazil"},
    {"ca", "canada"},
    {"cl", "chile"},
    {"cn", "china"},
    {"cn", "p r c"},
    {"co", "colombia"},
    {"cz", "czech republic"},
    {"dk", "denmark"},
    {"eg", "egypt"},
    {"fi", "finland"},
    {"fr", "france"},
    {"de", "germany"},
    {"gr", "greece"},
    {"hk", "hong kong"},
    {"hu", "hungary"},
    {"in", "india"},
    {"id", "indonesia"},
    {"ir", "iran"},
    {"ie", "ireland"},
    {"il", "israel"},
    {"it", "italy"},
    {"jp", "japan"},
    {"kr", "korea"},
    {"my", "malaysia"},
    {"mx", "mexico"},
    {"nl", "netherlands"},
    {"nz", "new zealand"},
    {"ng", "nigeria"},
    {"no", "norway"},
    {"pk", "pakistan"},
    {"pe", "peru"},
    {"ph", "philippines"},
    {"pl", "poland"},
    {"pt", "portugal"},
    {"qa", "qatar"},
    {"ro", "romania"},
    {"ru", "russia"},
    {"sa", "saudi arabia"},
    {"sg", "singapore"},
    {"za", "south africa"},
    {"es", "spain"},
    {"se", "sweden"},
    {"ch", "switzerland"},
    {"tw", "taiwan"},
    {"th", "thailand"},
    {"tr", "turkey"},
    {"ae", "united arab emirates"},
    {"gb", "united kingdom"},
    {"gb", "uk"},
    {"gb", "u k"},
    {"gb", "england"},
    {"gb", "scotland"},
    {"gb", "wales"},
    {"vn", "vietnam"},
    {"ua", "ukraine"},
    {"ke", "kenya"},
    {"lb", "lebanon"},
};

// Whether the words end with a country other than the institution's own.
bool endsWithForeignCountry(WordSpan words, std::string_view ownCode) {
  for (const Country& country : kCountries) {
    if (country.code == ownCode) continue;
    std::size_t count = static_cast<std::size_t>(std::ranges::count(country.name, ' ')) + 1;
    if (words.size() < count) continue;
    std::string tail;
    for (const std::string& w : words.last(count)) tail += (tail.empty() ? "" : " ") + w;
    if (tail == country.name) return true;
  }
  return false;
}

// How many parts after a name's own may hold its address.
constexpr std::size_t kAddressParts = 4;

AffiliationWords affiliationWords(std::string_view name) {
  std::vector<NameWords> parts;
  std::size_t count = 0;
  for (std::string_view part : affiliationParts(name)) {
    NameWords words = institutionNameWords(part);
    if (words.empty()) continue;
    count += words.size();
    parts.push_back(std::move(words));
  }
  AffiliationWords out;
  out.All.reserve(count);
  out.PartStarts.reserve(parts.size() + 1);
  for (NameWords& words : parts) {
    out.PartStarts.push_back(out.All.size());
    std::move(words.begin(), words.end(), std::back_inserter(out.All));
  }
  out.PartStarts.push_back(out.All.size());
  return out;
}

bool isWordOf(std::string_view word, std::initializer_list<std::string_view> list) {
  return std::ranges::find(list, word) != list.end();
}

// The part holding the word at index.
std::size_t partOf(const AffiliationWords& a, std::size_t index) {
  auto next = std::upper_bound(a.PartStarts.begin(), a.PartStarts.end(), index);
  return static_cast<std::size_t>(next - a.PartStarts.begin()) - 1;
}

WordSpan partWords(const AffiliationWords& a, std::size_t part) {
  return WordSpan(a.All).subspan(a.PartStarts[part], a.PartStarts[part + 1] - a.PartStarts[part]);
}

// A unit the award sources and publishers name apart from the institution:
// a system, branch or extension, or a health or medical centre, hospital or
// branch (a medical school, a school of public health are the institution's).
bool isSeparateUnit(WordSpan unit) {
  auto any = [&](std::initializer_list<std::string_view> list) {
    return std::ranges::any_of(unit, [&](const std::string& w) { return isWordOf(w, list); });
  };
  if (any({"system", "branch", "extension"})) return true;
  return any({"health", "medical", "hospital"}) &&
         !any({"school", "college", "faculty", "department", "dept"});
}

// Words of an address rather than of a place's name: a number, a state
// code, the country.
bool isAddressWord(std::string_view word) {
  return word.size() <= 2 || std::ranges::any_of(word, isAsciiDigit) ||
         isWordOf(word, {"usa", "america", "united"});
}

constexpr std::string_view kUSStates[] = {
    "alabama",        "alaska",        "arizona",
    "arkansas",       "california",    "colorado",
    "connecticut",    "delaware",      "florida",
    "georgia",        "hawaii",        "idaho",
    "illinois",       "indiana",       "iowa",
    "kansas",         "kentucky",      "louisiana",
    "maine",          "maryland",      "massachusetts",
    "michigan",       "minnesota",     "mississippi",
    "missouri",       "montana",       "nebraska",
    "nevada",         "new hampshire", "new jersey",
    "new mexico",     "new york",      "north carolina",
    "north dakota",   "ohio",          "oklahoma",
    "oregon",         "pennsylvania",  "rhode island",
    "south carolina", "south dakota",  "tennessee",
    "texas",          "utah",          "vermont",
    "virginia",       "washington",    "west virginia",
    "wisconsin",      "wyoming",       "district of columbia",
    "puerto rico",
};

// Whether the place is a state of the United States written out, alone or
// with its ZIP code ("Maryland 20742").
bool isUSStateAddress(WordSpan place) {
  std::string joined;
  for (std::size_t i = 0; i < place.size() && i < 3; ++i) {
    joined += (i ? " " : "") + place[i];
    const bool state = std::ranges::find(kUSStates, joined) != std::end(kUSStates);
    const bool zipOrEnd = i + 1 == place.size() || std::ranges::all_of(place[i + 1], isAsciiDigit);
    if (state && zipOrEnd) return true;
  }
  return false;
}

// Whether a place after the name may be the address: not a campus, for an
// institution with known cities no other city than its own, and no city of
// a namesake of the alias list.
bool isAddressAfterName(WordSpan place, const InstitutionNameForms& target) {
  if (hasCampusWord(place) || isNamesakeCity(target.Own, target.Known, place)) return false;
  bool knownCities = target.Known && !target.Known->Cities.empty();
  return !knownCities || isAddressWord(place.front()) || isUSStateAddress(place);
}

// A parent system's name after a college's: "Queens College, City
// University of New York", "University at Buffalo, The State University of
// New York". Any other institution's name there is another institution.
bool namesParentSystem(WordSpan words) {
  return words.size() > 3 && (words[0] == "state" || words[0] == "city") &&
         words[1] == "university" && words[2] == "of";
}

// Whether what follows the name leaves it naming the institution. A place
// may be the address where it stands in a part of its own, or where the
// affiliation runs on without separators; inside the name's own part of a
// separated affiliation it names a campus ("University of Minnesota Duluth,
// Duluth, MN").
bool acceptsContinuation(const ContinuationReading& reading, const InstitutionNameForms& target,
                         bool addressMayFollow) {
  switch (reading.Kind) {
    case NameContinuation::Unit:
      return !isSeparateUnit(reading.Rest);
    case NameContinuation::Place:
      return addressMayFollow && isAddressAfterName(reading.Rest, target);
    case NameContinuation::OtherInstitution:
      return namesParentSystem(reading.Rest);
    default:
      return true;
  }
}

// A unit that fills the rest of the name's part stands where the next part
// says: a unit of the institution in another of the list's cities is that
// city's campus ("University of Maryland School of Medicine, Baltimore").
bool unitInOwnCity(const AffiliationWords& a, std::size_t part,
                   const InstitutionNameForms& target) {
  if (part + 2 >= a.PartStarts.size()) return true;
  const ContinuationReading next = readNameContinuation(partWords(a, part + 1), target.Known);
  return next.Kind != NameContinuation::Place || isAddressAfterName(next.Rest, target);
}

// Whether one of the parts after the name's, up to the next institution's
// name, is a country other than the institution's.
bool addressAbroad(const AffiliationWords& a, std::size_t part, std::string_view ownCode) {
  const std::size_t last = std::min(part + 1 + kAddressParts, a.PartStarts.size() - 1);
  for (std::size_t next = part; next < last; ++next) {
    const WordSpan words = partWords(a, next);
    if (next > part &&
        readNameContinuation(words, nullptr).Kind == NameContinuation::OtherInstitution) {
      return false;
    }
    if (endsWithForeignCountry(words, ownCode)) return true;
  }
  return false;
}

// The name ends before index end: the rest of its part follows it, or when
// the part ends with it, the next part.
bool acceptsAfter(const AffiliationWords& a, std::size_t end, const InstitutionNameForms& target) {
  const std::size_t part = partOf(a, end - 1);
  WordSpan rest = WordSpan(a.All).subspan(end, a.PartStarts[part + 1] - end);
  const bool runsOn = a.PartStarts.size() <= 2;
  if (!rest.empty()) {
    const ContinuationReading reading = readNameContinuation(rest, target.Known);
    return acceptsContinuation(reading, target, runsOn) &&
           (reading.Kind != NameContinuation::Unit || unitInOwnCity(a, part, target));
  }
  if (part + 2 == a.PartStarts.size()) return true;
  return acceptsContinuation(readNameContinuation(partWords(a, part + 1), target.Known), target,
                             true);
}

}  // namespace

crAffiliationMatcher::crAffiliationMatcher(const scholarlyInstitutionContext& context)
    : ror_(normalizeRORValue(context.OpenAlex.ROR)),
      country_(toLowerUnicode(trimSpace(context.OpenAlex.CountryCode))),
      targets_(crossrefTargetNames(context)) {
  if (country_.empty()) country_ = "us";
  for (const std::string& target : targets_) targetNames_.push_back(institutionNameForms(target));
  for (const std::string& other : context.OtherInstitutionNames) {
    for (NameWords& form : institutionNameForms(other).Forms) {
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

bool crAffiliationMatcher::namesTarget(const Words& a, const InstitutionNameForms& target) const {
  const bool onePart = a.PartStarts.size() <= 2;
  // Whether the address after a part is abroad, for the last part asked.
  std::size_t addressOf = a.PartStarts.size();
  bool abroad = false;
  // In a separated affiliation the name begins a part: from part to part.
  auto next = [&](std::size_t begin) {
    return onePart ? begin + 1 : a.PartStarts[partOf(a, begin) + 1];
  };
  for (std::size_t begin = 0; begin < a.All.size(); begin = next(begin)) {
    const std::size_t part = partOf(a, begin);
    const bool partStart = a.PartStarts[part] == begin;
    // The name may run on into the next part, no further.
    const std::size_t limit = a.PartStarts[std::min(part + 2, a.PartStarts.size() - 1)];
    const WordSpan from = WordSpan(a.All).subspan(begin, limit - begin);
    std::size_t named = target.formAt(from, partStart);
    if (named == 0) named = target.schoolAt(from);
    if (named == 0 || longerOtherAt(from, named)) continue;
    if (part != addressOf) abroad = addressAbroad(a, addressOf = part, country_);
    if (abroad) continue;
    if (acceptsAfter(a, begin + named, target)) return true;
  }
  return false;
}

bool crAffiliationMatcher::matches(const crAffiliation& affiliation) const {
  if (!ror_.empty() && matchesROR(affiliation, ror_)) return true;
  if (targets_.empty()) return false;
  const Words words = affiliationWords(affiliation.Name);
  for (const InstitutionNameForms& target : targetNames_) {
    if (namesTarget(words, target)) return true;
  }
  return similarSpelling(affiliation.Name);
}

// The similarity only confirms a spelling of the same words in the same
// order: the same words in another order, or without "of" or "A&M", name
// another institution ("University of Miami", "Miami University").
bool crAffiliationMatcher::similarSpelling(std::string_view name) const {
  // A spelling of a target's words is not many times longer than the target.
  const bool longer = std::ranges::all_of(targets_, [&](const std::string& t) {
    return name.size() > kSpellingLength * (t.size() + 16);
  });
  if (longer) return false;
  const NameWords whole = institutionNameWords(name);
  const std::string label = normalizeInstitutionLabel(name);
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (std::ranges::find(targetNames_[i].Forms, whole) == targetNames_[i].Forms.end()) continue;
    if (tokenSimilarity(label, targets_[i]) >= kSimilarName) return true;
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
