/*
 * Splits a query into distinct lower-cased words and tests texts for them as plain substrings, so
 * "art" also matches "start".
 */
#include "core/search_terms.hpp"

#include <algorithm>
#include <utility>

#include "core/text.hpp"

namespace orvanta {

std::vector<std::string> searchTerms(std::string_view query) {
  std::vector<std::string> terms;
  for (std::string& word : splitWords(toLowerUnicode(query))) {
    if (terms.size() == kMaxSearchTerms) break;
    // Repeats take no place in the limit: "a b A" gives two terms.
    if (std::ranges::find(terms, word) == terms.end()) terms.push_back(std::move(word));
  }
  return terms;
}

bool containsEveryTerm(std::string_view loweredText, const std::vector<std::string>& terms) {
  return std::ranges::all_of(terms, [loweredText](const std::string& term) {
    return loweredText.find(term) != std::string_view::npos;
  });
}

}  // namespace orvanta
