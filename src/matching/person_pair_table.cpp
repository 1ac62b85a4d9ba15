/*
 * Flattens a context's people into arrays for pair scoring, in one pass. Figures of a person are
 * found by position, and those of a vector by its slot in the person term index, so the table fits
 * only the context it was built from. Award numbers share one array, of which each person holds a
 * begin and an end.
 */
#include "matching/person_pair_table.hpp"

#include "matching/scoring_context.hpp"

namespace orvanta {

PersonPairTable::PersonPairTable(const ScoringContext& ctx) {
  const PersonTermIndex& index = ctx.personTermIndex();
  const std::size_t n = ctx.People.size();
  people_.reserve(n);
  ids_.reserve(n);
  covers_.reserve(3 * n);
  slotYear_.assign(index.slotCount(), 0);
  slotTopicFactor_.assign(index.slotCount(), 0.0);
  for (std::size_t at = 0; at < n; ++at) {
    const PersonVectors& v = *ctx.People[at];
    const PersonAwards& awards = ctx.awardsAt(at);
    PairPerson p{.Slots = index.slotsOf(at),
                 .Publications = static_cast<std::uint32_t>(v.PublicationVec.size()),
                 .TopicVectors = static_cast<std::uint32_t>(v.TopicEvidenceVec.size()),
                 .TopicCount = v.TopicCount,
                 .Awards = awardTrackOf(awards),
                 .AwardsBegin = static_cast<std::uint32_t>(awardNumbers_.size())};
    awardNumbers_.insert(awardNumbers_.end(), awards.AwardNumbers.begin(),
                         awards.AwardNumbers.end());
    p.AwardsEnd = static_cast<std::uint32_t>(awardNumbers_.size());
    for (std::size_t i = 0; i < v.PublicationVec.size(); ++i) {
      // With First 10 and three publications, the years fill slots 10 to 12 and the topic factors
      // start at 13.
      slotYear_[p.Slots.First + i] = v.PublicationVec[i].Pub->Year;
    }
    for (std::size_t i = 0; i < v.TopicEvidenceVec.size(); ++i) {
      slotTopicFactor_[p.Slots.Topics + i] = topicWeightFactor(v.TopicEvidenceVec[i].Topic->Weight);
    }
    // The accessors rely on this order of three: person 2 has covers 6, 7 and 8.
    covers_.push_back(v.SemanticCover);
    covers_.push_back(v.DeclaredCover);
    covers_.push_back(v.DepartmentCover);
    ids_.push_back(v.Person.ID);
    people_.push_back(p);
  }
}

}  // namespace orvanta
