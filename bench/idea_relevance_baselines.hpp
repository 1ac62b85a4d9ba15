/*
 * Scores every opportunity in a State against a query in two independent ways. The Baselines
 * constructor tokenises each opportunity once and keeps word counts, lengths and document
 * frequencies; both scoring methods only read these afterwards. Queries pass through the same
 * tokeniser, so their words match the stored keys. Results come back in opportunity order,
 * unsorted, with zero scores included.
 */
#pragma once

// Rankings of the relevance benchmark that do not use the program's text
// model: a plain TF-IDF cosine and BM25 over each opportunity's title and
// synopsis, with their own tokeniser and stop words.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/state.hpp"

namespace orvanta::relevance {

// Splits on ASCII punctuation and spaces, lowercases, then drops stop words and one-byte words:
// "Don't plan" gives "don" and "plan".
inline std::vector<std::string> plainWords(std::string_view text) {
  static const std::set<std::string, std::less<>> stop = {
      "a",     "about", "above", "after", "again",   "all",   "also",   "am",    "an",   "and",
      "any",   "are",   "as",    "at",    "be",      "been",  "being",  "both",  "but",  "by",
      "can",   "could", "do",    "does",  "each",    "for",   "from",   "had",   "has",  "have",
      "he",    "her",   "here",  "his",   "how",     "i",     "if",     "in",    "into", "is",
      "it",    "its",   "may",   "more",  "most",    "no",    "not",    "of",    "on",   "one",
      "only",  "or",    "other", "our",   "out",     "over",  "own",    "same",  "she",  "should",
      "so",    "some",  "such",  "than",  "that",    "the",   "their",  "them",  "then", "there",
      "these", "they",  "this",  "those", "through", "to",    "too",    "under", "up",   "very",
      "was",   "we",    "were",  "what",  "when",    "where", "which",  "while", "who",  "whom",
      "why",   "will",  "with",  "would", "you",     "your",  "within", "well",  "via",  "upon"};
  std::vector<std::string> out;
  std::string word;
  auto flush = [&] {
    if (word.size() >= 2 && !stop.contains(word)) out.push_back(word);
    word.clear();
  };
  for (unsigned char c : text) {
    // Bytes from 0x80 up count as letters, so a multi-byte UTF-8 character is not cut apart. The
    // unsigned type keeps them valid arguments for isalnum and tolower.
    if (std::isalnum(c) || c >= 0x80) {
      word.push_back(static_cast<char>(std::tolower(c)));
    } else {
      flush();
    }
  }
  // Text ending in a letter has no separator after it, so the last word needs this flush.
  flush();
  return out;
}

using Counts = std::unordered_map<std::string, double>;

inline Counts countsOf(const std::vector<std::string>& words) {
  Counts c;
  for (const auto& w : words) c[w] += 1;
  return c;
}

struct Baselines {
  // IDs, Docs and Lengths share one index per opportunity and must grow together.
  std::vector<std::string> IDs;
  std::vector<Counts> Docs;
  std::vector<double> Lengths;
  Counts DF;
  double AvgLength = 0;

  explicit Baselines(const State& s) {
    for (const Opportunity& o : s.Opportunities) {
      IDs.push_back(o.ID);
      // The space stops the title's last word from fusing with the synopsis's first.
      const std::vector<std::string> words = plainWords(o.Title + " " + o.Synopsis);
      Docs.push_back(countsOf(words));
      Lengths.push_back(static_cast<double>(words.size()));
      AvgLength += Lengths.back();
      // Docs.back() holds each word once, so DF counts documents, not occurrences.
      for (const auto& [w, n] : Docs.back()) DF[w] += 1;
    }
    AvgLength /= static_cast<double>(std::max<std::size_t>(1, Docs.size()));
  }

  double n() const { return static_cast<double>(Docs.size()); }
  double df(const std::string& w) const {
    auto it = DF.find(w);
    return it == DF.end() ? 0 : it->second;
  }

  // Sublinear tf, smooth idf, unit length.
  Counts tfidf(const Counts& c) const {
    Counts v;
    double norm = 0;
    for (const auto& [w, k] : c) {
      // Counts start at 1, so the logarithm is never negative. A word found in every document
      // still weighs 1 per occurrence factor; an unseen one has df 0 and stays finite.
      const double x = (1 + std::log(k)) * (std::log((1 + n()) / (1 + df(w))) + 1);
      v[w] = x;
      norm += x * x;
    }
    // The floor avoids dividing by zero.
    for (auto& [w, x] : v) x /= std::sqrt(std::max(norm, 1e-12));
    return v;
  }

  std::vector<std::pair<std::string, double>> tfidfScores(std::string_view query) const {
    const Counts q = tfidf(countsOf(plainWords(query)));
    std::vector<std::pair<std::string, double>> out;
    for (std::size_t i = 0; i < Docs.size(); ++i) {
      const Counts d = tfidf(Docs[i]);
      // Both vectors have unit length, so the dot product is the cosine; no shared words gives 0.
      double dot = 0;
      for (const auto& [w, x] : q)
        if (auto it = d.find(w); it != d.end()) dot += x * it->second;
      out.emplace_back(IDs[i], dot);
    }
    return out;
  }

  // k1 1.2, b 0.75; each query word once.
  std::vector<std::pair<std::string, double>> bm25Scores(std::string_view query) const {
    const Counts q = countsOf(plainWords(query));
    std::vector<std::pair<std::string, double>> out;
    for (std::size_t i = 0; i < Docs.size(); ++i) {
      double sum = 0;
      for (const auto& [w, k] : q) {
        auto it = Docs[i].find(w);
        // Skipping here also protects the division below: a document containing the word has
        // nonzero length, so AvgLength is positive.
        if (it == Docs[i].end()) continue;
        // The added 1 keeps idf positive even for a word in all documents: 3 of 3 gives ln(1 +
        // 0.5/3.5), about 0.13.
        const double idf = std::log(1 + (n() - df(w) + 0.5) / (df(w) + 0.5));
        const double tf = it->second;
        // At average length, tf 1 gives a factor of 1 and tf 2 gives 4.4/3.2 = 1.375, so repeats
        // add less and less.
        sum += idf * tf * 2.2 / (tf + 1.2 * (0.25 + 0.75 * Lengths[i] / AvgLength));
      }
      out.emplace_back(IDs[i], sum);
    }
    return out;
  }
};

}  // namespace orvanta::relevance
