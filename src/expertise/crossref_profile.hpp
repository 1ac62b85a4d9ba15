#pragma once

// The Crossref provider of a person's expertise: works attributed to the
// person at the institution, turned into a fresh profile.

#include <vector>

#include "core/error.hpp"
#include "expertise/crossref_match.hpp"
#include "expertise/crossref_records.hpp"
#include "expertise/expertise_records.hpp"
#include "expertise/scholarly_context.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

class Fetcher;

// The fresh Crossref profile of the works attributed to the person: by a DOI
// already on the person's profile, or by an author matching by ORCID or by
// name and affiliation. Nothing titled attributed gives an empty profile and
// the no-match error (authorNoMatchError).
Result<ExpertiseProfile> crossrefProfileFromWorksAtInstitution(
    const Faculty& person, const scholarlyInstitutionContext& context,
    const std::vector<crWork>& works);
// The same with the works' compared forms (prepareCrossrefWorks) at hand.
Result<ExpertiseProfile> crossrefProfileFromWorksAtInstitution(
    const Faculty& person, const scholarlyInstitutionContext& context,
    const std::vector<crWork>& works, const std::vector<crPreparedWork>& prepared);

// The provider's entry point for one person: the institution's corpus, and
// when that gives fewer than three publications (or fails) the targeted
// query, whose outcome decides, its no-match error included. A context
// without a name is refused before any request.
Result<ExpertiseProfile> crossrefEvidenceForFacultyAtInstitution(
    Fetcher& fetcher, const Faculty& person, const scholarlyInstitutionContext& context);

}  // namespace orvanta
