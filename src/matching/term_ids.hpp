#pragma once

// Terms as integer ids, so that a cosine is a dot product over sorted ids
// instead of string hashing. A process-wide dictionary gives each term an id
// once and never forgets it; counts and vectors are arrays sorted by id and
// reproduce the string-keyed forms of text_model.hpp up to summation order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "matching/text_model.hpp"

namespace orvanta {

// The dictionary position of a term, with the top bit set for a bigram
// ("first_second"), which vectors weigh more.
using TermID = std::uint32_t;
inline constexpr TermID kBigramTermBit = TermID{1} << 31;

inline std::size_t termIndex(TermID id) { return id & ~kBigramTermBit; }
inline bool isBigramTerm(TermID id) { return (id & kBigramTermBit) != 0; }

struct TermCount {
  TermID id;
  std::uint32_t count;
};
// Term counts in ascending id order, each id once.
using TermCounts = std::vector<TermCount>;

struct TermWeight {
  TermID id;
  double weight;
};
// A weighted vector in ascending id order, each id once.
using TermVector = std::vector<TermWeight>;

// The id of a term ("word" or "first_second"), given on first sight. Safe
// from any number of threads.
TermID internTerm(std::string_view term);
// The text of an id handed out earlier.
std::string termText(TermID id);
// How many terms have ids; every term index is below it.
std::size_t internedTermCount();

// tokenize of the text, under ids.
TermCounts tokenizeIDs(std::string_view text);

// The kept words of a text (scoringUnigrams) as ids, in text order. The words
// of texts joined by blanks are the words of each text in turn, so a joined
// text can be counted from the words of its pieces.
using WordIDs = std::vector<TermID>;
WordIDs wordIDs(std::string_view text);
// The counts of a word sequence with the bigrams of its neighbours:
// countWordSequence(wordIDs(t)) is tokenizeIDs(t).
TermCounts countWordSequence(WordIDs words);

// IDF weights by term index; 0 marks a term without a weight.
struct IdfTable {
  std::vector<double> byIndex;
  std::vector<std::uint32_t> df;  // by term index: the documents holding it
  std::size_t documents = 0;
  double weightOf(TermID id) const;  // 1.25 for a term without a weight
};

// The IDF of a set of documents: ln((N + 1) / (df + 1)) + 1 per term, with N
// the number of documents and at least 1.
IdfTable documentIdf(const std::vector<const TermCounts*>& documents);

// The IDF of the documents of `before` without `removed` (which it holds) and
// with `added`, as documentIdf of that set gives it. `touched` receives the
// indexes of the terms whose document count changed: while the number of
// documents stays, only their weights differ from `before`.
IdfTable updatedIdf(const IdfTable& before, const std::vector<const TermCounts*>& removed,
                    const std::vector<const TermCounts*>& added, std::vector<std::size_t>& touched);

// vectorizeTF over ids: (1 + ln count) × idf, 1.15 more for a bigram, scaled
// to unit length unless all weights are zero.
TermVector vectorizeIDs(const TermCounts& counts, const IdfTable& idf);

// cosine over ids: the dot product clamped to 0..1, 0 when either is empty.
double cosineIDs(const TermVector& a, const TermVector& b);

// One vector loaded into a small open-addressing table, so that many cosines
// against it cost one probe per term of the other vector. The table holds
// only the loaded terms, at most half full, so it stays in the processor's
// nearest caches (an array over the whole dictionary would not). One per thread.
class LoadedTermVector {
 public:
  void load(const TermVector& v);
  void clear();
  // cosineIDs of the loaded vector and v, summed in the same order.
  double cosine(const TermVector& v) const;

 private:
  std::size_t slotOf(TermID id) const;

  std::vector<TermID> keys_;  // kFree when free
  std::vector<double> weights_;
  std::size_t loaded_ = 0;
  int shift_ = 32;
};

}  // namespace orvanta
