#pragma once

// What the pair loop reads of each person of a context, laid out flat: the
// figures of one person side by side, and those of the person's vectors by
// their slot of the person term index, next to the cosines an item casts into
// the same slots. Scoring an item against the whole population then walks a
// few arrays in order instead of chasing every person's records.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "matching/award_evidence.hpp"
#include "matching/concepts.hpp"
#include "matching/person_term_index.hpp"

namespace orvanta {

// 0.55 × weight + 0.45: how much a topic's weight lets its cosine count.
inline double topicWeightFactor(double weight) { return 0.55 * weight + 0.45; }

struct PairPerson {
  PersonTermIndex::PersonSlots Slots;
  std::uint32_t Publications = 0;  // publication vectors, from Slots.First
  std::uint32_t TopicVectors = 0;  // topic vectors, from Slots.Topics
  int TopicCount = 0;
  AwardTrack Awards;
  std::uint32_t AwardsBegin = 0;  // the credited award numbers, in AwardNumbers()
  std::uint32_t AwardsEnd = 0;
};

class PersonPairTable {
 public:
  // Reads the context's people, their awards and its person term index.
  explicit PersonPairTable(const ScoringContext& ctx);

  std::size_t size() const { return people_.size(); }
  const PairPerson& person(std::size_t position) const { return people_[position]; }
  const std::string& id(std::size_t position) const { return ids_[position]; }
  std::int64_t publicationYear(std::size_t slot) const { return slotYear_[slot]; }
  double topicFactor(std::size_t slot) const { return slotTopicFactor_[slot]; }
  const ConceptCover& semanticCover(std::size_t position) const { return covers_[3 * position]; }
  const ConceptCover& declaredCover(std::size_t position) const {
    return covers_[3 * position + 1];
  }
  const ConceptCover& departmentCover(std::size_t position) const {
    return covers_[3 * position + 2];
  }
  std::span<const std::size_t> awardNumbers(const PairPerson& p) const {
    return std::span(awardNumbers_).subspan(p.AwardsBegin, p.AwardsEnd - p.AwardsBegin);
  }

 private:
  std::vector<PairPerson> people_;
  std::vector<std::string> ids_;
  std::vector<std::int64_t> slotYear_;      // publication slots; 0 elsewhere
  std::vector<double> slotTopicFactor_;     // topic slots; 0 elsewhere
  std::vector<ConceptCover> covers_;        // semantic, declared, department per person
  std::vector<std::size_t> awardNumbers_;
};

}  // namespace orvanta
