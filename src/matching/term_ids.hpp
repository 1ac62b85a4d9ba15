#pragma once

// Terms as integer ids, so that a cosine is a dot product over sorted ids
// instead of string hashing. A process-wide dictionary gives each term an id
// once and never forgets it; counts and vectors are arrays sorted by id and
// reproduce the string-keyed forms of text_model.hpp up to summation order.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// Numbers by term index in fixed pages that copies share: copying a table
// copies page pointers, and writing into a page that another table still
// holds copies that page alone. A table updated for a small change of the
// documents then costs the pages it changed, not the whole dictionary.
template <class T>
class PagedNumbers {
 public:
  std::size_t size() const { return size_; }
  T operator[](std::size_t i) const { return (*pages_[i / kPageSize])[i % kPageSize]; }
  // The entry for writing, its page made this table's own first.
  T& writable(std::size_t i) {
    std::shared_ptr<Page>& page = pages_[i / kPageSize];
    if (page.use_count() > 1) page = std::make_shared<Page>(*page);
    return (*page)[i % kPageSize];
  }
  // Grows to n entries; the new ones are 0.
  void grow(std::size_t n) {
    while (pages_.size() * kPageSize < n) pages_.push_back(std::make_shared<Page>());
    size_ = std::max(size_, n);
  }

 private:
  static constexpr std::size_t kPageSize = std::size_t{1} << 15;
  using Page = std::array<T, kPageSize>;
  std::vector<std::shared_ptr<Page>> pages_;
  std::size_t size_ = 0;
};

// IDF weights by term index. A weight depends on the term's document count
// alone, so the table keeps one weight per count instead of one per term of
// the dictionary; 0 marks a count without a weight.
struct IdfTable {
  PagedNumbers<std::uint32_t> df;  // by term index: the documents holding it
  std::size_t documents = 0;
  std::vector<double> byCount;       // by document count, 0 to documents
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

// Counts read as the vector vectorizeIDs makes of them, without storing it: a
// population's publications hold millions of terms, and each weight comes
// again from its count, the IDF and the vector's length, to the same double.
// Read it with the IDF its length was taken with, or with one that weighs
// every term of the counts alike.
struct WeightedCounts {
  const TermCounts* Counts = nullptr;
  double Norm = 0;  // the length the weights are divided by; 0 leaves them

  std::size_t size() const { return Counts->size(); }
  // The weight of one of the counts, as vectorizeIDs gives it.
  double weightOf(const TermCount& t, const IdfTable& idf) const;
};
WeightedCounts weighCounts(const TermCounts& counts, const IdfTable& idf);
// The stored vector: vectorizeIDs of the counts.
TermVector vectorOf(const WeightedCounts& v, const IdfTable& idf);

// cosine over ids: the dot product clamped to 0..1, 0 when either is empty.
double cosineIDs(const TermVector& a, const TermVector& b);

// One vector laid out for many cosines against it: a small open-addressing
// table of its term indexes, and a bit filter of them that stays in the
// first-level cache and spares the table lookup for most terms the vector
// lacks. The products are summed in the order cosineIDs sums them, so the two
// agree exactly.
class IndexedTermVector {
 public:
  void load(const TermVector& v);
  void clear();
  // cosineIDs of the loaded vector and v.
  double cosine(const TermVector& v) const;
  // The same of the vector the counts stand for.
  double cosine(const WeightedCounts& v, const IdfTable& idf) const;

 private:
  static constexpr std::size_t kFilterBits = std::size_t{1} << 16;
  static constexpr std::uint32_t kEmptySlot = ~std::uint32_t{0};
  struct Slot {
    std::uint32_t Index = kEmptySlot;
    double Weight = 0;
  };

  bool mayHold(std::size_t index) const {
    std::size_t bit = index & (kFilterBits - 1);
    return (filter_[bit / 64] >> (bit % 64)) & 1u;
  }
  std::size_t slotOf(std::size_t index) const;
  // The weight of a term index, or null when the vector lacks it.
  const double* find(std::size_t index) const;

  std::vector<Slot> slots_;  // a power of two, at most half full
  std::size_t loaded_ = 0;
  std::vector<std::uint64_t> filter_ = std::vector<std::uint64_t>(kFilterBits / 64, 0);
};

}  // namespace orvanta
