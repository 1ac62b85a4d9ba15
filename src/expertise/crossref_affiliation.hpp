#pragma once

// Whether a Crossref affiliation names a person's institution: by ROR, or by
// the institution's name among the affiliation's words, compared as the
// award sources' recipients are (institutionNameForms).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expertise/crossref_records.hpp"
#include "expertise/institution_names.hpp"
#include "expertise/scholarly_context.hpp"

namespace orvanta {

// The comparison form of a ROR id: lower case, trimmed, without a leading
// https://ror.org/, http://ror.org/ or ror.org/ and without trailing "/".
std::string normalizeRORValue(std::string_view ror);

// The institution labels an affiliation may carry: the context's name, then
// the resolved OpenAlex institution's name and its alternatives; empty and
// repeated labels dropped.
std::vector<std::string> crossrefTargetNames(const scholarlyInstitutionContext& context);

// Whether affiliations name the context's institution: by ROR when the
// institution has one; else by a target's name in the affiliation's name
// (split at , ; | and their Unicode forms): at the start of a part, running
// on into the next part ("University of Wisconsin, Milwaukee" for the
// Milwaukee campus), or anywhere in a name without separators (there by its
// own words only, not by the alias list's other names); a school named by
// the name without its "University" ("Harvard Medical School") too. What
// follows the name decides: its own campus, a unit (but no system, branch,
// extension, or health or medical unit other than a school, nor one whose
// next part is another city of a listed institution), or a parent system's
// name ("City University of New York") pass; so does an address, in the
// next part or in a name without separators. Another institution's name
// ("University College", "Purdue University") does not, nor a campus
// ("Baltimore County", "... Campus", "... System"), nor a place in the
// name's own part of a separated affiliation, nor, for an institution of the
// alias list, a place that is none of its cities ("University of Wisconsin,
// Milwaukee"), nor a city the list gives to a namesake, nor a country other
// than the institution's (the United States when OpenAlex gives none); a
// longer name of another roster institution beginning there does not
// either. Failing all that, a whole name with the same words in the same
// order as a target's name and a token similarity of at least 0.92 with it
// matches.
class crAffiliationMatcher {
 public:
  explicit crAffiliationMatcher(const scholarlyInstitutionContext& context);
  bool matches(const crAffiliation& affiliation) const;

  // An affiliation's comparison words, all parts in a row, with the index
  // where each part with words begins (and one past the end).
  struct Words {
    NameWords All;
    std::vector<std::size_t> PartStarts;
  };

 private:
  bool namesTarget(const Words& words, const InstitutionNameForms& target) const;
  bool longerOtherAt(std::span<const std::string> words, std::size_t named) const;
  bool similarSpelling(std::string_view name) const;

  std::string ror_;
  std::string country_;  // ISO code, lower case
  std::vector<std::string> targets_;
  std::vector<InstitutionNameForms> targetNames_;
  // Other roster institutions' names that begin with a target's name.
  std::vector<NameWords> longerOthers_;
};

bool crossrefAffiliationMatchesContext(const crAffiliation& affiliation,
                                       const scholarlyInstitutionContext& context);

}  // namespace orvanta
