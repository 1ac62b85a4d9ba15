#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// Comparison form of an institution's name: lower case, "&" as " and ",
// . , _ ’ ' ( ) and every Unicode dash or hyphen as blanks, a first word
// "the" dropped, single blanks.
// "The Example University" and "example-university" give the same label.
std::string normalizeInstitutionLabel(std::string_view name);
// The words of that label.
std::vector<std::string> institutionLabelWords(std::string_view name);

}  // namespace orvanta
