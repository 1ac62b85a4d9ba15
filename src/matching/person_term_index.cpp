#include "matching/person_term_index.hpp"

#include <algorithm>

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

}  // namespace

TermIndex::TermIndex(const std::vector<const TermVector*>& vectors) : slotCount_(vectors.size()) {
  // Counting sort of the postings by term index; each term's postings stay in
  // slot order.
  std::size_t terms = 0;
  for (const TermVector* v : vectors) {
    for (const TermWeight& t : *v) terms = std::max(terms, termIndex(t.id) + 1);
  }
  offsets_.assign(terms + 1, 0);
  for (const TermVector* v : vectors) {
    for (const TermWeight& t : *v) ++offsets_[termIndex(t.id) + 1];
  }
  for (std::size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
  postingSlot_.resize(offsets_.back());
  postingWeight_.resize(offsets_.back());
  std::vector<std::uint32_t> next(offsets_.begin(), offsets_.end() - 1);
  for (std::size_t slot = 0; slot < vectors.size(); ++slot) {
    for (const TermWeight& t : *vectors[slot]) {
      const std::uint32_t at = next[termIndex(t.id)]++;
      postingSlot_[at] = static_cast<std::uint32_t>(slot);
      postingWeight_[at] = t.weight;
    }
  }
}

void TermIndex::cosines(const TermVector& call, std::vector<double>& bySlot) const {
  bySlot.assign(slotCount_, 0.0);
  for (const TermWeight& c : call) {
    const std::size_t term = termIndex(c.id);
    if (term + 1 >= offsets_.size()) continue;
    for (std::uint32_t k = offsets_[term]; k < offsets_[term + 1]; ++k) {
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
