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

bool isRORType(std::string_view idType) { return toLowerUnicode(trimSpace(idType)) == "ror"; }

bool matchesROR(const crAffiliation& affiliation, const std::string& ror) {
  return std::any_of(affiliation.ID.begin(), affiliation.ID.end(), [&](const crAffiliationID& id) {
    return isRORType(id.IDType) && normalizeRORValue(id.ID) == ror;
  });
}

// The parts of an affiliation's name between , ; and |; the whole name when
// no part is left.
std::vector<std::string_view> affiliationParts(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = std::min(name.find_first_of(",;|", start), name.size());
    if (end > start) parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) parts.push_back(name);
  return parts;
}

AffiliationWords affiliationWords(std::string_view name) {
  AffiliationWords out;
  for (std::string_view part : affiliationParts(name)) {
    NameWords words = institutionNameWords(part);
    if (words.empty()) continue;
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

// Whether a place after the name may be the address: not a campus, and for
// an institution with known cities, no other city than its own.
bool isAddressAfterName(WordSpan place, const KnownInstitution* known) {
  if (hasCampusWord(place)) return false;
  bool knownCities = known && !known->Cities.empty();
  return !knownCities || isAddressWord(place.front());
}

// Whether what follows the name leaves it naming the institution. A place
// may be the address where it stands in a part of its own, or where the
// affiliation runs on without separators; inside the name's own part of a
// separated affiliation it names a campus ("University of Minnesota Duluth,
// Duluth, MN").
bool acceptsContinuation(const ContinuationReading& reading, const KnownInstitution* known,
                         bool addressMayFollow) {
  switch (reading.Kind) {
    case NameContinuation::Unit:
      return !isSeparateUnit(reading.Rest);
    case NameContinuation::Place:
      return addressMayFollow && isAddressAfterName(reading.Rest, known);
    default:
      return true;
  }
}

// The name ends before index end: the rest of its part follows it, or when
// the part ends with it, the next part.
bool acceptsAfter(const AffiliationWords& a, std::size_t end, const KnownInstitution* known) {
  const std::size_t part = partOf(a, end - 1);
  WordSpan rest = WordSpan(a.All).subspan(end, a.PartStarts[part + 1] - end);
  const bool runsOn = a.PartStarts.size() <= 2;
  if (!rest.empty()) return acceptsContinuation(readNameContinuation(rest, known), known, runsOn);
  if (part + 2 == a.PartStarts.size()) return true;
  return acceptsContinuation(readNameContinuation(partWords(a, part + 1), known), known, true);
}

}  // namespace

crAffiliationMatcher::crAffiliationMatcher(const scholarlyInstitutionContext& context)
    : ror_(normalizeRORValue(context.OpenAlex.ROR)), targets_(crossrefTargetNames(context)) {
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
  for (std::size_t begin = 0; begin < a.All.size(); ++begin) {
    const std::size_t part = partOf(a, begin);
    const bool partStart = a.PartStarts[part] == begin;
    if (!onePart && !partStart) continue;
    // The name may run on into the next part, no further.
    const std::size_t limit = a.PartStarts[std::min(part + 2, a.PartStarts.size() - 1)];
    const WordSpan from = WordSpan(a.All).subspan(begin, limit - begin);
    const std::size_t named = target.formAt(from, partStart);
    if (named == 0 || longerOtherAt(from, named)) continue;
    if (acceptsAfter(a, begin + named, target.Known)) return true;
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
  std::string whole = normalizeInstitutionLabel(affiliation.Name);
  return std::any_of(targets_.begin(), targets_.end(), [&](const std::string& target) {
    return tokenSimilarity(whole, target) >= kSimilarName;
  });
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
