/*
 * Defines plain value types and, beside those that travel as JSON, a jsonFields overload that
 * pairs each key with a member pointer. The overload is chosen by the type inside json::Tag, so
 * the tag's value is never used. Small records nest into ideaMatchResult, and results nest into
 * ideaMatchResponse, whose table therefore relies on the tables above it. The key strings are the
 * contract with the page: a member can be renamed freely, a key cannot.
 */
#pragma once

// The records of an idea match: the request the page posts, the ranked reply
// and its parts, and the status an AI engine hands back. Nothing of them is
// stored; they live for one request.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace orvanta {

// The browser's three per-view neural scores of one opportunity, 0..100.
struct ideaMatchNeuralSignal {
  std::int64_t Global = 0;
  std::int64_t Core = 0;
  std::int64_t Identity = 0;
};

// The table is written by hand, so a new member stays out of the JSON until it gets a row here.
// Being inline and constexpr, the function can be defined in a header that many sources include.
inline constexpr auto jsonFields(json::Tag<ideaMatchNeuralSignal>) {
  using R = ideaMatchNeuralSignal;
  using json::field;
  return std::tuple{field("global", &R::Global), field("core", &R::Core),
                    field("identity", &R::Identity)};
}

// Every member has a default, and the defaults describe the plainest request: no research profile,
// no award memory and no AI.
struct ideaMatchRequest {
  std::string Abstract{};
  std::string FacultyID{};
  bool UseResearchProfile = false;
  std::int64_t MaxResults = 0;
  bool UseNsfAwardMemory = false;
  bool UseAI = false;
  std::string AIEngine{};
  // Both score maps are Nullable, so code that reads them must deal with a missing map before it
  // looks up an entry. This one holds a single number per key, the next one three.
  Nullable<std::map<std::string, std::int64_t>> LocalAIScores{};
  Nullable<std::map<std::string, ideaMatchNeuralSignal>> LocalAISignals{};
  std::string LocalAIModel{};
  std::int64_t LocalAIEmbedded = 0;  // accepted, not used
};

// The keys write "Id" and "Ai" where the members write "ID" and "AI". Nothing derives one from the
// other, so a spelling slip in a key compiles and shows only when the field does not arrive.
inline constexpr auto jsonFields(json::Tag<ideaMatchRequest>) {
  using R = ideaMatchRequest;
  using json::field;
  return std::tuple{
      field("abstract", &R::Abstract),
      field("facultyId", &R::FacultyID),
      field("useResearchProfile", &R::UseResearchProfile),
      field("maxResults", &R::MaxResults),
      field("useNsfAwardMemory", &R::UseNsfAwardMemory),
      field("useAI", &R::UseAI),
      field("aiEngine", &R::AIEngine),
      field("localAiScores", &R::LocalAIScores),
      field("localAiSignals", &R::LocalAISignals),
      field("localAiModel", &R::LocalAIModel),
      field("localAiEmbedded", &R::LocalAIEmbedded),
  };
}

struct ideaMatchComponentScores {
  std::int64_t Semantic = 0;
  std::int64_t Lexical = 0;
  std::int64_t TitleDirectorate = 0;
  std::int64_t KeywordCoverage = 0;
  std::int64_t ResearcherOpportunity = 0;
  std::int64_t IdeaResearcher = 0;
};

// The two scores that involve a researcher are marked kOmitEmpty, so a reader of the reply must
// accept that these keys are missing. The other four are not marked.
inline constexpr auto jsonFields(json::Tag<ideaMatchComponentScores>) {
  using R = ideaMatchComponentScores;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("semantic", &R::Semantic),
      field("lexical", &R::Lexical),
      field("titleDirectorate", &R::TitleDirectorate),
      field("keywordCoverage", &R::KeywordCoverage),
      field("researcherOpportunity", &R::ResearcherOpportunity, kOmitEmpty),
      field("ideaResearcher", &R::IdeaResearcher, kOmitEmpty),
  };
}

// The explanations reach Objectives, ProgramIntent, Domain and Methods through a pointer to a
// std::int64_t member, so changing the type of one of these breaks that code. Retrieval is not
// read by any explanation.
struct ideaMatchDimensionScores {
  std::int64_t Problem = 0;
  std::int64_t Objectives = 0;
  std::int64_t Methods = 0;
  std::int64_t Domain = 0;
  std::int64_t Outcomes = 0;
  std::int64_t ProgramIntent = 0;
  // Acts more as a gate than as a strength. Below 45 it raises a concern and rules out the
  // program-memory bonus, from 45 to 59 it halves that bonus, and from 70 its sentence can count
  // as a reason for the match.
  std::int64_t Mechanism = 0;
  std::int64_t Retrieval = 0;
};

