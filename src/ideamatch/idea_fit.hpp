#pragma once

// The opportunity-level measures of the deep analysis: concept-domain cover,
// richness of the record, the grounding researcher's
// publications re-ranked per opportunity, the displayed evidence map and the
// bounded program-memory bonus. Every function is pure.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ideamatch/idea_match_records.hpp"
#include "ideamatch/program_memory.hpp"
#include "matching/concepts.hpp"
#include "matching/text_model.hpp"
#include "refresh/opportunity_records.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

std::int64_t ideaMatchConceptDomainScore(const ConceptProfile& idea, const ConceptProfile& opp,
                                         std::int64_t coverage);

std::int64_t ideaMatchEvidenceQuality(const Opportunity& o);

// One publication of the grounding researcher prepared for the idea.
struct ideaMatchPreparedPublication {
  std::string Title;
  std::int64_t Year = 0;
  TermMap Vec;
  ConceptProfile Sem;
  std::int64_t IdeaFit = 0;
};

std::vector<ideaMatchPreparedPublication> ideaMatchPrepareProfileEvidence(const Faculty& p,
                                                                          std::string_view abstract,
                                                                          const TermMap& idf);
std::vector<ideaMatchProfileEvidence> ideaMatchProfileEvidencePrepared(
    const std::vector<ideaMatchPreparedPublication>& prepared, const TermMap& oppVec,
    const ConceptProfile& oppSem, std::int64_t limit);
std::int64_t ideaMatchProfileEvidenceStrength(const std::vector<ideaMatchProfileEvidence>& xs);

// The identity of a pair's texts: trimmed excerpts joined by "||", lower-cased.
std::string ideaMatchEvidencePairKey(const ideaMatchEvidencePair& p);

// The pairs worth showing, equal excerpts merged, strongest first, at most 5.
std::vector<ideaMatchEvidencePair> ideaMatchConsolidateEvidencePairs(
    const std::vector<ideaMatchEvidencePair>& xs);

std::int64_t ideaMatchProgramMemoryBonus(std::int64_t current, const ideaMatchDimensionScores& d,
                                         const ideaMatchProgramMemoryScore& memory);

}  // namespace orvanta
