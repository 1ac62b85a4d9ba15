#include "ideamatch/neural_engine.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <optional>
#include <unordered_map>

#include "core/text.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/neural_dense.hpp"
#include "ideamatch/neural_judge.hpp"
#include "matching/concepts.hpp"

namespace orvanta {
namespace {

constexpr std::string_view kDefaultModel = "ORVANTA MiniLM-L6-v2 INT8";

double d(std::int64_t x) { return static_cast<double>(x); }

std::int64_t localProgramEvidenceSignal(const ideaMatchResult& r) {
  return r.ProgramMemoryFit >= 55 ? std::min<std::int64_t>(r.ProgramMemoryFit, 100) : 0;
}

std::int64_t orEmbedding(std::int64_t view, const ideaMatchResult& r) {
  return view == 0 ? r.AIEmbeddingFit : view;
}

bool earlyCareerSelected(const Faculty& person) {
  return !person.ID.empty() && facultyEarlyCareerEligible(person);
}

void dropCareerMechanismLines(std::vector<std::string>& lines) {
  std::erase_if(lines, [](const std::string& line) {
    return toLowerUnicode(line).find("career/fellowship mechanism") != std::string::npos;
  });
}

void setNeuralViews(ideaMatchResult& r, std::int64_t score,
                    const ideaMatchNeuralSignal* signal) {
  r.AIEmbeddingFit = ideaMatchClampScore(d(score));
  if (signal) {
    r.AIGlobalSemanticFit = ideaMatchClampScore(d(signal->Global));
    r.AICoreSemanticFit = ideaMatchClampScore(d(signal->Core));
    r.AIProgramIdentityFit = ideaMatchClampScore(d(signal->Identity));
  } else {
    r.AIGlobalSemanticFit = r.AICoreSemanticFit = r.AIProgramIdentityFit = r.AIEmbeddingFit;
  }
}

std::string whyLine(const std::string& model, bool validated, bool careerIntegrated) {
  std::string line =
      "Built-in neural AI (" + model +
      ") used multi-view on-device embeddings (whole idea, scientific core/methods, and program "
      "identity) against this solicitation; ORVANTA then applied explicit scientific-objective, "
      "domain, program-intent, and funding-mechanism checks. The abstract was not sent to an AI "
      "service.";
  if (validated) {
    line +=
        " Verified same-program historical funding strengthened the AI judgment only after the "
        "current solicitation and mechanism gates passed.";
  }
  if (careerIntegrated) {
    line +=
        " ORVANTA also recognized the CAREER mechanism, validated early-career faculty role, and "
        "research-education integration.";
  }
  return line;
}

}  // namespace

bool localDomainConflict(const localIdeaFacts& idea, const Opportunity& o,
                         const ideaMatchResult& r) {
  // The cheap gate first: the call's concept profile reads its whole text.
  if (r.Dimensions.Domain >= 28) return false;
  const ConceptProfile& a = idea.CoreConcepts;
  const ConceptProfile b = localCoreConcepts(opportunitySemanticProfile(o));
  return !a.empty() && !b.empty() && semanticAffinityScore(a, b) < 20;
}

localJudgement localJudgeFit(const localIdeaFacts& idea, const Faculty& person,
                             const Opportunity& o, bool career, const ideaMatchResult& r) {
  const ideaMatchDimensionScores& dim = r.Dimensions;
  const bool eligible = career && earlyCareerSelected(person);
  const std::int64_t mech = localMechanismJudge(idea, person, career, r);
  const std::int64_t memory = localProgramEvidenceSignal(r);
  const std::int64_t core = orEmbedding(r.AICoreSemanticFit, r);
  const std::int64_t neural =
      ideaMatchClampScore(0.22 * d(orEmbedding(r.AIGlobalSemanticFit, r)) + 0.55 * d(core) +
                          0.23 * d(orEmbedding(r.AIProgramIdentityFit, r)));
  const std::int64_t science =
      ideaMatchClampScore(0.22 * d(dim.Problem) + 0.27 * d(dim.Objectives) + 0.24 * d(dim.Domain) +
                          0.15 * d(dim.Methods) + 0.12 * d(dim.Outcomes));
  const std::int64_t program = ideaMatchClampScore(0.55 * d(dim.ProgramIntent) + 0.45 * d(mech));
  const std::int64_t base = static_cast<std::int64_t>(
      std::round(0.35 * d(science) + 0.28 * d(program) + 0.27 * d(neural) +
                 0.10 * d(r.CurrentSolicitationFit)));
  std::int64_t score = base;
  if (memory >= 85 && dim.ProgramIntent >= 50 && mech >= 60) {
    score = static_cast<std::int64_t>(std::round(0.94 * d(base) + 0.06 * d(memory)));
  }
  const int educationGroups = idea.EducationGroups;
  if (eligible) {
    const std::int64_t careerFit = static_cast<std::int64_t>(std::round(
        0.30 * d(science) + 0.24 * d(neural) + 0.30 * d(mech) +
        0.16 * d(std::max({dim.Outcomes, dim.Objectives, dim.ProgramIntent}))));
    std::int64_t floor = careerFit;
    if (idea.Integrates && careerFit < 88) {
      floor = 88;
    } else if (educationGroups >= 2 && mech >= 60 && careerFit < 82) {
      floor = 82;
    }
    score = std::max(score, floor);
  }
  const bool mismatch = mech <= 34 || dim.Mechanism < 28;
  if (mismatch) score = std::min<std::int64_t>(score, 49);
  if (!(eligible && educationGroups >= 2) && score > 50 && dim.ProgramIntent < 28 &&
      dim.Objectives < 28) {
    score = 50;
  }
  if (!career && localDomainConflict(idea, o, r)) score = std::min<std::int64_t>(score, 43);
  if (dim.Domain < 20 && core < 32 && memory < 75) score = std::min<std::int64_t>(score, 44);
  return {ideaMatchClampScore(d(score)), mismatch};
}

ideaMatchAIStatus applyIdeaMatchNeuralScores(
    const ideaMatchEngineInput& in, const std::map<std::string, std::int64_t>& scores,
    const std::map<std::string, ideaMatchNeuralSignal>& signals, const std::string& modelName) {
  std::unordered_map<std::string_view, const Opportunity*> byID;
  for (const Opportunity& o : in.Opps) byID.emplace(o.ID, &o);
  const std::string model = trimSpaceView(modelName).empty() ? std::string(kDefaultModel) : modelName;
  const Faculty& person = in.Selected;
  const bool selected = !person.ID.empty();
  const bool earlyCareer = earlyCareerSelected(person);
  const localIdeaFacts idea = localIdeaFactsOf(in.Abstract);
  std::optional<std::pair<ConceptProfile, localDenseVec>> ideaDense;  // built on first need
  std::int64_t missing = 0;

  for (ideaMatchDeepCandidate& candidate : in.Candidates) {
    ideaMatchResult& r = candidate.Result;
    auto found = byID.find(r.OpportunityID);
    Opportunity none;
    const Opportunity& o = found != byID.end() ? *found->second : none;
    r.ProgramMemoryBonus = 0;
    if (auto score = scores.find(r.OpportunityID); score != scores.end()) {
      auto signal = signals.find(r.OpportunityID);
      setNeuralViews(r, score->second, signal != signals.end() ? &signal->second : nullptr);
    } else {
      if (!ideaDense) ideaDense.emplace(semanticProfile(in.Abstract), localAIDenseText(in.Abstract));
      const std::int64_t fallback = localSemanticFit(ideaDense->first, ideaDense->second, o, r);
      r.AIEmbeddingFit = r.AIGlobalSemanticFit = r.AICoreSemanticFit = r.AIProgramIdentityFit =
          fallback;
      ++missing;
    }
    // Reading the call lower-cases its whole text: once per candidate.
    const bool career = looksLikeCAREER(o);
    const bool eligible = earlyCareer && career;
    if (eligible) {
      r.Dimensions.Mechanism =
          std::max(r.Dimensions.Mechanism, localMechanismJudge(idea, person, career, r));
      dropCareerMechanismLines(r.Concerns);
      dropCareerMechanismLines(r.Positioning);
    }
    const localJudgement judged = localJudgeFit(idea, person, o, career, r);
    r.AIMechanismMismatch = judged.MechanismMismatch;
    const ideaMatchHistoricalValidation validated = ideaMatchAIHistoricalValidation(r, judged.Fit);
    const std::int64_t judge = validated.Fit;
    r.AIJudgeFit = judge;
    r.AIJudgeConfidence = ideaMatchClampScore(
        0.4 * d(r.EvidenceQuality) + 0.3 * d(r.AnalysisConfidence) +
        0.3 * d(std::max(r.CurrentSolicitationFit, r.AIEmbeddingFit)));
    r.IdeaFit = r.OverallFit = judge;
    r.AIInvestigatorFit = localInvestigatorAI(person, r);
    if (eligible) r.AIInvestigatorFit = std::max<std::int64_t>(r.AIInvestigatorFit, 90);
    if (selected) r.OverallFit = ideaMatchClampScore(0.1 * d(r.AIInvestigatorFit) + 0.9 * d(judge));
    r.AnalysisConfidence = ideaMatchClampScore(0.24 * d(r.AIEmbeddingFit) +
                                               0.46 * d(r.AIJudgeConfidence) +
                                               0.3 * d(r.EvidenceQuality));
    r.Band = ideaMatchDeepFitBand(r.OverallFit);
    r.Why.insert(r.Why.begin(), whyLine(model, validated.Validated, eligible && idea.Integrates));
  }

  ideaMatchAIStatus status;
  status.Assisted = true;
  status.Engine = "builtin-neural";
  status.Model = status.EmbeddingModel = model;
  status.Embedded = static_cast<std::int64_t>(scores.size());
  status.Judged = status.CandidatePool = static_cast<std::int64_t>(in.Candidates.size());
  if (missing > 0) {
    status.Warning = "Built-in neural AI supplied semantic scores for " +
                     std::to_string(scores.size()) + " of " + std::to_string(in.Opps.size()) +
                     " open opportunities; " + std::to_string(missing) +
                     " missing vectors used ORVANTA's compact local semantic fallback.";
  }
  return status;
}

}  // namespace orvanta