inline constexpr auto jsonFields(json::Tag<ideaMatchDimensionScores>) {
  using R = ideaMatchDimensionScores;
  using json::field;
  return std::tuple{
      field("problem", &R::Problem),     field("objectives", &R::Objectives),
      field("methods", &R::Methods),     field("domain", &R::Domain),
      field("outcomes", &R::Outcomes),   field("programIntent", &R::ProgramIntent),
      field("mechanism", &R::Mechanism), field("retrieval", &R::Retrieval),
  };
}

// Links one excerpt of the idea to one of the opportunity. An alignment of 0 or less means there
// is nothing to show: the bullet is empty and consolidation skips the pair.
struct ideaMatchEvidencePair {
  // Can hold several names joined by " / " once ideaMatchConsolidateEvidencePairs has merged
  // pairs, so do not compare it with a single dimension name after that step.
  std::string Dimension{};
  std::int64_t Alignment = 0;
  std::string IdeaExcerpt{};
  std::string OpportunityText{};

  // Compares all four members, so the same excerpts with another alignment are unequal. Merging
  // duplicates uses ideaMatchEvidencePairKey instead, which looks at the two texts alone.
  bool operator==(const ideaMatchEvidencePair&) const = default;
};

inline constexpr auto jsonFields(json::Tag<ideaMatchEvidencePair>) {
  using R = ideaMatchEvidencePair;
  using json::field;
  return std::tuple{
      field("dimension", &R::Dimension),
      field("alignment", &R::Alignment),
      field("ideaExcerpt", &R::IdeaExcerpt),
      field("opportunityText", &R::OpportunityText),
  };
}

// ideaMatchProfileEvidencePrepared fills this by position. The last four members share one type,
// so reordering them would still compile and silently swap the year and the fits.
struct ideaMatchProfileEvidence {
  std::string Title{};
  std::int64_t Year = 0;
  std::int64_t IdeaFit = 0;
  std::int64_t OpportunityFit = 0;
  // The sort key of the publication list: 0.56 of the idea fit plus 0.44 of the opportunity fit,
  // so closeness to the idea counts a little more.
  std::int64_t CombinedFit = 0;
};

inline constexpr auto jsonFields(json::Tag<ideaMatchProfileEvidence>) {
  using R = ideaMatchProfileEvidence;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("title", &R::Title),
      field("year", &R::Year, kOmitEmpty),
      field("ideaFit", &R::IdeaFit),
      field("opportunityFit", &R::OpportunityFit),
      field("combinedFit", &R::CombinedFit),
  };
}

// One past award offered as support for a program. The bonus calculation reads only LinkScore from
// it.
struct ideaMatchProgramMemoryEvidence {
  std::string AwardID{};
  std::string Title{};
  std::string Program{};
  std::int64_t Similarity = 0;
  // At least one award must reach 90 here before ideaMatchProgramMemoryBonus gives anything. The
  // best link decides, so several at 85 do not add up to a bonus.
  std::int64_t LinkScore = 0;
  std::string Source{};
  std::string URL{};
};

// Title and the two scores are always listed without kOmitEmpty; the award id, program, source and
// URL may be missing from the reply.
inline constexpr auto jsonFields(json::Tag<ideaMatchProgramMemoryEvidence>) {
  using R = ideaMatchProgramMemoryEvidence;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("awardId", &R::AwardID, kOmitEmpty), field("title", &R::Title),
      field("program", &R::Program, kOmitEmpty), field("similarity", &R::Similarity),
      field("linkScore", &R::LinkScore),         field("source", &R::Source, kOmitEmpty),
      field("url", &R::URL, kOmitEmpty),
  };
}

struct ideaMatchProfileSummary {
  std::string FacultyID{};
  std::string Name{};
  std::string Department{};
  std::string Institution{};
  std::int64_t EvidenceConfidence = 0;
  std::int64_t PublicationCount = 0;
  std::int64_t TopicCount = 0;
};

// No key is marked kOmitEmpty. The absence of a researcher is expressed one level up, by the empty
// optional in ideaMatchResponse.
inline constexpr auto jsonFields(json::Tag<ideaMatchProfileSummary>) {
  using R = ideaMatchProfileSummary;
  using json::field;
  return std::tuple{
      field("facultyId", &R::FacultyID),
      field("name", &R::Name),
      field("department", &R::Department),
      field("institution", &R::Institution),
      field("evidenceConfidence", &R::EvidenceConfidence),
      field("publicationCount", &R::PublicationCount),
      field("topicCount", &R::TopicCount),
  };
}

