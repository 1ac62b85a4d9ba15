/*
 * Scores how well a Crossref author entry fits one faculty member at one institution. Works are
 * prepared once into normalized DOIs, ORCIDs and name parts, so a matcher built per person can
 * scan many of them without parsing names again. An equal ORCID settles the match; otherwise the
 * best name score decides whether affiliations are read at all.
 */
#include "expertise/crossref_match.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "expertise/author_names.hpp"
#include "expertise/publications.hpp"

namespace orvanta {
namespace {

constexpr int kNameFloor = 30;
constexpr int kAffiliationBonus = 28;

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
    // Authors keep their order, so a prepared author pairs with its source by index.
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
  // Without the empty check, two missing ORCIDs would compare equal and score 100.
  if (!orcid_.empty() && orcid_ == prepared.ORCID) return {100, true, 0};
  int best = 0;
  for (const auto& variant : variants_) {
    best = std::max(best, authorNameScoreOfParts(variant, prepared.NameParts));
  }
  if (best < kNameFloor) return {best, false, 0};
  UndecidedWhy undecided = 0;
  for (const crAffiliation& a : author.Affiliation) {
    const crAffiliationMatcher::Reading reading = affiliations_.read(a);
    // The first naming affiliation ends the search and drops doubts gathered so far. A name score
    // of 45 becomes 73; 85 would reach 113 and is capped at 100.
    if (reading.Named) return {std::min(best + kAffiliationBonus, 100), true};
    // Reasons add up as bits: campus (1) and centre (4) give 5.
    undecided |= reading.Undecided;
  }
  return {best, false, undecided};
}

crAuthorMatch crAuthorMatchesAtInstitution(const Faculty& person, const crAuthor& author,
                                           const scholarlyInstitutionContext& context) {
  return crPersonMatcher(person, context).match(author, prepareAuthor(author));
}

}  // namespace orvanta
