#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// The blank-separated words of a search query, lower-cased; none for a blank
// query.
std::vector<std::string> searchTerms(std::string_view query);

// Whether every term occurs in the (already lower-cased) text, in any order;
// no terms match every text.
bool containsEveryTerm(std::string_view loweredText, const std::vector<std::string>& terms);

}  // namespace orvanta