// One ranked opportunity with its scores and their explanation. The scores are kept beside the
// sentences made from them, so code that changes a score later must also bring the text back into
// line.
struct ideaMatchResult {
  std::string OpportunityID{};
  std::string Title{};
  std::string Sponsor{};
  std::string Agency{};
  std::string Number{};
  std::string URL{};
  std::string SourceClass{};
  std::string Deadline{};
  bool Rolling = false;
  std::string Eligibility{};
  // ideaMatchConcernsAgreeWithBand compares this value, not Band, with the strong-fit threshold.
  // Changing it after that call can leave concerns that contradict the label.
  std::int64_t OverallFit = 0;
  std::int64_t IdeaFit = 0;
  std::int64_t CurrentSolicitationFit = 0;
  // As computed by ideaMatchProgramMemoryBonus it lies between 0 and 16.
  std::int64_t ProgramMemoryBonus = 0;
  std::int64_t AIEmbeddingFit = 0;
  std::int64_t AIGlobalSemanticFit = 0;
  std::int64_t AICoreSemanticFit = 0;
  std::int64_t AIProgramIdentityFit = 0;
  std::int64_t AIJudgeFit = 0;
  std::int64_t AIInvestigatorFit = 0;
  std::int64_t AIJudgeConfidence = 0;
  bool AIMechanismMismatch = false;
  std::int64_t ResearcherFit = 0;
  std::int64_t IdeaProfileFit = 0;
  std::int64_t ProgramMemoryFit = 0;
  std::vector<ideaMatchProgramMemoryEvidence> ProgramMemoryEvidence{};
  std::string Band{};
  ideaMatchComponentScores Components{};
  ideaMatchDimensionScores Dimensions{};
  std::int64_t AnalysisConfidence = 0;
  std::int64_t EvidenceQuality = 0;
  std::string StrategicAssessment{};
  std::vector<ideaMatchEvidencePair> EvidenceMap{};
  std::vector<ideaMatchProfileEvidence> ProfileEvidence{};
  std::vector<std::string> MatchedConcepts{};
  std::vector<std::string> SharedTerms{};
  std::vector<std::string> Why{};  // never empty, never null
  // May end up empty, since concerns about weak dimensions are erased from it for a strong fit.
  // Its key is marked kOmitEmpty, so the page must accept a reply without it.
  std::vector<std::string> Concerns{};
  std::vector<std::string> Positioning{};
  std::vector<std::string> EvidencePublications{};
};

// The core fits, the band, both score records and the reasons are unmarked. Most others, among
// them the AI, researcher and program-memory values, carry kOmitEmpty because they apply only to
// some requests.
inline constexpr auto jsonFields(json::Tag<ideaMatchResult>) {
  using R = ideaMatchResult;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("opportunityId", &R::OpportunityID),
      field("title", &R::Title),
      field("sponsor", &R::Sponsor),
      field("agency", &R::Agency, kOmitEmpty),
      field("number", &R::Number, kOmitEmpty),
      field("url", &R::URL, kOmitEmpty),
      field("sourceClass", &R::SourceClass, kOmitEmpty),
      field("deadline", &R::Deadline, kOmitEmpty),
      field("rolling", &R::Rolling, kOmitEmpty),
      field("eligibility", &R::Eligibility, kOmitEmpty),
      field("overallFit", &R::OverallFit),
      field("ideaFit", &R::IdeaFit),
      field("currentSolicitationFit", &R::CurrentSolicitationFit),
      field("programMemoryBonus", &R::ProgramMemoryBonus, kOmitEmpty),
      field("aiEmbeddingFit", &R::AIEmbeddingFit, kOmitEmpty),
      field("aiGlobalSemanticFit", &R::AIGlobalSemanticFit, kOmitEmpty),
      field("aiCoreSemanticFit", &R::AICoreSemanticFit, kOmitEmpty),
      field("aiProgramIdentityFit", &R::AIProgramIdentityFit, kOmitEmpty),
      field("aiJudgeFit", &R::AIJudgeFit, kOmitEmpty),
      field("aiInvestigatorFit", &R::AIInvestigatorFit, kOmitEmpty),
      field("aiJudgeConfidence", &R::AIJudgeConfidence, kOmitEmpty),
      field("aiMechanismMismatch", &R::AIMechanismMismatch, kOmitEmpty),
      field("researcherFit", &R::ResearcherFit, kOmitEmpty),
      field("ideaProfileFit", &R::IdeaProfileFit, kOmitEmpty),
      field("programMemoryFit", &R::ProgramMemoryFit, kOmitEmpty),
      field("programMemoryEvidence", &R::ProgramMemoryEvidence, kOmitEmpty),
      field("band", &R::Band),
      field("components", &R::Components),
      field("dimensions", &R::Dimensions),
      field("analysisConfidence", &R::AnalysisConfidence),
      field("evidenceQuality", &R::EvidenceQuality),
      field("strategicAssessment", &R::StrategicAssessment, kOmitEmpty),
      field("evidenceMap", &R::EvidenceMap, kOmitEmpty),
      field("profileEvidence", &R::ProfileEvidence, kOmitEmpty),
      field("matchedConcepts", &R::MatchedConcepts, kOmitEmpty),
      field("sharedTerms", &R::SharedTerms, kOmitEmpty),
      field("why", &R::Why),
      field("concerns", &R::Concerns, kOmitEmpty),
      field("positioning", &R::Positioning, kOmitEmpty),
      field("evidencePublications", &R::EvidencePublications, kOmitEmpty),
  };
}

