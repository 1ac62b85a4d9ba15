#pragma once

// How well one person's evidence fits one prepared opportunity: publication,
// topic, recency, declared and concept alignment, an evidence-confidence
// factor, a cold-start cap and a bounded bonus for prior awards.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "matching/award_evidence.hpp"
#include "matching/matching_records.hpp"
#include "matching/scoring_context.hpp"
#include "refresh/opportunity_records.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

// The figures the base score is blended from.
struct EvidenceBlend {
  int PublicationMax = 0;
  int PublicationBreadth = 0;
  int TopicAlignment = 0;
  int RecentEvidence = 0;
  int DeclaredAlignment = 0;
  int DepartmentScore = 0;
  int SemanticAlignment = 0;
  int TitleBridge = 0;
  int DeclaredConcept = 0;            // concept affinity of the call to the declared research
  int DepartmentConcept = 0;          // and to the department context
  std::int64_t PublicationCount = 0;  // entries the profile lists
  bool HasEvidence = false;
  std::int64_t EvidenceConfidence = 0;
};

struct BaseScore {
  int Score = 0;
  int Confidence = 0;
};

// The base score 0..100 and the confidence it was scored with.
BaseScore evidenceBaseScore(const EvidenceBlend& blend);

// The base score plus the award bonus (capped at 18, a quarter of it for a
// weak pair without programme history), rounded and clamped to 0..100.
int scoreWithAwardBonus(int baseScore, int awardAlignment, int fundingTrackRecord,
                        bool priorProgramRecipient, bool sameSponsor);

// recencyWeightAt of a publication year, measured from one current year, with
// the weights of the ages a population meets looked up instead of computed
// once per publication and pair.
class RecencyTable {
 public:
  explicit RecencyTable(std::int64_t currentYear);
  // Inline for the ages the table holds: every explained pair asks for five.
  double weight(std::int64_t year) const {
    if (year > 0) {
      const std::int64_t age = std::max<std::int64_t>(0, currentYear_ - year);
      if (age < kAges) return byAge_[static_cast<std::size_t>(age)];
    }
    return computedWeight(year);
  }

 private:
  static constexpr std::int64_t kAges = 64;  // older years are computed
  double computedWeight(std::int64_t year) const;
  std::int64_t currentYear_;
  std::array<double, kAges> byAge_{};
};

// One item being scored against people: its prepared form with the call
// vector spread out for cosines against every person vector, its award table
// (filled on demand, or at once by castOverPopulation) and the weights of
// publication recency.
struct EvidenceItem {
  EvidenceItem(const ScoringContext& ctx, const Opportunity& opportunity,
               const PreparedOpportunity& prepared, std::int64_t currentYear);
  ~EvidenceItem();
  EvidenceItem(const EvidenceItem&) = delete;
  EvidenceItem& operator=(const EvidenceItem&) = delete;

  const ScoringContext& Ctx;
  const Opportunity& Opp;
  const PreparedOpportunity& Prepared;
  IndexedTermVector Call;
  RecencyTable Recency;
  AwardItemTable Awards;
  // The call's cosine with every person vector, by slot of the context's
  // term index, and the people's figures the pairs read with them; empty
  // and null until castOverPopulation.
  std::vector<double> Cosines;
  const PersonPairTable* Pairs = nullptr;

  // Readies the item for most of the context's people: fills the award table
  // for every credited award, so that no pair computes or allocates anything
  // there, and computes every person's cosines in one pass over the context's
  // term index, so that the pairs read them instead of probing the call. The
  // scores stay the same.
  void castOverPopulation();
};

// The score of a pair without building any text; fills nothing else.
int evidenceScoreOnly(EvidenceItem& item, const Faculty& person);

// The full record. With explainMinScore > 0, pairs below it carry no reasons,
// themes or evidence publications.
FacultyMatch scoreFacultyEvidenceItem(EvidenceItem& item, int explainMinScore,
                                      const Faculty& person);

// Asks for the parts of the person's record a pair reads, so that a loop over
// people has the next person's record on its way while it scores one.
void prefetchPairPerson(const Faculty& person);

// The explained record of a pair scoring minScore or more; nothing, built
// without allocating, for a pair below it. The position is where the person
// is expected among the context's people (ScoringContext::personPosition).
std::optional<FacultyMatch> scoreFacultyEvidenceKept(
    EvidenceItem& item, int minScore, const Faculty& person,
    std::size_t position = ScoringContext::kNoPerson);

FacultyMatch scoreFacultyEvidencePreparedOpportunityMode(const ScoringContext& ctx,
                                                         int explainMinScore, const Faculty& person,
                                                         const Opportunity& opportunity,
                                                         const PreparedOpportunity& prepared);

// Prepares the opportunity in the context and explains every pair.
FacultyMatch scoreFacultyEvidence(const ScoringContext& ctx, const Faculty& person,
                                  const Opportunity& opportunity);

}  // namespace orvanta
