#pragma once

// Scoring OpenAlex author candidates against a person and the person's
// institution. Scores are integers computed in integer arithmetic.

#include <string>
#include <vector>

#include "expertise/openalex_records.hpp"
#include "expertise/scholarly_context.hpp"

namespace orvanta {

// The best authorNameScore of any of the person's name variants against the
// candidate's display name or an alternative; 0 without names.
int openAlexCandidateNameScore(const Faculty& person, const oaAuthor& author);
// Some name variant and some candidate name have two words or more and the
// same last word.
bool openAlexCandidateSurnameMatch(const Faculty& person, const oaAuthor& author);

// 2 per hint term (department, college, declared research) met in the
// author's first 20 topics, at most 16.
int authorResearchCompatibility(const oaAuthor& author, const Faculty& person,
                                const scholarlyInstitutionContext& context);

struct InstitutionAnchor {
  int points = 0;  // 22 for a profile page, 20 for a mail domain, else 0
  std::string reason;
};
// Whether the roster itself ties the person to the institution's web site.
InstitutionAnchor facultyInstitutionAnchor(const Faculty& person,
                                           const scholarlyInstitutionContext& context);

struct AuthorIdentityScore {
  int score = 0;  // 0..100
  std::vector<std::string> reasons;
};
AuthorIdentityScore scoreAuthorIdentityForInstitution(const Faculty& person, const oaAuthor& author,
                                                      const scholarlyInstitutionContext& context);

struct AuthorPoolChoice {
  oaAuthor author;  // empty id when no candidate passed the surname gate
  int score = -1;
  std::vector<std::string> reasons;
  bool accepted = false;
};
// The best candidate of a result page, accepted at 78 or more when it has no
// runner-up, leads it by 7 or more, or scores 94 or more.
AuthorPoolChoice bestAuthorFromPoolForInstitution(const Faculty& person,
                                                  const std::vector<oaAuthor>& pool,
                                                  const scholarlyInstitutionContext& context);

}  // namespace orvanta