// What an AI engine reports of its run; empty when no engine ran.
struct ideaMatchAIStatus {
  // The status has no JSON table here. ideaMatchResponse has a counterpart for each member under
  // an AI prefix, so a new member needs one there, and a row in that table, to reach the page.
  bool Assisted = false;
  std::string Engine{};
  std::string Model{};
  std::string EmbeddingModel{};
  std::int64_t Embedded = 0;
  std::int64_t Judged = 0;
  std::int64_t CandidatePool = 0;
  std::string Warning{};
};

struct ideaMatchResponse {
  std::string Mode{};
  std::int64_t AbstractWords = 0;
  std::int64_t OpenOpportunities = 0;
  std::int64_t DeepAnalyzed = 0;
  // An optional rather than a summary with blank fields, so that "no researcher" cannot be
  // mistaken for a researcher with missing details.
  std::optional<ideaMatchProfileSummary> Profile{};
  std::vector<ideaMatchResult> Results{};  // never null
  std::int64_t StrongMatches = 0;
  std::int64_t SuppressedWeak = 0;
  std::string CatalogAssessment{};
  std::int64_t AwardMemorySearched = 0;
  std::int64_t AwardMemoryUsed = 0;
  std::string AwardMemoryStatus{};
  std::string AwardMemoryWarning{};
  bool AIAssisted = false;
  std::string AIEngine{};
  std::string AIModel{};
  std::string AIEmbeddingModel{};
  std::int64_t AIEmbedded = 0;
  std::int64_t AIJudged = 0;
  std::int64_t AICandidatePool = 0;
  std::string AIWarning{};
  std::string Method{};
  std::string GeneratedAt{};
};

// Results is unmarked, so an empty ranking is still sent under its key. The profile, catalog
// assessment, award-memory and AI keys are marked kOmitEmpty and may be absent.
inline constexpr auto jsonFields(json::Tag<ideaMatchResponse>) {
  using R = ideaMatchResponse;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("mode", &R::Mode),
      field("abstractWords", &R::AbstractWords),
      field("openOpportunities", &R::OpenOpportunities),
      field("deepAnalyzed", &R::DeepAnalyzed),
      field("profile", &R::Profile, kOmitEmpty),
      field("results", &R::Results),
      field("strongMatches", &R::StrongMatches),
      field("suppressedWeak", &R::SuppressedWeak),
      field("catalogAssessment", &R::CatalogAssessment, kOmitEmpty),
      field("awardMemorySearched", &R::AwardMemorySearched, kOmitEmpty),
      field("awardMemoryUsed", &R::AwardMemoryUsed, kOmitEmpty),
      field("awardMemoryStatus", &R::AwardMemoryStatus, kOmitEmpty),
      field("awardMemoryWarning", &R::AwardMemoryWarning, kOmitEmpty),
      field("aiAssisted", &R::AIAssisted, kOmitEmpty),
      field("aiEngine", &R::AIEngine, kOmitEmpty),
      field("aiModel", &R::AIModel, kOmitEmpty),
      field("aiEmbeddingModel", &R::AIEmbeddingModel, kOmitEmpty),
      field("aiEmbedded", &R::AIEmbedded, kOmitEmpty),
      field("aiJudged", &R::AIJudged, kOmitEmpty),
      field("aiCandidatePool", &R::AICandidatePool, kOmitEmpty),
      field("aiWarning", &R::AIWarning, kOmitEmpty),
      field("method", &R::Method),
      field("generatedAt", &R::GeneratedAt),
  };
}

}  // namespace orvanta
