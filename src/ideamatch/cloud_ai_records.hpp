/*
 * Plain records, each with a table that ties its members to the JSON keys they travel under. Judge
 * inputs go out inside the user message that cloud_ai_service.cpp builds, and an envelope of
 * judgments is decoded from the answer. The judgment's table does a second job there: the schema
 * check demands every key in it and holds every integer member to 0-100. A member added to the
 * judgment therefore has to be added to kJudgeSchema as well.
 */
#pragma once

// What the cloud AI engine sends its judge and what the judge answers: one
// opportunity to judge, one judgment, and the envelope of a batch of them.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"

namespace orvanta {

struct ideaMatchAIJudgeInput {
  std::string OpportunityID{};
  std::string Title{};
  std::string Sponsor{};
  std::string Agency{};
  std::string Number{};
  std::string OpportunityType{};
  std::string Directorate{};
  std::string Synopsis{};
  std::string Eligibility{};
  std::int64_t DeterministicCurrentFit = 0;
  std::int64_t EmbeddingFit = 0;
  std::int64_t ProgramMemoryFit = 0;
};

// The three fit numbers go to the model beside the solicitation text, so it sees the earlier
// scores while it judges.
inline constexpr auto jsonFields(json::Tag<ideaMatchAIJudgeInput>) {
  using R = ideaMatchAIJudgeInput;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("opportunity_id", &R::OpportunityID),
      field("title", &R::Title),
      field("sponsor", &R::Sponsor),
      field("agency", &R::Agency, kOmitEmpty),
      field("number", &R::Number, kOmitEmpty),
      field("opportunity_type", &R::OpportunityType, kOmitEmpty),
      field("directorate", &R::Directorate, kOmitEmpty),
      field("synopsis", &R::Synopsis),
      field("eligibility", &R::Eligibility, kOmitEmpty),
      field("deterministic_current_fit", &R::DeterministicCurrentFit),
      field("embedding_fit", &R::EmbeddingFit),
      field("historical_program_memory_fit", &R::ProgramMemoryFit, kOmitEmpty),
  };
}

// Zero, false and empty are also what the decoder leaves for a missing or null member. A score of
// 0 here therefore means something only after checkJudgeSchema has found the key in the raw
// answer.
struct ideaMatchAIJudge {
  std::string OpportunityID{};
  std::int64_t OverallFit = 0;
  std::int64_t ScientificFit = 0;
  std::int64_t ObjectivesFit = 0;
  std::int64_t MethodsFit = 0;
  std::int64_t ProgramIntentFit = 0;
  std::int64_t MechanismFit = 0;
  std::int64_t NoveltyFit = 0;
  std::int64_t InvestigatorFit = 0;
  std::int64_t Confidence = 0;
  bool MechanismMismatch = false;
  std::vector<std::string> Why{};
  std::vector<std::string> Concerns{};
  std::vector<std::string> Positioning{};
};

inline constexpr auto jsonFields(json::Tag<ideaMatchAIJudge>) {
  using R = ideaMatchAIJudge;
  using json::field;
  return std::tuple{
      field("opportunity_id", &R::OpportunityID),
      field("overall_fit", &R::OverallFit),
      field("scientific_fit", &R::ScientificFit),
      field("objectives_fit", &R::ObjectivesFit),
      field("methods_fit", &R::MethodsFit),
      field("program_intent_fit", &R::ProgramIntentFit),
      field("mechanism_fit", &R::MechanismFit),
      field("novelty_fit", &R::NoveltyFit),
      field("investigator_fit", &R::InvestigatorFit),
      field("confidence", &R::Confidence),
      field("mechanism_mismatch", &R::MechanismMismatch),
      field("why", &R::Why),
      field("concerns", &R::Concerns),
      field("positioning", &R::Positioning),
  };
}

// The list is wrapped in an object because the root of the strict schema is one. Results keeps the
// order of the answer's array, and checkJudgeSchema relies on that when it pairs element n with
// Results[n].
struct ideaMatchAIJudgeEnvelope {
  std::vector<ideaMatchAIJudge> Results{};
};

inline constexpr auto jsonFields(json::Tag<ideaMatchAIJudgeEnvelope>) {
  return std::tuple{json::field("results", &ideaMatchAIJudgeEnvelope::Results)};
}

}  // namespace orvanta
