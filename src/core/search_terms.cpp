#include "core/search_terms.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace orvanta {

std::vector<std::string> searchTerms(std::string_view query) { return splitWords(toLowerUnicode(query)); }

bool containsEveryTerm(std::string_view loweredText, const std::vector<std::string>& terms) {
  return std::ranges::all_of(terms, [loweredText](const std::string& term) {
    return loweredText.find(term) != std::string_view::npos;
  });
}

}  // namespace orvanta
