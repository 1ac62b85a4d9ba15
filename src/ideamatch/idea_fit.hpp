#pragma once

// The opportunity-level measures of the deep analysis: concept-domain cover,
// funding-mechanism fit, richness of the record, the grounding researcher's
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

// How many phrases of each funding-mechanism family a text holds.
struct ideaMatchMechanismProfile {
  double Research = 0, Education = 0, Infrastructure = 0, Commercial = 0, Career = 0, Center = 0;
};

// Learning and training as computing techniques ("machine learning",
// "training data") are no education phrases.
ideaMatchMechanismProfile ideaMatchMechanismFeatures(std::string_view text);
// A call's mechanism as its stated aim reads: each sentence where the call
// states its aim (its title, the synopsis sentences with an intent cue)
// votes for the family with the most phrases in it, and the profile counts
// the votes. Counted over the whole text, one phrase anywhere (a training
// sentence in a research call, an "equipment" in its budget notes) could
// outweigh the research the call is for. In a sentence, education wins a
// tie with research: nearly every sentence names research, and one that
// names students or training as often is about research training
// ("research experiences for undergraduates", "research training groups").
ideaMatchMechanismProfile ideaMatchOpportunityMechanismFeatures(const Opportunity& o);
// An idea's mechanism, read statement by statement as a call's is: every
// sentence votes for the family it speaks for, so a side sentence on
// training or outreach is one vote among the research sentences, and an
// education project no longer reads as research for its "research" words.
// Real abstracts state their aim throughout ("This is a renewal of a ...
// REU Site") without a cue, so only cued sentences missed the aim of
// training awards.
ideaMatchMechanismProfile ideaMatchIdeaMechanismFeatures(std::string_view abstract);
// The dominant family's written name and count; ties go to the earlier family.
std::pair<std::string, double> ideaMatchMechanismDominant(const ideaMatchMechanismProfile& p);
// The mechanism score and the sentence that explains it, from the abstract
// (read by `ideaMatchIdeaMechanismFeatures`) or from its mechanism features.
std::pair<std::int64_t, std::string> ideaMatchMechanismCompatibility(std::string_view abstract,
                                                                     const Opportunity& o);
std::pair<std::int64_t, std::string> ideaMatchMechanismCompatibility(
    const ideaMatchMechanismProfile& idea, const Opportunity& o);
std::pair<std::int64_t, std::string> ideaMatchMechanismCompatibility(
    const ideaMatchMechanismProfile& idea, const ideaMatchMechanismProfile& opp);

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
