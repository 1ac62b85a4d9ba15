#pragma once

// The text model of matching: the program's one tokeniser, the research-domain
// lookup, sparse TF-IDF vectors, their cosine and the cosine-to-score curve.
// Every function is pure and safe to call from many threads at once; the
// tables they read are built once and never change.

#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvanta {

// A term (a byte string) mapped to a weight; holds term counts as well as
// weighted vectors.
using TermMap = std::unordered_map<std::string, double>;

struct ResearchDomain {
  std::string_view name;
  std::span<const std::string_view> keywords;  // lower case
};

// The scoring tokens of a text: the kept unigrams in text order, then one
// "first_second" bigram per neighbouring pair of unequal kept unigrams.
std::vector<std::string> tokenSequence(std::string_view text);
// The kept unigrams of tokenSequence alone, in text order.
std::vector<std::string> scoringUnigrams(std::string_view text);

// How often each token of tokenSequence occurs in the text.
TermMap tokenize(std::string_view text);

// Whether the tokeniser drops this (trimmed, unstemmed, lower-case) token.
bool isStopWord(std::string_view token);

// The 13 research domains and their keywords.
std::span<const ResearchDomain> domainLexicon();

// The names of the domains with a keyword occurring anywhere in the lower-cased
// text (plain substring), in ascending byte order.
std::vector<std::string> domainHits(std::string_view text);

// One TF-IDF weight before scaling: (1 + ln count) × idf, 1.15 more for a
// bigram.
inline double tfWeight(std::string_view term, double count, double idf) {
  double w = (1 + std::log(count)) * idf;
  if (term.find('_') != std::string_view::npos) w *= 1.15;
  return w;
}

// The tfWeight of every term with the idf that idfOf(term) gives, scaled to
// unit length unless all are zero. The weights are summed in the order of
// `counts` and the result is filled in that order, so the same counts give the
// same map with the same iteration order.
template <class IdfOf>
TermMap vectorizeTFBy(const TermMap& counts, IdfOf idfOf) {
  TermMap weights;
  weights.reserve(counts.size());
  double sumSquares = 0;
  for (const auto& [term, count] : counts) {
    const double w = tfWeight(term, count, idfOf(term));
    weights.emplace(term, w);
    sumSquares += w * w;
  }
  if (sumSquares > 0) {
    const double norm = std::sqrt(sumSquares);
    for (auto& [term, w] : weights) w /= norm;
  }
  return weights;
}

// vectorizeTFBy with the idf from `idf`, 1.25 for a term missing from it.
TermMap vectorizeTF(const TermMap& counts, const TermMap& idf);

// vectorizeTF of tokenize of the text.
TermMap vectorize(std::string_view text, const TermMap& idf);

// The dot product of two vectors clamped to 0..1; 0 when either is empty.
double cosine(const TermMap& a, const TermMap& b);

// A cosine mapped to 0..100: round(100 × (1 − e^(−3.4 x))), 0 for x ≤ 0.
int similarityScore(double x);

}  // namespace orvanta
