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
// (split at , ; |): at the start of a part, running on into the next part
// ("University of Wisconsin, Milwaukee" for the Milwaukee campus), or
// anywhere in a name without separators (there by its own words only, not
// by the alias list's other names). What follows the name decides: its own
// campus, a unit (but no system, branch, extension, or health or medical
// unit other than a school), or a parent institution's name pass; so does an
// address, in the next part or in a name without separators. A campus
// ("Baltimore County", "... Campus", "... System") does not, nor a place in
// the name's own part of a separated affiliation, nor, for an institution of
// the alias list, a place that is none of its cities ("University of
// Wisconsin, Milwaukee"); a longer name of another roster institution
// beginning there does not either. Failing all that, the whole name's token
// similarity with a target of at least 0.92 matches.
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

  std::string ror_;
  std::vector<std::string> targets_;
  std::vector<InstitutionNameForms> targetNames_;
  // Other roster institutions' names that begin with a target's name.
  std::vector<NameWords> longerOthers_;
};

bool crossrefAffiliationMatchesContext(const crAffiliation& affiliation,
                                       const scholarlyInstitutionContext& context);

}  // namespace orvanta
