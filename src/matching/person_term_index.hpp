#pragma once

// Every term vector the scorer reads of a population (each person's
// publications, topics, declared research and department), inverted: per term
// the vectors holding it with their weights. One pass over a call's terms then
// gives its cosine with every vector of every person, at a cost that follows
// the shared terms instead of every term of every vector.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "matching/term_ids.hpp"

namespace orvanta {

struct PersonVectors;

// Term vectors inverted: per term the vectors holding it, in vector order,
// with their weights. Only the terms the vectors hold have a row, so a few
// vectors cost their own terms, not the size of the dictionary.
class TermIndex {
 public:
  TermIndex() = default;
  // Slot k holds vectors[k]; the weights are copied.
  explicit TermIndex(const std::vector<const TermVector*>& vectors);
  // A slot's terms: a stored vector, or counts weighed as they are read.
  using SlotTerms = std::variant<const TermVector*, WeightedCounts>;
  // Slot k holds the vector of slots[k], counts weighed with the IDF.
  TermIndex(const std::vector<SlotTerms>& slots, const IdfTable& idf);

  std::size_t slotCount() const { return slotCount_; }

  // The cosine of the call with every slot's vector, as cosineIDs gives it:
  // each slot's products are added in ascending term order, the order in
  // which cosineIDs meets them, so the sums are the same doubles.
  void cosines(const TermVector& call, std::vector<double>& bySlot) const;

 private:
  template <class Slots>
  void index(const Slots& slots);

  // How far ahead of the posting being added the cast asks for postings:
  // 2 KiB of each array, found best on a university-sized population.
  static constexpr std::uint32_t kWeightsAhead = 256;
  static constexpr std::uint32_t kSlotsAhead = 512;

  std::size_t slotCount_ = 0;
  // The term indexes with postings, ascending; postings of terms_[r] are
  // [offsets_[r], offsets_[r + 1]).
  std::vector<std::uint32_t> terms_;
  // The row of each term index, kept only where the vectors hold many of the
  // dictionary's terms (a population's texts): a look-up there beats a search
  // of a long terms_. Terms without postings map to terms_.size().
  std::vector<std::uint32_t> rowByTerm_;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> postingSlot_;
  std::vector<double> postingWeight_;
};

class PersonTermIndex {
 public:
  // The vectors of each person get consecutive slots, in the order
  // PersonSlots names; the publications' counts are weighed with the IDF.
  PersonTermIndex(const std::vector<std::shared_ptr<const PersonVectors>>& people,
                  const IdfTable& idf);

  // Where a person's vectors sit among the slots: publications in profile
  // order, then topics in scoring order, then research, then department.
  struct PersonSlots {
    std::size_t First = 0;
    std::size_t Topics = 0;
    std::size_t Research = 0;
    std::size_t Department = 0;
  };
  const PersonSlots& slotsOf(std::size_t person) const { return people_[person]; }
  std::size_t slotCount() const { return index_.slotCount(); }

  // The cosine of the call with every slot's vector (TermIndex::cosines).
  void cosines(const TermVector& call, std::vector<double>& bySlot) const {
    index_.cosines(call, bySlot);
  }

 private:
  std::vector<PersonSlots> people_;
  TermIndex index_;
};

}  // namespace orvanta
