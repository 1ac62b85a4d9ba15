#include "matching/person_term_index.hpp"

#include <algorithm>
#include <bit>

#include "matching/scoring_context.hpp"

namespace orvanta {

namespace {

// Every vector of the people, slot by slot.
std::vector<TermIndex::SlotTerms> vectorsOf(
    const std::vector<std::shared_ptr<const PersonVectors>>& people) {
  std::vector<TermIndex::SlotTerms> vectors;
  for (const auto& person : people) {
    for (const auto& pub : person->PublicationVec) vectors.emplace_back(pub.Vec);
    for (const auto& topic : person->TopicEvidenceVec) vectors.emplace_back(&topic.Vec);
    vectors.emplace_back(&person->ResearchVec);
    vectors.emplace_back(&person->DepartmentVec);
  }
  return vectors;
}

// Stored vectors, slot by slot: each term's id, and its weight.
struct StoredSlots {
  const std::vector<const TermVector*>& vectors;

  std::size_t size() const { return vectors.size(); }
  template <class Visit>
  void forEachTerm(std::size_t slot, Visit visit) const {
    for (const TermWeight& t : *vectors[slot]) visit(t.id, t.weight);
  }
  template <class Visit>
  void forEachId(std::size_t slot, Visit visit) const {
    for (const TermWeight& t : *vectors[slot]) visit(t.id);
  }
};

// Stored vectors and weighed counts, slot by slot.
struct MixedSlots {
  const std::vector<TermIndex::SlotTerms>& slots;
  const IdfTable& idf;

  std::size_t size() const { return slots.size(); }
  template <class Visit>
  void forEachTerm(std::size_t slot, Visit visit) const {
    if (const auto* v = std::get_if<const TermVector*>(&slots[slot])) {
      for (const TermWeight& t : **v) visit(t.id, t.weight);
      return;
    }
    const WeightedCounts& counts = std::get<WeightedCounts>(slots[slot]);
    for (const TermCount& t : *counts.Counts) visit(t.id, counts.weightOf(t, idf));
  }
  template <class Visit>
  void forEachId(std::size_t slot, Visit visit) const {
    if (const auto* v = std::get_if<const TermVector*>(&slots[slot])) {
      for (const TermWeight& t : **v) visit(t.id);
      return;
    }
    for (const TermCount& t : *std::get<WeightedCounts>(slots[slot]).Counts) visit(t.id);
  }
};

// The term indexes the slots hold, ascending, each once: marked in a bit set
// first, which is small beside the postings, then read off in order.
template <class Slots>
std::vector<std::uint32_t> heldTerms(const Slots& slots) {
  std::vector<std::uint64_t> held;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    slots.forEachId(slot, [&](TermID id) {
      const std::size_t i = termIndex(id);
      if (i / 64 >= held.size()) held.resize(i / 64 + 1, 0);
      held[i / 64] |= std::uint64_t{1} << (i % 64);
    });
  }
  std::size_t count = 0;
  for (std::uint64_t bits : held) count += static_cast<std::size_t>(std::popcount(bits));
  std::vector<std::uint32_t> terms;
  terms.reserve(count);
  for (std::size_t w = 0; w < held.size(); ++w) {
    for (std::uint64_t bits = held[w]; bits != 0; bits &= bits - 1)
      terms.push_back(static_cast<std::uint32_t>(64 * w + std::countr_zero(bits)));
  }
  return terms;
}

// Finds the rows of a vector's terms in turn: in the dense table when there
// is one, else by search. Ids ascend, words before bigrams, so term indexes
// ascend in two runs: each search starts from the previous row, and from the
// first when the bigrams begin.
class RowFinder {
 public:
  RowFinder(const std::vector<std::uint32_t>& terms, const std::vector<std::uint32_t>& rowByTerm)
      : terms_(terms), rowByTerm_(rowByTerm), from_(terms.begin()) {}

  // The row of the term index, or terms.size() when it has none.
  std::size_t rowOf(std::size_t term) {
    if (!rowByTerm_.empty()) return term < rowByTerm_.size() ? rowByTerm_[term] : terms_.size();
    if (term < last_) from_ = terms_.begin();
    last_ = term;
    from_ = std::lower_bound(from_, terms_.end(), term);
    if (from_ == terms_.end() || *from_ != term) return terms_.size();
    return static_cast<std::size_t>(from_ - terms_.begin());
  }

