#include "matching/term_ids.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

namespace orvanta {

namespace {

constexpr double kMissingIdf = 1.25;
constexpr double kBigramBoost = 1.15;

// The key of a bigram: the dictionary positions of its two words.
std::uint64_t pairKey(TermID first, TermID second) {
  return (std::uint64_t{termIndex(first)} << 32) | termIndex(second);
}

// Open addressing with linear probing from 64-bit keys to ids: the long tail
// of word pairs costs one probe of a flat array, no text and no node.
class PairTable {
 public:
  std::optional<TermID> find(std::uint64_t key) const {
    if (keys_.empty()) return std::nullopt;
    for (std::size_t i = slot(key);; i = (i + 1) & (keys_.size() - 1)) {
      if (keys_[i] == 0) return std::nullopt;
      if (keys_[i] == key + 1) return values_[i];
    }
  }

  // The key of a value, by a walk over the whole table: only a term's text
  // needs it, and no run asks for that.
  std::optional<std::uint64_t> keyOf(TermID value) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] != 0 && values_[i] == value) return keys_[i] - 1;
    }
    return std::nullopt;
  }

  // The key must be absent.
  void insert(std::uint64_t key, TermID value) {
    if (10 * (size_ + 1) > 7 * keys_.size()) grow();
    std::size_t i = slot(key);
    while (keys_[i] != 0) i = (i + 1) & (keys_.size() - 1);
    keys_[i] = key + 1;
    values_[i] = value;
    ++size_;
  }

 private:
  std::size_t slot(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  void grow() {
    std::vector<std::uint64_t> keys = std::move(keys_);
    std::vector<TermID> values = std::move(values_);
    const std::size_t capacity = keys.empty() ? 1024 : 2 * keys.size();
    keys_.assign(capacity, 0);
    values_.assign(capacity, 0);
    shift_ = 64 - static_cast<int>(std::countr_zero(capacity));
    size_ = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != 0) insert(keys[i] - 1, values[i]);
    }
  }

  std::vector<std::uint64_t> keys_;  // key + 1; 0 marks an empty slot
  std::vector<TermID> values_;
  std::size_t size_ = 0;
  int shift_ = 64;
};

// Append-only. Words and word pairs share one run of positions, so arrays
// indexed by position (IDF, dense vectors) serve both. A population's texts
// hold millions of distinct pairs, so a pair costs its slot in the pair table
// and nothing else.
class TermDictionary {
 public:
  void internWords(const std::vector<std::string>& words, std::vector<TermID>& ids) {
    internAll(
        words, ids,
        [&](const std::string& w) -> std::optional<TermID> {
          auto it = wordIds_.find(w);
          return it == wordIds_.end() ? std::nullopt : std::optional(it->second);
        },
        [&](const std::string& w) {
          TermID id = static_cast<TermID>(size_++);
          wordIdsInOrder_.push_back(id);
          words_.push_back(w);
          wordIds_.emplace(words_.back(), id);
          return id;
        });
  }

  void internPairs(const std::vector<std::uint64_t>& pairs, std::vector<TermID>& ids) {
    internAll(
        pairs, ids, [&](std::uint64_t key) { return pairIds_.find(key); },
        [&](std::uint64_t key) {
          TermID id = static_cast<TermID>(size_++) | kBigramTermBit;
          pairIds_.insert(key, id);
          return id;
        });
  }

  std::string text(TermID id) const {
    std::shared_lock lock(mu_);
    if (!isBigramTerm(id)) return wordText(id);
    const std::optional<std::uint64_t> key = pairIds_.keyOf(id);
    if (!key) return {};
    return wordText(static_cast<TermID>(*key >> 32)) + "_" +
           wordText(static_cast<TermID>(*key & 0xffffffffu));
  }

  std::size_t size() const {
    std::shared_lock lock(mu_);
    return size_;
  }

 private:
  // Looks every key up under the read lock; only keys seen for the first time
  // take the write lock, where they are looked up again before being added.
  template <class Key, class Find, class Add>
  void internAll(const std::vector<Key>& keys, std::vector<TermID>& ids, Find find, Add add) {
    ids.assign(keys.size(), 0);
    std::vector<std::size_t> missing;
    {
      std::shared_lock lock(mu_);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (auto id = find(keys[i])) {
          ids[i] = *id;
        } else {
          missing.push_back(i);
        }
      }
    }
    if (missing.empty()) return;
    std::unique_lock lock(mu_);
    for (std::size_t i : missing) {
      auto id = find(keys[i]);
      ids[i] = id ? *id : add(keys[i]);
    }
  }

  // Under the lock.
  std::string wordText(TermID id) const {
    auto it = std::lower_bound(wordIdsInOrder_.begin(), wordIdsInOrder_.end(), id);
    if (it == wordIdsInOrder_.end() || *it != id) return {};
    return words_[static_cast<std::size_t>(it - wordIdsInOrder_.begin())];
  }

  mutable std::shared_mutex mu_;
  std::size_t size_ = 0;                // positions handed out
  std::deque<std::string> words_;       // never moves what it holds
  std::vector<TermID> wordIdsInOrder_;  // the id of each of words_, ascending
  std::unordered_map<std::string_view, TermID> wordIds_;
  PairTable pairIds_;
};

