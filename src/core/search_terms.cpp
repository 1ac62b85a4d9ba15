#include "core/search_terms.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace orvanta {

std::vector<std::string> searchTerms(std::string_view query) {
  std::vector<std::string> terms;
  std::string words = collapseSpace(toLowerUnicode(query));
  for (std::size_t at = 0; at < words.size();) {
    std::size_t blank = words.find(' ', at);
    if (blank == std::string::npos) blank = words.size();
    terms.push_back(words.substr(at, blank - at));
    at = blank + 1;
  }
  return terms;
}

bool containsEveryTerm(std::string_view loweredText, const std::vector<std::string>& terms) {
  return std::ranges::all_of(terms, [loweredText](const std::string& term) {
    return loweredText.find(term) != std::string_view::npos;
  });
}

}  // namespace orvanta
