#include "matching/person_term_index.hpp"

#include <algorithm>
#include <bit>

#include "matching/scoring_context.hpp"

namespace orvanta {

namespace {

// Every vector of the people, slot by slot.
std::vector<const TermVector*> vectorsOf(
    const std::vector<std::shared_ptr<const PersonVectors>>& people) {
  std::vector<const TermVector*> vectors;
  for (const auto& person : people) {
    for (const auto& pub : person->PublicationVec) vectors.push_back(&pub.Vec);
    for (const auto& topic : person->TopicEvidenceVec) vectors.push_back(&topic.Vec);
    vectors.push_back(&person->ResearchVec);
    vectors.push_back(&person->DepartmentVec);
  }
  return vectors;
}

// The term indexes the vectors hold, ascending, each once: marked in a bit
// set first, which is small beside the postings, then read off in order.
std::vector<std::uint32_t> heldTerms(const std::vector<const TermVector*>& vectors) {
  std::vector<std::uint64_t> held;
  for (const TermVector* v : vectors) {
    for (const TermWeight& t : *v) {
      const std::size_t i = termIndex(t.id);
      if (i / 64 >= held.size()) held.resize(i / 64 + 1, 0);
      held[i / 64] |= std::uint64_t{1} << (i % 64);
    }
  }
  std::vector<std::uint32_t> terms;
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

TermIndex::TermIndex(const std::vector<const TermVector*>& vectors)
    : slotCount_(vectors.size()), terms_(heldTerms(vectors)), rowByTerm_(denseRows(terms_)) {
  // Counting sort of the postings by term row; each term's postings stay in
  // slot order.
  offsets_.assign(terms_.size() + 1, 0);
  for (const TermVector* v : vectors) {
    RowFinder rows(terms_, rowByTerm_);
    for (const TermWeight& t : *v) ++offsets_[rows.rowOf(termIndex(t.id)) + 1];
  }
  for (std::size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
  postingSlot_.resize(offsets_.back());
  postingWeight_.resize(offsets_.back());
  std::vector<std::uint32_t> next(offsets_.begin(), offsets_.end() - 1);
  for (std::size_t slot = 0; slot < vectors.size(); ++slot) {
    RowFinder rows(terms_, rowByTerm_);
    for (const TermWeight& t : *vectors[slot]) {
      const std::uint32_t at = next[rows.rowOf(termIndex(t.id))]++;
      postingSlot_[at] = static_cast<std::uint32_t>(slot);
      postingWeight_[at] = t.weight;
    }
  }
}

void TermIndex::cosines(const TermVector& call, std::vector<double>& bySlot) const {
  bySlot.assign(slotCount_, 0.0);
  RowFinder rows(terms_, rowByTerm_);
  for (const TermWeight& c : call) {
    const std::size_t row = rows.rowOf(termIndex(c.id));
    if (row == terms_.size()) continue;
    for (std::uint32_t k = offsets_[row]; k < offsets_[row + 1]; ++k) {
      bySlot[postingSlot_[k]] += postingWeight_[k] * c.weight;
    }
  }
  for (double& d : bySlot) d = std::clamp(d, 0.0, 1.0);
}

PersonTermIndex::PersonTermIndex(const std::vector<std::shared_ptr<const PersonVectors>>& people)
    : index_(vectorsOf(people)) {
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