 private:
  const std::vector<std::uint32_t>& terms_;
  const std::vector<std::uint32_t>& rowByTerm_;
  std::vector<std::uint32_t>::const_iterator from_;
  std::size_t last_ = 0;
};

// A dense row table pays where the vectors hold at least one term in eight
// of the index range.
std::vector<std::uint32_t> denseRows(const std::vector<std::uint32_t>& terms) {
  if (terms.empty() || 8 * terms.size() < terms.back()) return {};
  std::vector<std::uint32_t> rows(terms.back() + 1, static_cast<std::uint32_t>(terms.size()));
  for (std::size_t r = 0; r < terms.size(); ++r) rows[terms[r]] = static_cast<std::uint32_t>(r);
  return rows;
}

}  // namespace

TermIndex::TermIndex(const std::vector<const TermVector*>& vectors) { index(StoredSlots{vectors}); }

TermIndex::TermIndex(const std::vector<SlotTerms>& slots, const IdfTable& idf) {
  index(MixedSlots{slots, idf});
}

template <class Slots>
void TermIndex::index(const Slots& slots) {
  slotCount_ = slots.size();
  terms_ = heldTerms(slots);
  rowByTerm_ = denseRows(terms_);
  // Counting sort of the postings by term row; each term's postings stay in
  // slot order.
  offsets_.assign(terms_.size() + 1, 0);
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    RowFinder rows(terms_, rowByTerm_);
    slots.forEachId(slot, [&](TermID id) { ++offsets_[rows.rowOf(termIndex(id)) + 1]; });
  }
  for (std::size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
  postingSlot_.resize(offsets_.back());
  postingWeight_.resize(offsets_.back());
  std::vector<std::uint32_t> next(offsets_.begin(), offsets_.end() - 1);
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    RowFinder rows(terms_, rowByTerm_);
    slots.forEachTerm(slot, [&](TermID id, double weight) {
      const std::uint32_t at = next[rows.rowOf(termIndex(id))]++;
      postingSlot_[at] = static_cast<std::uint32_t>(slot);
      postingWeight_[at] = weight;
    });
  }
}

void TermIndex::cosines(const TermVector& call, std::vector<double>& bySlot) const {
  bySlot.assign(slotCount_, 0.0);
  if (postingSlot_.empty()) return;
  // Locals, so that the stores into the sums do not make the compiler read
  // the places of the postings again for every posting.
  const std::uint32_t* slots = postingSlot_.data();
  const double* weights = postingWeight_.data();
  double* sums = bySlot.data();
  const std::uint32_t last = static_cast<std::uint32_t>(postingSlot_.size() - 1);
  RowFinder rows(terms_, rowByTerm_);
  for (const TermWeight& c : call) {
    const std::size_t row = rows.rowOf(termIndex(c.id));
    if (row == terms_.size()) continue;
    const double w = c.weight;
    std::uint32_t k = offsets_[row];
    const std::uint32_t end = offsets_[row + 1];
    // A call's rows lie apart and each is read once, so the loads wait on
    // memory unless asked for ahead; four postings a step leave room for
    // the loads of their sums to overlap.
    for (; k + 4 <= end; k += 4) {
      __builtin_prefetch(weights + std::min(k + kWeightsAhead, last));
      __builtin_prefetch(slots + std::min(k + kSlotsAhead, last));
      const double p0 = weights[k] * w, p1 = weights[k + 1] * w, p2 = weights[k + 2] * w,
                   p3 = weights[k + 3] * w;
      sums[slots[k]] += p0;
      sums[slots[k + 1]] += p1;
      sums[slots[k + 2]] += p2;
      sums[slots[k + 3]] += p3;
    }
    for (; k < end; ++k) sums[slots[k]] += weights[k] * w;
  }
  for (double& d : bySlot) d = std::clamp(d, 0.0, 1.0);
}

PersonTermIndex::PersonTermIndex(const std::vector<std::shared_ptr<const PersonVectors>>& people,
                                 const IdfTable& idf)
    : index_(vectorsOf(people), idf) {
  people_.reserve(people.size());
  std::size_t slots = 0;
  for (const auto& person : people) {
    PersonSlots s;
    s.First = slots;
    s.Topics = s.First + person->PublicationVec.size();
    s.Research = s.Topics + person->TopicEvidenceVec.size();
    s.Department = s.Research + 1;
    slots = s.Department + 1;
    people_.push_back(s);
  }
}

}  // namespace orvanta
