/*
 * Turns text into the sparse vector that is compared with the index. discoveryTextVector splits
 * the text with discoveryTokens, hashes each token to a feature number, then weights and scales
 * the counts. No vocabulary is stored, so different tokens can share a feature and their counts
 * then merge.
 */
#include "ideamatch/discovery_tokens.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "core/text.hpp"

namespace orvanta {
namespace {

// Sorted, so that a lookup is a binary search; fixed at compile time.
constexpr auto kStopWords = [] {
  // The size must match the list: a larger one would add empty words, a smaller one would not
  // compile.
  std::array<std::string_view, 54> words = {
      "the",     "and",      "for",       "with",    "that",     "this",     "from",     "into",
      "will",    "are",      "was",       "were",    "has",      "have",     "had",      "its",
      "our",     "their",    "they",      "them",    "these",    "those",    "using",    "use",
      "used",    "can",      "may",       "also",    "such",     "than",     "through",  "between",
      "within",  "about",    "over",      "under",   "which",    "while",    "where",    "when",
      "what",    "who",      "why",       "how",     "project",  "projects", "research", "program",
      "funding", "proposal", "proposals", "support", "supports", "supported"};
  std::sort(words.begin(), words.end());
  return words;
}();

bool isDecimalDigit(char32_t cp) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(cp)) == UTF8PROC_CATEGORY_ND;
}

bool allDigits(std::string_view token) {
  for (std::size_t pos = 0; pos < token.size();) {
    const Utf8Step step = decodeUTF8(token, pos);
    if (!step.valid || !isDecimalDigit(step.cp)) return false;
    pos += step.length;
  }
  return true;
}

bool keepToken(std::string_view token) {
  // The length is in bytes, so "né" passes with three. "2024" is dropped but "covid-19" stays. The
  // length test also rules out the empty token, for which allDigits would return true.
  return token.size() >= 3 && !isDiscoveryStopWord(token) && !allDigits(token);
}

bool isTokenChar(const Utf8Step& step) {
  return step.valid && (step.cp == U'-' || isLetterOrDigit(step.cp));
}

}  // namespace

bool isDiscoveryStopWord(std::string_view token) {
  return std::binary_search(kStopWords.begin(), kStopWords.end(), token);
}

std::vector<std::string> discoveryTokens(std::string_view text) {
  const std::string lower = toLowerUnicode(text);
  std::vector<std::string> tokens;
  std::size_t start = 0;
  // Neighbouring separators give an empty token here, which keepToken drops.
  auto finish = [&](std::size_t end) {
    const std::string_view token(lower.data() + start, end - start);
    if (keepToken(token)) tokens.emplace_back(token);
  };
  for (std::size_t pos = 0; pos < lower.size();) {
    const Utf8Step step = decodeUTF8(lower, pos);
    if (!isTokenChar(step)) {
      finish(pos);
      start = pos + step.length;
    }
    pos += step.length;
  }
  // The last token has no separator after it to close it.
  finish(lower.size());
  return tokens;
}

// The dimension must not be zero; discoveryTextVector returns before calling with one. The
// unsigned cast keeps bytes above 127 from being sign-extended, which would change the hash.
std::uint32_t discoveryHashToken(std::string_view token, std::uint32_t dimension) {
  std::uint32_t hash = 2166136261u;
  for (const char c : token) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash % dimension;
}

discoveryVector discoveryTextVector(const discoveryQueryModel& model, std::string_view text) {
  const auto dimension = static_cast<std::uint32_t>(model.Dimension);
  if (dimension == 0) return {};
  // An ordered map, because the vector must come out in feature order.
  std::map<std::uint32_t, int> tf;
  for (const std::string& token : discoveryTokens(text)) ++tf[discoveryHashToken(token, dimension)];
  discoveryVector vec;
  vec.reserve(tf.size());
  double squares = 0;
  for (const auto& [feature, count] : tf) {
    // A feature beyond the model's table, or without a positive idf there, weighs as if its idf
    // were 1.
    const double idf =
        feature < model.Idf.size() && model.Idf[feature] > 0 ? model.Idf[feature] : 1;
    const double weight = idf * (1 + std::log(count));
    vec.emplace_back(feature, weight);
    squares += weight * weight;
  }
  const double length = std::sqrt(squares);
  // Weights 3 and 4 have length 5 and become 0.6 and 0.8. Text without kept tokens has length 0
  // and stays an empty vector.
  if (length > 0) {
    for (auto& entry : vec) entry.second /= length;
  }
  return vec;
}

}  // namespace orvanta
