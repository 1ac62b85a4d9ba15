#include "ideamatch/neural_engine.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/text.hpp"
#include "ideamatch/idea_explain.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/neural_dense.hpp"
#include "ideamatch/neural_judge.hpp"
#include "matching/concepts.hpp"

namespace orvanta {
namespace {

constexpr std::string_view kDefaultModel = "ORVANTA MiniLM-L6-v2 INT8";

// The judge starts from the deterministic current-solicitation fit, which
// ranks the programmes that funded real awards best of all the analysis'
// measures, and the neural similarity moves it by half of its distance from
// the neutral 50, so that a neural score that knows nothing changes nothing.
// Measured on the relevance fixture's dev set (138 awards, 845 calls) with a
// TF-IDF cosine standing in for the embedding: weights 0.3, 0.5, 0.7 and 1.0
// gave MRR 0.605, 0.606, 0.600 and 0.599 (the fit alone 0.595, the stand-in
// alone 0.539) and R@10 0.862, 0.877, 0.877 and 0.855 (0.812, 0.804). The
// former blend, led by sentence dimensions that do not tell the funding
// programme apart, fell to MRR 0.274 with the neutral score and 0.380 with
// the stand-in.
constexpr double kNeuralWeight = 0.5;
constexpr double kNeutralNeural = 50;
// Where the fused fit leaves the straight move to keep within 0..100, and how
// far past 0..100 the half distance can reach at either end. The top knee is
// the lowest fit of "Excellent fit", so that a neutral score moves no band.
constexpr double kLowKnee = 10;
constexpr double kHighKnee = 82;
constexpr double kReach = kNeuralWeight * kNeutralNeural;
// A funding mechanism that does not suit the idea, a researcher who cannot
// hold the CAREER award a call is for among them.
constexpr std::int64_t kMismatchCap = 49;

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

void setNeuralViews(ideaMatchResult& r, std::int64_t score, const ideaMatchNeuralSignal* signal) {
  r.AIEmbeddingFit = ideaMatchClampScore(d(score));
  if (signal) {
    r.AIGlobalSemanticFit = ideaMatchClampScore(d(signal->Global));
    r.AICoreSemanticFit = ideaMatchClampScore(d(signal->Core));
    r.AIProgramIdentityFit = ideaMatchClampScore(d(signal->Identity));
  } else {
    r.AIGlobalSemanticFit = r.AICoreSemanticFit = r.AIProgramIdentityFit = r.AIEmbeddingFit;
  }
}

// The least a CAREER call earns for an eligible early-career researcher.
std::int64_t careerFloor(const localIdeaFacts& idea, const ideaMatchResult& r, std::int64_t neural,
                         std::int64_t mech) {
  const ideaMatchDimensionScores& dim = r.Dimensions;
  const std::int64_t science =
      ideaMatchClampScore(0.22 * d(dim.Problem) + 0.27 * d(dim.Objectives) + 0.24 * d(dim.Domain) +
                          0.15 * d(dim.Methods) + 0.12 * d(dim.Outcomes));
  const std::int64_t career = static_cast<std::int64_t>(
      std::round(0.30 * d(science) + 0.24 * d(neural) + 0.30 * d(mech) +
                 0.16 * d(std::max({dim.Outcomes, dim.Objectives, dim.ProgramIntent}))));
  if (idea.Integrates && career < 88) return 88;
  if (idea.EducationGroups >= 2 && mech >= 60 && career < 82) return 82;
  return career;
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

double ideaMatchNeuralFusedFit(std::int64_t fit, std::int64_t neural) {
  const double moved =
      d(std::clamp<std::int64_t>(fit, 0, 100)) +
      kNeuralWeight * (d(std::clamp<std::int64_t>(neural, 0, 100)) - kNeutralNeural);
  // Each end maps the span from its knee to the farthest the move can reach
  // onto what is left of 0..100, in a straight line: eased into a curve, the
  // top flattened and a strong call with a close neural score read 99 among
  // a dozen of its neighbours.
  if (moved > kHighKnee)
    return kHighKnee + (moved - kHighKnee) * (100 - kHighKnee) / (100 + kReach - kHighKnee);
  if (moved < kLowKnee) return (moved + kReach) * kLowKnee / (kLowKnee + kReach);
  return moved;
}

std::int64_t ideaMatchShownFusedFit(double fused) {
  if (fused >= 100) return 100;
  return std::min<std::int64_t>(99, ideaMatchClampScore(fused));
}

localJudgement localJudgeFit(const localIdeaFacts& idea, const Faculty& person, bool career,
                             const ideaMatchResult& r) {
  const ideaMatchDimensionScores& dim = r.Dimensions;
  const bool eligible = career && earlyCareerSelected(person);
  const std::int64_t mech = localMechanismJudge(idea, person, career, r);
  const std::int64_t memory = localProgramEvidenceSignal(r);
  const std::int64_t core = orEmbedding(r.AICoreSemanticFit, r);
  const std::int64_t neural =
      ideaMatchClampScore(0.22 * d(orEmbedding(r.AIGlobalSemanticFit, r)) + 0.55 * d(core) +
                          0.23 * d(orEmbedding(r.AIProgramIdentityFit, r)));
  const double fused = ideaMatchNeuralFusedFit(r.CurrentSolicitationFit, neural);
  std::int64_t score = ideaMatchShownFusedFit(fused);
  if (memory >= 85 && dim.ProgramIntent >= 50 && mech >= 60) {
    score = static_cast<std::int64_t>(std::round(0.94 * d(score) + 0.06 * d(memory)));
  }
  if (eligible) score = std::max(score, careerFloor(idea, r, neural, mech));
  const bool mismatch = mech <= 34 || dim.Mechanism < 28;
  if (mismatch) score = std::min<std::int64_t>(score, kMismatchCap);
  if (dim.Domain < 20 && core < 32 && memory < 75) score = std::min<std::int64_t>(score, 44);
  return {ideaMatchClampScore(d(score)), mismatch, fused};
}

ideaMatchAIStatus applyIdeaMatchNeuralScores(
    const ideaMatchEngineInput& in, const std::map<std::string, std::int64_t>& scores,
    const std::map<std::string, ideaMatchNeuralSignal>& signals, const std::string& modelName) {
  std::unordered_map<std::string_view, const Opportunity*> byID;
  for (const Opportunity& o : in.Opps) byID.emplace(o.ID, &o);
  const std::string model =
      trimSpaceView(modelName).empty() ? std::string(kDefaultModel) : modelName;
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
      if (!ideaDense)
        ideaDense.emplace(semanticProfile(in.Abstract), localAIDenseText(in.Abstract));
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
    const localJudgement judged = localJudgeFit(idea, person, career, r);
    r.AIMechanismMismatch = judged.MechanismMismatch;
    candidate.FusedFit = judged.Fused;
    const ideaMatchHistoricalValidation validated = ideaMatchAIHistoricalValidation(r, judged.Fit);
    // The neural score, precedent and the researcher move the fit, never past
    // the deterministic analysis' caps or the mismatch cap.
    const std::int64_t cap =
        judged.MechanismMismatch ? std::min(candidate.Cap, kMismatchCap) : candidate.Cap;
    const std::int64_t judge = std::min(validated.Fit, cap);
    r.AIJudgeFit = judge;
    // The judge's confidence is its own; the analysis confidence stays the
    // deterministic one, as it breaks ties between equal fits, which a
    // neutral neural score leaves as the deterministic ranking has them.
    r.AIJudgeConfidence =
        ideaMatchClampScore(0.4 * d(r.EvidenceQuality) + 0.3 * d(r.AnalysisConfidence) +
                            0.3 * d(std::max(r.CurrentSolicitationFit, r.AIEmbeddingFit)));
    r.IdeaFit = r.OverallFit = judge;
    r.AIInvestigatorFit = localInvestigatorAI(person, r);
    if (eligible) r.AIInvestigatorFit = std::max<std::int64_t>(r.AIInvestigatorFit, 90);
    if (selected) {
      r.OverallFit =
          std::min(cap, ideaMatchClampScore(0.1 * d(r.AIInvestigatorFit) + 0.9 * d(judge)));
    }
    r.Band = ideaMatchDeepFitBand(r.OverallFit);
    ideaMatchConcernsAgreeWithBand(r);
    r.StrategicAssessment = ideaMatchStrategicAssessment(r.Dimensions, r.OverallFit, selected,
                                                         r.ResearcherFit, r.IdeaProfileFit);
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
