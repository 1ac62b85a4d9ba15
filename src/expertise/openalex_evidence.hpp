#pragma once

// The OpenAlex provider for one person: resolving the person's institution,
// finding the author and building the profile from the author's works.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "expertise/expertise_records.hpp"
#include "expertise/scholarly_context.hpp"

namespace orvanta {

class Fetcher;

// The context with its OpenAlex institution filled in, or an error when the
// name is missing, no candidate scored above 67, or every query failed (the
// caller keeps its unresolved context then).
Result<scholarlyInstitutionContext> resolveOpenAlexInstitution(
    Fetcher& fetcher, const scholarlyInstitutionContext& context);

// The author-search URLs of a person's name: institution-filtered ones first
// (one per name variant, only for a resolved institution), then unfiltered.
std::vector<std::string> openAlexAuthorSearchURLsForInstitution(
    std::string_view name, const scholarlyInstitutionContext& context);

struct AuthorSearchResult {
  oaAuthor author;
  int score = 0;
  std::vector<std::string> reasons;
  bool found = false;
  // Set when nothing was found and some lookup failed: then the search was
  // incomplete, which is no "no match".
  std::optional<Error> error;
};
// By ORCID first, then through the search URLs, until a candidate is accepted.
AuthorSearchResult searchAuthorForFacultyAtInstitution(Fetcher& fetcher, const Faculty& person,
                                                       const scholarlyInstitutionContext& context);

// The person's fresh OpenAlex profile, or errOpenAlexKeyRequired, a no-match
// error (ErrorKind::AuthorNoMatch) or the failure that stopped the search.
Result<ExpertiseProfile> openAlexEvidenceForFacultyAtInstitution(
    Fetcher& fetcher, const Faculty& person, scholarlyInstitutionContext context);

}  // namespace orvanta
