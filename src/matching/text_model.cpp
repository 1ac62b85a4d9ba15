#include "matching/text_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/text.hpp"
#include "matching/token_scanner.hpp"

namespace orvanta {

namespace {


constexpr std::string_view kTrimmed = "-/.#";
constexpr size_t kMinTokenBytes = 3;
constexpr double kMissingIdf = 1.25;
constexpr double kScoreSteepness = 3.4;

std::string_view trimToken(std::string_view match) {
  auto first = match.find_first_not_of(kTrimmed);
  if (first == std::string_view::npos) return {};
  auto last = match.find_last_not_of(kTrimmed);
  return match.substr(first, last - first + 1);
}

// Light stemming, one rule at most, the first that applies.
std::string stem(std::string_view token) {
  const size_t n = token.size();
  if (n > 5 && token.ends_with("ies")) return std::string(token.substr(0, n - 3)) + "y";
  if (n > 6 && token.ends_with("ing")) return std::string(token.substr(0, n - 3));
  if (n > 5 && token.ends_with("ed")) return std::string(token.substr(0, n - 2));
  return std::string(token);
}

// Room is made for the bigrams too, so appending them moves no string.
std::vector<std::string> keptUnigrams(std::string_view lowered) {
  const auto matches = matching_detail::scanTokenMatches(lowered);
  std::vector<std::string> kept;
  kept.reserve(2 * matches.size());
  for (std::string_view match : matches) {
    std::string_view token = trimToken(match);
    if (token.size() < kMinTokenBytes || isStopWord(token)) continue;
    kept.push_back(stem(token));
  }
  return kept;
}

void appendBigrams(std::vector<std::string>& tokens) {
  const size_t unigrams = tokens.size();
  tokens.reserve(2 * unigrams);  // keeps the references below valid
  for (size_t i = 1; i < unigrams; ++i) {
    const std::string& a = tokens[i - 1];
    const std::string& b = tokens[i];
    if (a == b) continue;
    std::string bigram;
    bigram.reserve(a.size() + 1 + b.size());
    bigram.append(a).append(1, '_').append(b);
    tokens.push_back(std::move(bigram));
  }
}

struct KeywordEntry {
  std::string_view keyword;
  size_t domain;  // index into domainLexicon()
};

// Every keyword filed under its first byte, so one pass over the text tries at
// each position only the keywords that can start there.
using KeywordIndex = std::array<std::vector<KeywordEntry>, 256>;

const KeywordIndex& keywordIndex() {
  static const KeywordIndex index = [] {
    KeywordIndex byFirstByte;
    const auto domains = domainLexicon();
    for (size_t d = 0; d < domains.size(); ++d) {
      for (std::string_view keyword : domains[d].keywords) {
        byFirstByte[static_cast<unsigned char>(keyword.front())].push_back({keyword, d});
      }
    }
    return byFirstByte;
  }();
  return index;
}

std::vector<bool> hitDomains(std::string_view lowered) {
  const KeywordIndex& index = keywordIndex();
  std::vector<bool> hit(domainLexicon().size(), false);
  for (size_t i = 0; i < lowered.size(); ++i) {
    for (const KeywordEntry& entry : index[static_cast<unsigned char>(lowered[i])]) {
      if (!hit[entry.domain] && lowered.substr(i).starts_with(entry.keyword))
        hit[entry.domain] = true;
    }
  }
  return hit;
}

}  // namespace

std::vector<std::string> tokenSequence(std::string_view text) {
  std::vector<std::string> tokens = scoringUnigrams(text);
  appendBigrams(tokens);
  return tokens;
}

std::vector<std::string> scoringUnigrams(std::string_view text) {
  if (text.empty()) return {};
  return keptUnigrams(toLowerUnicode(text));
}

TermMap tokenize(std::string_view text) {
  std::vector<std::string> tokens = tokenSequence(text);
  TermMap counts;
  counts.reserve(tokens.size());
  for (std::string& token : tokens) counts[std::move(token)] += 1;
  return counts;
}

std::vector<std::string> domainHits(std::string_view text) {
  const std::vector<bool> hit = hitDomains(toLowerUnicode(text));
  const auto domains = domainLexicon();
  std::vector<std::string> hits;
  // The lexicon is kept in name order, so the hits need no sort.
  for (size_t d = 0; d < domains.size(); ++d) {
    if (hit[d]) hits.emplace_back(domains[d].name);
  }
  return hits;
}

TermMap vectorizeTF(const TermMap& counts, const TermMap& idf) {
  return vectorizeTFBy(counts, [&idf](const std::string& term) {
    auto entry = idf.find(term);
    return entry == idf.end() ? kMissingIdf : entry->second;
  });
}

TermMap vectorize(std::string_view text, const TermMap& idf) {
  return vectorizeTF(tokenize(text), idf);
}

double cosine(const TermMap& a, const TermMap& b) {
  if (a.empty() || b.empty()) return 0;
  const TermMap& small = b.size() < a.size() ? b : a;
  const TermMap& large = b.size() < a.size() ? a : b;
  double dot = 0;
  for (const auto& [term, w] : small) {
    auto other = large.find(term);
    if (other != large.end()) dot += w * other->second;
  }
  return std::clamp(dot, 0.0, 1.0);
}

int similarityScore(double x) {
  // NaN fails every comparison; it must never reach the integer conversion.
  if (!(x > 0)) return 0;
  double score = std::round(100 * (1 - std::exp(-kScoreSteepness * x)));
  return static_cast<int>(std::clamp(score, 0.0, 100.0));
}

}  // namespace orvanta
