#include "matching/person_term_index.hpp"

#include <algorithm>

#include "matching/scoring_context.hpp"

namespace orvanta {

namespace {

// Calls f(slot, vector) for every vector of the people, slot by slot.
template <class F>
void forEachVector(const std::vector<std::shared_ptr<const PersonVectors>>& people, F f) {
  std::size_t slot = 0;
  for (const auto& person : people) {
    for (const auto& pub : person->PublicationVec) f(slot++, pub.Vec);
    for (const auto& topic : person->TopicEvidenceVec) f(slot++, topic.Vec);
    f(slot++, person->ResearchVec);
    f(slot++, person->DepartmentVec);
  }
}

}  // namespace

PersonTermIndex::PersonTermIndex(
    const std::vector<std::shared_ptr<const PersonVectors>>& people) {
  people_.reserve(people.size());
  for (const auto& person : people) {
    PersonSlots s;
    s.First = slotCount_;
    s.Topics = s.First + person->PublicationVec.size();
    s.Research = s.Topics + person->TopicEvidenceVec.size();
    s.Department = s.Research + 1;
    slotCount_ = s.Department + 1;
    people_.push_back(s);
  }
  // Counting sort of the postings by term index; each term's postings stay in
  // slot order.
  std::size_t terms = 0;
  forEachVector(people, [&](std::size_t, const TermVector& v) {
    for (const TermWeight& t : v) terms = std::max(terms, termIndex(t.id) + 1);
  });
  offsets_.assign(terms + 1, 0);
  forEachVector(people, [&](std::size_t, const TermVector& v) {
    for (const TermWeight& t : v) ++offsets_[termIndex(t.id) + 1];
  });
  for (std::size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
  postingSlot_.resize(offsets_.back());
  postingWeight_.resize(offsets_.back());
  std::vector<std::uint32_t> next(offsets_.begin(), offsets_.end() - 1);
  forEachVector(people, [&](std::size_t slot, const TermVector& v) {
    for (const TermWeight& t : v) {
      const std::uint32_t at = next[termIndex(t.id)]++;
      postingSlot_[at] = static_cast<std::uint32_t>(slot);
      postingWeight_[at] = t.weight;
    }
  });
}

void PersonTermIndex::cosines(const TermVector& call, std::vector<double>& bySlot) const {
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

}  // namespace orvanta
