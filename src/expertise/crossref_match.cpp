#include "expertise/crossref_match.hpp"

#include <algorithm>
#include <span>

#include "core/text.hpp"
#include "expertise/author_names.hpp"
#include "expertise/institution_label.hpp"
#include "expertise/publications.hpp"

namespace orvanta {
namespace {

constexpr double kSimilarName = 0.92;
constexpr int kNameFloor = 30;
constexpr int kAffiliationBonus = 28;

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

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

using Words = std::vector<std::string>;

bool startsWith(std::span<const std::string> words, const Words& prefix) {
  return words.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), words.begin());
}

// An affiliation's label words, all parts in a row, with the index where
// each part with words begins (and one past the end).
struct AffiliationWords {
  Words words;
  std::vector<std::size_t> partStarts;
};

AffiliationWords affiliationWords(std::string_view name) {
  AffiliationWords out;
  for (std::string_view part : affiliationParts(name)) {
    Words words = institutionLabelWords(part);
    if (words.empty()) continue;
    out.partStarts.push_back(out.words.size());
    std::move(words.begin(), words.end(), std::back_inserter(out.words));
  }
  out.partStarts.push_back(out.words.size());
  return out;
}

// Where a name may lie in the affiliation: anywhere in a name without
// separators; else a whole part, or a part and the next one ("University of
// Wisconsin, Milwaukee" names the Milwaukee campus).
bool isNamePlace(const AffiliationWords& a, std::size_t begin, std::size_t end) {
  const auto& starts = a.partStarts;
  if (starts.size() <= 2) return true;
  auto at = std::find(starts.begin(), starts.end(), begin);
  if (at == starts.end() || at + 1 == starts.end()) return false;
  return end == *(at + 1) || (at + 2 != starts.end() && end == *(at + 2));
}

// Whether the affiliation names the target where a name may lie, and not a
// longer institution name that begins with it.
bool containsName(const AffiliationWords& a, const Words& target,
                  const std::vector<Words>& longerNames) {
  const std::span<const std::string> words(a.words);
  for (std::size_t begin = 0; !target.empty() && begin + target.size() <= words.size(); ++begin) {
    std::span<const std::string> from = words.subspan(begin);
    if (!isNamePlace(a, begin, begin + target.size()) || !startsWith(from, target)) continue;
    bool other = std::any_of(longerNames.begin(), longerNames.end(),
                             [&](const Words& name) { return startsWith(from, name); });
    if (!other) return true;
  }
  return false;
}

}  // namespace

crAffiliationMatcher::crAffiliationMatcher(const scholarlyInstitutionContext& context)
    : ror_(normalizeRORValue(context.OpenAlex.ROR)), targets_(crossrefTargetNames(context)) {
  for (const std::string& target : targets_) targetWords_.push_back(institutionLabelWords(target));
  for (const std::string& other : context.OtherInstitutionNames) {
    Words words = institutionLabelWords(other);
    bool longerName = std::any_of(targetWords_.begin(), targetWords_.end(), [&](const Words& t) {
      return words.size() > t.size() && startsWith(words, t);
    });
    if (longerName) longerOthers_.push_back(std::move(words));
  }
}

bool crAffiliationMatcher::matches(const crAffiliation& affiliation) const {
  if (!ror_.empty() && matchesROR(affiliation, ror_)) return true;
  if (targets_.empty()) return false;
  const AffiliationWords words = affiliationWords(affiliation.Name);
  for (const Words& target : targetWords_) {
    if (containsName(words, target, longerOthers_)) return true;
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
    if (!label.empty() && !contains(targets, label)) targets.push_back(std::move(label));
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

namespace {

crPreparedAuthor prepareAuthor(const crAuthor& author) {
  return {normalizeORCIDValue(author.ORCID),
          nameParts(trimSpace(author.Given + " " + author.Family))};
}

}  // namespace

std::vector<crPreparedWork> prepareCrossrefWorks(const std::vector<crWork>& works) {
  std::vector<crPreparedWork> prepared;
  prepared.reserve(works.size());
  for (const crWork& work : works) {
    crPreparedWork& p = prepared.emplace_back();
    p.DOI = normalizeDOIValue(work.DOI);
    p.Authors.reserve(work.Author.size());
    for (const crAuthor& author : work.Author) p.Authors.push_back(prepareAuthor(author));
  }
  return prepared;
}

crPersonMatcher::crPersonMatcher(const Faculty& person, const scholarlyInstitutionContext& context)
    : affiliations_(context), orcid_(normalizeORCIDValue(person.Expertise.ORCID)) {
  for (const auto& variant : facultyNameVariants(person.Name)) {
    variants_.push_back(nameParts(variant));
  }
}

crAuthorMatch crPersonMatcher::match(const crAuthor& author,
                                     const crPreparedAuthor& prepared) const {
  if (!orcid_.empty() && orcid_ == prepared.ORCID) return {100, true};
  int best = 0;
  for (const auto& variant : variants_) {
    best = std::max(best, authorNameScoreOfParts(variant, prepared.NameParts));
  }
  if (best < kNameFloor) return {best, false};
  bool atInstitution =
      std::any_of(author.Affiliation.begin(), author.Affiliation.end(),
                  [&](const crAffiliation& a) { return affiliations_.matches(a); });
  if (!atInstitution) return {best, false};
  return {std::min(best + kAffiliationBonus, 100), true};
}

crAuthorMatch crAuthorMatchesAtInstitution(const Faculty& person, const crAuthor& author,
                                           const scholarlyInstitutionContext& context) {
  return crPersonMatcher(person, context).match(author, prepareAuthor(author));
}

}  // namespace orvanta
