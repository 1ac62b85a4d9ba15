#pragma once

// Whether a Crossref author is the person at the person's institution: the
// author score from the person's ORCID or name and the affiliations.

#include <string>
#include <vector>

#include "expertise/crossref_affiliation.hpp"
#include "expertise/crossref_records.hpp"
#include "expertise/scholarly_context.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

struct crAuthorMatch {
  int score = 0;        // 0..100
  bool strong = false;  // an ORCID match, or a matching affiliation
  // No affiliation matches, but the words of some cannot tell whether they
  // name the institution (crAffiliationMatcher::Reading).
  UndecidedWhy undecided = 0;
};

// What the author match compares of a Crossref author, worked out once per
// work so that scanning one corpus for many people normalises each name once.
struct crPreparedAuthor {
  std::string ORCID{};                   // normalizeORCIDValue
  std::vector<std::string> NameParts{};  // nameParts of given + " " + family
};

struct crPreparedWork {
  std::string DOI{};  // normalizeDOIValue
  std::vector<crPreparedAuthor> Authors{};
};

std::vector<crPreparedWork> prepareCrossrefWorks(const std::vector<crWork>& works);

// One person at one institution, compared with many authors.
class crPersonMatcher {
 public:
  crPersonMatcher(const Faculty& person, const scholarlyInstitutionContext& context);

  // author and prepared are the same author.
  crAuthorMatch match(const crAuthor& author, const crPreparedAuthor& prepared) const;

 private:
  crAffiliationMatcher affiliations_;
  std::string orcid_;
  std::vector<std::vector<std::string>> variants_;  // nameParts of each name form
};

// 100 and strong for the person's ORCID; else the best name score over the
// person's name forms, raised by 28 (at most 100) and strong when it is at
// least 30 and an affiliation of the author matches the context.
crAuthorMatch crAuthorMatchesAtInstitution(const Faculty& person, const crAuthor& author,
                                           const scholarlyInstitutionContext& context);

}  // namespace orvanta