TermDictionary& dictionary() {
  static TermDictionary d;
  return d;
}

TermID internWord(std::string_view word) {
  std::vector<TermID> ids;
  dictionary().internWords({std::string(word)}, ids);
  return ids.front();
}

// The counts are sized to the distinct ids before they are filled: a
// population's counts stay in memory as long as its context, and a vector
// grown by doubling holds up to twice its entries.
TermCounts countIds(std::vector<TermID>& ids) {
  std::sort(ids.begin(), ids.end());
  std::size_t distinct = ids.empty() ? 0 : 1;
  for (std::size_t i = 1; i < ids.size(); ++i) distinct += ids[i] != ids[i - 1];
  TermCounts counts;
  counts.reserve(distinct);
  for (TermID id : ids) {
    if (counts.empty() || counts.back().id != id) {
      counts.push_back({id, 1});
    } else {
      ++counts.back().count;
    }
  }
  return counts;
}

}  // namespace

TermID internTerm(std::string_view term) {
  const std::size_t cut = term.find('_');
  if (cut == std::string_view::npos) return internWord(term);
  std::vector<TermID> ids;
  dictionary().internPairs(
      {pairKey(internWord(term.substr(0, cut)), internWord(term.substr(cut + 1)))}, ids);
  return ids.front();
}

std::string termText(TermID id) { return dictionary().text(id); }

std::size_t internedTermCount() { return dictionary().size(); }

WordIDs wordIDs(std::string_view text) {
  // Each thread keeps the words it has met: a vocabulary is small, and its
  // own table (short words stored in the nodes) is cheaper than the shared one.
  thread_local std::unordered_map<std::string, TermID> known;
  std::vector<std::string> words = scoringUnigrams(text);
  WordIDs ids(words.size());
  std::vector<std::string> unknown;
  std::vector<std::size_t> unknownAt;
  for (std::size_t i = 0; i < words.size(); ++i) {
    auto it = known.find(words[i]);
    if (it != known.end()) {
      ids[i] = it->second;
    } else {
      unknownAt.push_back(i);
      unknown.push_back(std::move(words[i]));
    }
  }
  if (unknown.empty()) return ids;
  WordIDs found;
  dictionary().internWords(unknown, found);
  for (std::size_t k = 0; k < unknown.size(); ++k) {
    ids[unknownAt[k]] = found[k];
    known.emplace(std::move(unknown[k]), found[k]);
  }
  return ids;
}

TermCounts countWordSequence(WordIDs ids) {
  // The bigrams of tokenSequence: neighbouring words that differ.
  std::vector<std::uint64_t> pairs;
  pairs.reserve(ids.size());
  for (std::size_t i = 1; i < ids.size(); ++i) {
    if (ids[i - 1] != ids[i]) pairs.push_back(pairKey(ids[i - 1], ids[i]));
  }
  std::vector<TermID> pairIds;
  dictionary().internPairs(pairs, pairIds);
  ids.insert(ids.end(), pairIds.begin(), pairIds.end());
  return countIds(ids);
}

TermCounts tokenizeIDs(std::string_view text) { return countWordSequence(wordIDs(text)); }

namespace {

double idfWeight(std::size_t documents, std::uint32_t df) {
  const double n = static_cast<double>(std::max<std::size_t>(documents, 1));
  return df > 0 ? std::log((n + 1) / (df + 1)) + 1 : 0;
}

}  // namespace

double IdfTable::weightOf(TermID id) const {
  const std::size_t i = termIndex(id);
  if (i >= df.size()) return kMissingIdf;
  const std::uint32_t count = df[i];
  const double w = count < byCount.size() ? byCount[count] : idfWeight(documents, count);
  return w > 0 ? w : kMissingIdf;
}

namespace {

// One past the largest term index of the documents; 0 for none.
std::size_t termIndexBound(const std::vector<const TermCounts*>& documents) {
  std::size_t bound = 0;
  for (const TermCounts* doc : documents) {
    for (const TermCount& t : *doc) bound = std::max(bound, termIndex(t.id) + 1);
  }
  return bound;
}

void countDocuments(IdfTable& idf, const std::vector<const TermCounts*>& documents, int sign,
                    std::vector<std::size_t>* touched) {
  idf.df.grow(termIndexBound(documents));
  for (const TermCounts* doc : documents) {
    for (const TermCount& t : *doc) {
      const std::size_t i = termIndex(t.id);
      idf.df.writable(i) += static_cast<std::uint32_t>(sign);
      if (touched != nullptr) touched->push_back(i);
    }
  }
  if (sign > 0) {
    idf.documents += documents.size();
  } else {
    idf.documents -= documents.size();
  }
}

}  // namespace

namespace {

void weighEveryCount(IdfTable& idf) {
  idf.byCount.resize(idf.documents + 1);
  for (std::size_t c = 0; c < idf.byCount.size(); ++c)
    idf.byCount[c] = idfWeight(idf.documents, static_cast<std::uint32_t>(c));
}

}  // namespace

