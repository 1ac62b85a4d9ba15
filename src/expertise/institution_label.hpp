#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// Comparison form of an institution's name: lower case, "&" as " and ",
// . , _ ’ ' ( ), every Unicode comma, dash or hyphen as blanks, a first word
// "the" dropped, single blanks.
// "The Example University" and "example-university" give the same label.
std::string normalizeInstitutionLabel(std::string_view name);
// The words of that label.
std::vector<std::string> institutionLabelWords(std::string_view name);

// A word of a label as names compare: without accents and without the
// letters that stand for an apostrophe ("Hawaiʻi", "Mānoa" are "Hawaii",
// "Manoa"). Words of plain ASCII come back as they are.
void foldNameWord(std::string& word);

// Whether the character separates the parts of an affiliation or address:
// , ; | and their Unicode forms (the fullwidth and ideographic commas...).
// The commas among them are also blanks of a label.
bool isNamePartSeparator(char32_t cp);

}  // namespace orvanta
