#pragma once

// Whether a Crossref author is the person at the person's institution: ROR
// and name comparison of affiliations, and the author score.

#include <string>
#include <string_view>
#include <vector>

#include "expertise/crossref_records.hpp"
#include "expertise/scholarly_context.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

// The comparison form of a ROR id: lower case, trimmed, without a leading
// https://ror.org/, http://ror.org/ or ror.org/ and without trailing "/".
std::string normalizeRORValue(std::string_view ror);

// The institution labels an affiliation may carry: the context's name, then
// the resolved OpenAlex institution's name and its alternatives; empty and
// repeated labels dropped.
std::vector<std::string> crossrefTargetNames(const scholarlyInstitutionContext& context);

// Whether affiliations name the context's institution: by ROR when the
// institution has one; else by a target's label words found in the
// affiliation's name (split at , ; |): as a whole part, as a part and the
// next one ("University of Wisconsin, Milwaukee"), or anywhere in a name
// without separators, but never where a longer name of another roster
// institution begins; else by the whole name's token similarity (at least
// 0.92) with a target.
class crAffiliationMatcher {
 public:
  explicit crAffiliationMatcher(const scholarlyInstitutionContext& context);
  bool matches(const crAffiliation& affiliation) const;

 private:
  std::string ror_;
  std::vector<std::string> targets_;
  std::vector<std::vector<std::string>> targetWords_;
  // Other institutions' names that begin with a target's words.
  std::vector<std::vector<std::string>> longerOthers_;
};

bool crossrefAffiliationMatchesContext(const crAffiliation& affiliation,
                                       const scholarlyInstitutionContext& context);

struct crAuthorMatch {
  int score = 0;        // 0..100
  bool strong = false;  // an ORCID match, or a matching affiliation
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