IdfTable documentIdf(const std::vector<const TermCounts*>& documents) {
  IdfTable idf;
  idf.df.grow(internedTermCount());
  countDocuments(idf, documents, 1, nullptr);
  weighEveryCount(idf);
  return idf;
}

IdfTable updatedIdf(const IdfTable& before, const std::vector<const TermCounts*>& removed,
                    const std::vector<const TermCounts*>& added,
                    std::vector<std::size_t>& touched) {
  IdfTable idf = before;
  touched.clear();
  countDocuments(idf, removed, -1, &touched);
  countDocuments(idf, added, 1, &touched);
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  // A term taken out and put back as often keeps its count.
  std::erase_if(touched, [&](std::size_t i) {
    return idf.df[i] == (i < before.df.size() ? before.df[i] : 0);
  });
  weighEveryCount(idf);
  return idf;
}

namespace {

// 1 + ln count, looked up for the small counts nearly every term has.
double countWeight(std::uint32_t count) {
  static const auto table = [] {
    std::array<double, 64> t{};
    for (std::size_t c = 1; c < t.size(); ++c) t[c] = 1 + std::log(static_cast<double>(c));
    return t;
  }();
  return count < table.size() ? table[count] : 1 + std::log(static_cast<double>(count));
}

// The weight of a count before the vector is scaled to unit length.
double unscaledWeight(const TermCount& t, const IdfTable& idf) {
  double w = countWeight(t.count) * idf.weightOf(t.id);
  if (isBigramTerm(t.id)) w *= kBigramBoost;
  return w;
}

}  // namespace

TermVector vectorizeIDs(const TermCounts& counts, const IdfTable& idf) {
  return vectorOf(weighCounts(counts, idf), idf);
}

WeightedCounts weighCounts(const TermCounts& counts, const IdfTable& idf) {
  double sumSquares = 0;
  for (const TermCount& t : counts) {
    const double w = unscaledWeight(t, idf);
    sumSquares += w * w;
  }
  return {.Counts = &counts, .Norm = sumSquares > 0 ? std::sqrt(sumSquares) : 0};
}

double WeightedCounts::weightOf(const TermCount& t, const IdfTable& idf) const {
  const double w = unscaledWeight(t, idf);
  return Norm > 0 ? w / Norm : w;
}

TermVector vectorOf(const WeightedCounts& v, const IdfTable& idf) {
  TermVector out;
  out.reserve(v.size());
  for (const TermCount& t : *v.Counts) out.push_back({t.id, v.weightOf(t, idf)});
  return out;
}

double cosineIDs(const TermVector& a, const TermVector& b) {
  if (a.empty() || b.empty()) return 0;
  double dot = 0;
  auto i = a.begin(), j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (i->id < j->id) {
      ++i;
    } else if (j->id < i->id) {
      ++j;
    } else {
      dot += i->weight * j->weight;
      ++i, ++j;
    }
  }
  return std::clamp(dot, 0.0, 1.0);
}

void IndexedTermVector::load(const TermVector& v) {
  clear();
  std::size_t capacity = 16;
  while (capacity < 2 * v.size()) capacity *= 2;
  slots_.assign(capacity, Slot{});
  for (const TermWeight& t : v) {
    const std::size_t index = termIndex(t.id);
    std::size_t s = slotOf(index);
    while (slots_[s].Index != kEmptySlot && slots_[s].Index != index) s = (s + 1) & (capacity - 1);
    slots_[s] = {static_cast<std::uint32_t>(index), t.weight};
    const std::size_t bit = index & (kFilterBits - 1);
    filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  loaded_ = v.size();
}

void IndexedTermVector::clear() {
  slots_.clear();
  std::ranges::fill(filter_, 0);
  loaded_ = 0;
}

std::size_t IndexedTermVector::slotOf(std::size_t index) const {
  // Fibonacci hashing spreads neighbouring indexes over the table.
  return static_cast<std::size_t>((index * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

const double* IndexedTermVector::find(std::size_t index) const {
  for (std::size_t s = slotOf(index);; s = (s + 1) & (slots_.size() - 1)) {
    if (slots_[s].Index == index) return &slots_[s].Weight;
    if (slots_[s].Index == kEmptySlot) return nullptr;
  }
}

double IndexedTermVector::cosine(const TermVector& v) const {
  if (loaded_ == 0 || v.empty()) return 0;
  double dot = 0;
  for (const TermWeight& t : v) {
    const std::size_t i = termIndex(t.id);
    if (!mayHold(i)) continue;
    if (const double* w = find(i)) dot += t.weight * *w;
  }
  return std::clamp(dot, 0.0, 1.0);
}

double IndexedTermVector::cosine(const WeightedCounts& v, const IdfTable& idf) const {
  if (loaded_ == 0 || v.size() == 0) return 0;
  double dot = 0;
  for (const TermCount& t : *v.Counts) {
    const std::size_t i = termIndex(t.id);
    if (!mayHold(i)) continue;
    if (const double* w = find(i)) dot += v.weightOf(t, idf) * *w;
  }
  return std::clamp(dot, 0.0, 1.0);
}

}  // namespace orvanta
