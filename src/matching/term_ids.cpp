#include "matching/term_ids.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace orvanta {

namespace {

constexpr double kMissingIdf = 1.25;
constexpr double kBigramBoost = 1.15;

// Append-only: a term's text lives in a deque, which never moves what it
// holds, and the map's keys view it.
class TermDictionary {
 public:
  // The ids of the terms, each looked up under the read lock first; only
  // terms seen for the first time take the write lock.
  void intern(const std::vector<std::string_view>& terms, std::vector<TermID>& ids) {
    ids.assign(terms.size(), 0);
    std::vector<std::size_t> missing;
    {
      std::shared_lock lock(mu_);
      for (std::size_t i = 0; i < terms.size(); ++i) {
        auto it = ids_.find(terms[i]);
        if (it == ids_.end()) {
          missing.push_back(i);
        } else {
          ids[i] = it->second;
        }
      }
    }
    if (missing.empty()) return;
    std::unique_lock lock(mu_);
    for (std::size_t i : missing) ids[i] = addLocked(terms[i]);
  }

  std::string text(TermID id) const {
    std::shared_lock lock(mu_);
    return termIndex(id) < texts_.size() ? texts_[termIndex(id)] : std::string();
  }

  std::size_t size() const {
    std::shared_lock lock(mu_);
    return texts_.size();
  }

 private:
  TermID addLocked(std::string_view term) {
    auto it = ids_.find(term);
    if (it != ids_.end()) return it->second;
    TermID id = static_cast<TermID>(texts_.size());
    if (term.find('_') != std::string_view::npos) id |= kBigramTermBit;
    texts_.emplace_back(term);
    ids_.emplace(texts_.back(), id);
    return id;
  }

  mutable std::shared_mutex mu_;
  std::deque<std::string> texts_;
  std::unordered_map<std::string_view, TermID> ids_;
};

TermDictionary& dictionary() {
  static TermDictionary d;
  return d;
}

}  // namespace

TermID internTerm(std::string_view term) {
  std::vector<TermID> ids;
  dictionary().intern({term}, ids);
  return ids.front();
}

std::string termText(TermID id) { return dictionary().text(id); }

std::size_t internedTermCount() { return dictionary().size(); }

TermCounts internCounts(const TermMap& counts) {
  std::vector<std::string_view> terms;
  terms.reserve(counts.size());
  for (const auto& entry : counts) terms.push_back(entry.first);
  std::vector<TermID> ids;
  dictionary().intern(terms, ids);
  TermCounts out;
  out.reserve(counts.size());
  std::size_t i = 0;
  for (const auto& entry : counts)
    out.push_back({ids[i++], static_cast<std::uint32_t>(entry.second)});
  std::sort(out.begin(), out.end(), [](TermCount a, TermCount b) { return a.id < b.id; });
  return out;
}

TermCounts tokenizeIDs(std::string_view text) { return internCounts(tokenize(text)); }

double IdfTable::weightOf(TermID id) const {
  std::size_t i = termIndex(id);
  return i < byIndex.size() && byIndex[i] > 0 ? byIndex[i] : kMissingIdf;
}

IdfTable documentIdf(const std::vector<const TermCounts*>& documents) {
  std::vector<std::uint32_t> df(internedTermCount(), 0);
  for (const TermCounts* doc : documents) {
    for (const TermCount& t : *doc) {
      if (termIndex(t.id) >= df.size()) df.resize(termIndex(t.id) + 1, 0);
      ++df[termIndex(t.id)];
    }
  }
  const double n = static_cast<double>(std::max<std::size_t>(documents.size(), 1));
  IdfTable idf;
  idf.byIndex.assign(df.size(), 0);
  for (std::size_t i = 0; i < df.size(); ++i) {
    if (df[i] > 0) idf.byIndex[i] = std::log((n + 1) / (df[i] + 1)) + 1;
  }
  return idf;
}

TermVector vectorizeIDs(const TermCounts& counts, const IdfTable& idf) {
  TermVector out;
  out.reserve(counts.size());
  double sumSquares = 0;
  for (const TermCount& t : counts) {
    double w = (1 + std::log(static_cast<double>(t.count))) * idf.weightOf(t.id);
    if (isBigramTerm(t.id)) w *= kBigramBoost;
    out.push_back({t.id, w});
    sumSquares += w * w;
  }
  if (sumSquares > 0) {
    const double norm = std::sqrt(sumSquares);
    for (TermWeight& t : out) t.weight /= norm;
  }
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

void DenseTermVector::load(const TermVector& v) {
  clear();
  // Bigram ids sort last, so the largest index may sit anywhere.
  std::size_t largest = 0;
  for (const TermWeight& t : v) largest = std::max(largest, termIndex(t.id));
  if (!v.empty() && largest >= weights_.size()) weights_.resize(largest + 1, 0);
  for (const TermWeight& t : v) {
    weights_[termIndex(t.id)] = t.weight;
    loaded_.push_back(t.id);
  }
}

void DenseTermVector::clear() {
  for (TermID id : loaded_) weights_[termIndex(id)] = 0;
  loaded_.clear();
}

double DenseTermVector::cosine(const TermVector& v) const {
  if (loaded_.empty() || v.empty()) return 0;
  double dot = 0;
  for (const TermWeight& t : v) {
    std::size_t i = termIndex(t.id);
    if (i < weights_.size()) dot += t.weight * weights_[i];
  }
  return std::clamp(dot, 0.0, 1.0);
}

}  // namespace orvanta
