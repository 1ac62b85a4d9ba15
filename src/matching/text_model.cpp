#include "matching/text_model.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/rounding.hpp"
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

namespace {

// The score on the curve itself.
int curveScore(double x) {
  // NaN fails every comparison; it must never reach the integer conversion.
  if (!(x > 0)) return 0;
  double score = roundHalfAway(100 * (1 - std::exp(-kScoreSteepness * x)));
  return static_cast<int>(std::clamp(score, 0.0, 100.0));
}

// The curve's scores over (0, 1), where cosines lie, without an exp per call
// (a scored pair asks for five, an item for one per award): the range cut
// into cells narrower than the gap between two steps of the score, each cell
// with the score below and from the one x where it steps up. The steps are
// found on the curve itself; within a hair of a step, where the last bit of
// exp could tip the rounding, the curve is asked.
class ScoreSteps {
 public:
  ScoreSteps() {
    for (std::size_t c = 0; c < kCells; ++c) cells_[c] = cellAt(c);
    // A step next to a cell's edge is guarded in the neighbour too: the
    // neighbour asks the curve over its whole width. Read from the steps as
    // found, so that marking a neighbour never hides the neighbour's own.
    const std::array<Cell, kCells> found = cells_;
    for (std::size_t c = 0; c < kCells; ++c) {
      const double step = found[c].Step;
      if (!std::isfinite(step)) continue;
      if (!(step - lowEdge(c) < kHair || lowEdge(c + 1) - step < kHair)) continue;
      if (c > 0) cells_[c - 1].Step = kAskCurve;
      if (c + 1 < kCells) cells_[c + 1].Step = kAskCurve;
    }
  }

  int score(double x) const {
    if (!(x > 0 && x < 1)) return curveScore(x);
    const Cell& cell = cells_[static_cast<std::size_t>(x * kCells)];  // exact: a power of two
    if (x < cell.Step - kHair) return cell.Below;
    if (x >= cell.Step + kHair) return cell.From;
    return curveScore(x);  // next to a step, or a cell that asks the curve
  }

 private:
  // 1/1024 is narrower than the smallest gap between two steps on (0, 1)
  // (about 0.003, where the curve is steepest).
  static constexpr std::size_t kCells = 1024;
  static constexpr double kHair = 1e-12;  // thousands of times the last bit of x
  static constexpr double kNoStep = std::numeric_limits<double>::infinity();
  static constexpr double kAskCurve = std::numeric_limits<double>::quiet_NaN();

  struct Cell {
    double Step = kNoStep;  // the first x scoring From; NaN asks the curve
    std::uint8_t Below = 0;
    std::uint8_t From = 0;
  };

  static double lowEdge(std::size_t c) { return static_cast<double>(c) / kCells; }

  static Cell cellAt(std::size_t c) {
    const double first = c == 0 ? std::numeric_limits<double>::denorm_min() : lowEdge(c);
    const double last = std::nextafter(lowEdge(c + 1), 0.0);
    const int below = curveScore(first), from = curveScore(last);
    Cell cell{.Below = static_cast<std::uint8_t>(below), .From = static_cast<std::uint8_t>(from)};
    if (from == below) return cell;
    if (from != below + 1) return {.Step = kAskCurve};
    // The first x scoring `from`: positive doubles order as their bits.
    auto lo = std::bit_cast<std::uint64_t>(first), hi = std::bit_cast<std::uint64_t>(last);
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      if (curveScore(std::bit_cast<double>(mid)) >= from) hi = mid;
      else lo = mid + 1;
    }
    cell.Step = std::bit_cast<double>(lo);
    return cell;
  }

  std::array<Cell, kCells> cells_{};
};

}  // namespace

int similarityScore(double x) {
  static const ScoreSteps steps;
  return steps.score(x);
}

}  // namespace orvanta
