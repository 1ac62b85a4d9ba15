#pragma once

// Telling whether two person records are the same person.

#include <string>
#include <string_view>

#include "roster/roster_records.hpp"

namespace orvanta {

// Person-name normalisation for identity keys.
std::string normPersonName(std::string_view name);

// departmentId "|" the normalised name; the trimmed lower-cased e-mail or
// else the id stands in for a name that normalises to empty.
std::string facultyIdentityKey(const Faculty& person);

}  // namespace orvanta
