#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// The most distinct words a search keeps: a pasted page of text searches by
// its first words instead of holding up every search with thousands.
inline constexpr std::size_t kMaxSearchTerms = 32;

// The distinct blank-separated words of a search query, lower-cased, in the
// order they first appear, at most kMaxSearchTerms of them (later ones are
// ignored); none for a blank query.
std::vector<std::string> searchTerms(std::string_view query);

// Whether every term occurs in the (already lower-cased) text, in any order;
// no terms match every text.
bool containsEveryTerm(std::string_view loweredText, const std::vector<std::string>& terms);

}  // namespace orvanta
