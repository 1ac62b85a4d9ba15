#pragma once

// Checks and small list helpers of the roster edit routes.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.hpp"

namespace orvanta {

// None for a blank value or an absolute http(s) URL; else the reason
// ("must be an absolute http(s) URL", "must use http or https").
std::optional<std::string> validateOptionalHTTPURL(std::string_view value);

// None for a blank value or exactly one plain mail address (dot-atom local
// part "@" dot-atom domain, UTF-8 allowed); else "must be a valid email
// address". Display names, comments and quoted local parts fail.
std::optional<std::string> validateOptionalEmail(std::string_view value);

// Whether an institution other than exceptID has the name (trimmed, any case).
bool hierarchyNameExistsInstitution(const std::vector<Institution>& institutions,
                                    std::string_view name, std::string_view exceptID);
// Whether the records (institutions, colleges, departments, people) hold
// one with exactly the id.
template <class Record>
bool holdsID(const std::vector<Record>& records, std::string_view id) {
  return std::ranges::any_of(records, [&](const Record& r) { return r.ID == id; });
}

// The refusal of a request naming a person the roster does not hold
// (missingRecordProblem): `<field>: no person "f4" (Di New) on the roster;
// reload the page`, with the name the user saw when one was sent.
std::string missingPersonProblem(std::string_view field, std::string_view id,
                                 std::string_view name = {});

// Whether two hierarchy names are the same: trimmed, without regard to case.
bool sameHierarchyName(std::string_view a, std::string_view b);

}  // namespace orvanta
