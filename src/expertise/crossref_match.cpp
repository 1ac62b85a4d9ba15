#include "expertise/crossref_match.hpp"

#include <algorithm>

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

}  // namespace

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
  if (std::string ror = normalizeRORValue(context.OpenAlex.ROR); !ror.empty()) {
    if (matchesROR(affiliation, ror)) return true;
  }
  std::vector<std::string> targets = crossrefTargetNames(context);
  if (targets.empty()) return false;
  for (std::string_view part : affiliationParts(affiliation.Name)) {
    if (contains(targets, normalizeInstitutionLabel(part))) return true;
  }
  std::string whole = normalizeInstitutionLabel(affiliation.Name);
  return std::any_of(targets.begin(), targets.end(), [&](const std::string& target) {
    return tokenSimilarity(whole, target) >= kSimilarName;
  });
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
    : context_(context), orcid_(normalizeORCIDValue(person.Expertise.ORCID)) {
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
  bool atInstitution = std::any_of(
      author.Affiliation.begin(), author.Affiliation.end(),
      [&](const crAffiliation& a) { return crossrefAffiliationMatchesContext(a, context_); });
  if (!atInstitution) return {best, false};
  return {std::min(best + kAffiliationBonus, 100), true};
}

crAuthorMatch crAuthorMatchesAtInstitution(const Faculty& person, const crAuthor& author,
                                           const scholarlyInstitutionContext& context) {
  return crPersonMatcher(person, context).match(author, prepareAuthor(author));
}

}  // namespace orvanta
