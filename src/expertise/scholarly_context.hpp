#pragma once

// A person's institution for scholarly identity, and how OpenAlex
// institutions are compared with it.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.hpp"
#include "expertise/openalex_records.hpp"

namespace orvanta {

// Lives in memory only, one per person (or per institution during a run).
struct scholarlyInstitutionContext {
  std::string OrvantaInstitutionID{};
  std::string Name{};
  std::string RootURL{};
  std::string CollegeName{};
  std::string DepartmentName{};
  bool Manual = false;
  oaInstitution OpenAlex{};  // empty id until the institution is resolved
  // The names of the hierarchy's other institutions: an affiliation naming
  // one of them (a campus named after this institution) is not this one.
  std::vector<std::string> OtherInstitutionNames{};
};

// The person's institution, college and department from the hierarchy. A
// person of the home college whose institution record is missing gets the
// home university.
scholarlyInstitutionContext facultyScholarlyContext(const State& state, const Faculty& person);

// Whether the context is the home university's main campus: its id is the
// home institution's, or its name has the home institution's label.
bool isQRUMainContext(const scholarlyInstitutionContext& context);

// The non-blank institution, college and department names joined with " · ".
std::string scholarlyContextLabel(const scholarlyInstitutionContext& context);

// Name tokens of an institution: the label's words longer than one byte,
// without "the", "of", "and", "at", "in", "for", "a", "an".
std::set<std::string> institutionTokens(std::string_view name);
// The Jaccard similarity of the two names' tokens; 0 when either has none.
double tokenSimilarity(std::string_view a, std::string_view b);

// The URL's host, lower case, without port and one leading "www."; empty
// for an address that does not parse or has no scheme.
std::string normalizedHost(std::string_view url);
// Equal hosts, or one host a subdomain of the other.
bool sameHostFamily(std::string_view a, std::string_view b);

// How well an OpenAlex institution fits the context; may be negative.
int institutionCandidateScore(const scholarlyInstitutionContext& context, const oaInstitution& x);

// The home university's family: named with the university's or its
// agricultural centre's name, and with none of the sister campuses'.
bool isQRUFamilyInstitution(const oaInstitution& x);
// Whether a last known institution, or else an affiliation, is of the family.
bool authorAtQRUFamily(const oaAuthor& author);

// x is the target or lies under it (by OpenAlex id), or has its ROR.
bool institutionMatchesOpenAlexTarget(const oaInstitution& x, const oaInstitution& target);
// x is the context's resolved institution, bears its name, or its site.
bool institutionMatchesScholarlyContext(const oaInstitution& x,
                                        const scholarlyInstitutionContext& context);
// A last known institution or an affiliation of the author matches the context.
bool authorAtScholarlyInstitution(const oaAuthor& author,
                                  const scholarlyInstitutionContext& context);

}  // namespace orvanta
