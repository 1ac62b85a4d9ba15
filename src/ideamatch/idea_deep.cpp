/*
 * Scores one opportunity against an idea and fills its result card with fits, evidence, reasons
 * and concerns. Sentence pairs, concept domain, mechanism and retrieval become eight dimension
 * scores; their blend is calibrated and bounded by a cap, and the program-memory bonus and the
 * researcher's figures are then added under that same cap. ideaMatchPeerDimensions runs the same
 * scoring over the best-retrieved candidates to get the levels ideaMatchDeepAnalyze reads from
 * idea.Peers, so it has to run first for the peer comparison to count. Both use one pair scorer,
 * which is told when the next opportunity begins.
 */
#include "ideamatch/idea_deep.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/text.hpp"
#include "ideamatch/idea_explain.hpp"
#include "matching/evidence_scorer.hpp"

namespace orvanta {
namespace {

double d(std::int64_t v) { return static_cast<double>(v); }

// Retrieval carries the fit. Alone, each sentence dimension, the concept
// domain and the mechanism ranked the funding programme of a real award far
// below retrieval (mechanism is 90 for almost every research call, methods
// and outcomes fall back to fixed values, domain follows broad concept
// words), so with their former weights they outvoted it. Problem, objectives
// and intent now only separate opportunities of like retrieval; mechanism
// acts through its caps, and domain through its cap and the explanations.
double blend(const ideaMatchDimensionScores& s, double retrieval) {
  // The weights sum to 1, so the blend stays on the 0 to 100 scale of its inputs. With Problem 60,
  // Objectives 50, ProgramIntent 40 and a retrieval of 20 it is 3 + 18.8 = 21.8. Ten more points
  // on all three sentence dimensions would add 0.6, ten more points of retrieval 9.4.
  return 0.02 * d(s.Problem) + 0.02 * d(s.Objectives) + 0.02 * d(s.ProgramIntent) +
         0.94 * retrieval;
}

// Rounds the blend to whole points, the form ideaMatchCalibratedFit takes: 21.8 becomes 22.
// ideaMatchDeepAnalyze calls blend itself where the fraction has to survive.
std::int64_t blendedFit(const ideaMatchDimensionScores& s) {
  return ideaMatchClampScore(blend(s, d(s.Retrieval)));
}

struct EvidencePairs {
  ideaMatchEvidencePair Problem, Objectives, Methods, Outcomes, Intent;

  // The order the evidence map and the reasons read them in.
  std::vector<ideaMatchEvidencePair> displayOrder() const {
    // Intent comes before Methods and Outcomes here, unlike in the field order, so a caller must
    // not index this list by the order of the fields.
    return {Problem, Objectives, Intent, Methods, Outcomes};
  }
};

// Finds the best sentence pair of each dimension. An opportunity's intent sentences also compete
// for the problem and objectives pairs, so a call that states its aims only as program intent can
// still align there.
EvidencePairs evidencePairs(const ideaMatchTextDimensions& idea, const ideaMatchTextDimensions& opp,
                            ideaMatchPairScorer& sentences) {
  auto best = [&](std::string_view label, const std::vector<std::string>& i,
                  const std::vector<std::string>& o) { return sentences.best(label, i, o); };
  // Works on a copy because the prepared opportunity is shared and its own dimensions must stay as
  // they were sorted.
  auto withIntent = [&](const std::vector<std::string>& xs) {
    std::vector<std::string> out = xs;
    out.insert(out.end(), opp.Intent.begin(), opp.Intent.end());
    return out;
  };
  EvidencePairs p;
  p.Problem = best("Scientific problem", idea.Problem, withIntent(opp.Problem));
  p.Objectives = best("Research objectives", idea.Objectives, withIntent(opp.Objectives));
  // Methods and outcomes get a fixed score when a side has no sentences for them; the other three
  // pairs keep whatever the scorer returns.
  p.Methods = ideaMatchNeutralWhenUnspecified(best("Methods / approach", idea.Methods, opp.Methods),
                                              !idea.Methods.empty(), !opp.Methods.empty());
  p.Outcomes =
      ideaMatchNeutralWhenUnspecified(best("Expected outcomes", idea.Outcomes, opp.Outcomes),
                                      !idea.Outcomes.empty(), !opp.Outcomes.empty());
  p.Intent = best("Program intent", idea.Intent, opp.Intent);
  return p;
}

// The five pairs, the mechanism's explanation and the dimension scores of
// one opportunity.
struct AnalysedDimensions {
  EvidencePairs Pairs;
  ideaMatchMechanismFit Mechanism;
  ideaMatchDimensionScores Scores;
};

// Peers and the analysed opportunity both get their scores here, which keeps the two comparable in
// ideaMatchFitCap. It does not read idea.Peers, so it can run before they are known.
AnalysedDimensions analysedDimensions(const ideaMatchIdeaSide& idea,
                                      const ideaMatchPreCandidate& pre,
                                      ideaMatchPairScorer& sentences) {
  AnalysedDimensions a;
  a.Pairs = evidencePairs(idea.Dims, pre.Prepared->Dims, sentences);
  a.Mechanism = ideaMatchMechanismCompatibility(idea.Mechanism, pre.Prepared->Mechanism);
  a.Scores = {.Problem = a.Pairs.Problem.Alignment,
              .Objectives = a.Pairs.Objectives.Alignment,
              .Methods = a.Pairs.Methods.Alignment,
              .Domain = ideaMatchConceptDomainScore(idea.Sem, pre.Semantic, pre.Coverage),
              .Outcomes = a.Pairs.Outcomes.Alignment,
              .ProgramIntent = a.Pairs.Intent.Alignment,
              .Mechanism = a.Mechanism.Score,
              .Retrieval = pre.Retrieval};
  return a;
}

// Lets ideaMatchPeerDimensions take a quartile per dimension in one loop. A dimension left out of
// this list would keep its initial value in the quartile, and a comparison with the peers on it
// would mean nothing.
constexpr std::array<std::int64_t ideaMatchDimensionScores::*, 8> kDimensionMembers = {
    &ideaMatchDimensionScores::Problem,   &ideaMatchDimensionScores::Objectives,
    &ideaMatchDimensionScores::Methods,   &ideaMatchDimensionScores::Domain,
    &ideaMatchDimensionScores::Outcomes,  &ideaMatchDimensionScores::ProgramIntent,
    &ideaMatchDimensionScores::Mechanism, &ideaMatchDimensionScores::Retrieval};

// Without a memory map, or without an entry for this opportunity, the result is a default score,
// so callers need no separate case for missing precedent.
ideaMatchProgramMemoryScore memoryOf(const ideaMatchIdeaSide& idea, const std::string& id) {
  if (!idea.Memory) return {};
  auto it = idea.Memory->find(id);
  return it == idea.Memory->end() ? ideaMatchProgramMemoryScore{} : it->second;
}

// Weighs how much the record says, how well it was retrieved and the better of objectives and
// intent. With quality 80, retrieval 20 and a better dimension of 50 it gives 40 + 6 + 10 = 56; a
// memory fit of 70 changes that to 33.6 + 4.4 + 8 + 14 = 60.
std::int64_t analysisConfidence(std::int64_t quality, const ideaMatchDimensionScores& dims,
                                std::int64_t memoryFit) {
  const double m = d(std::max(dims.Objectives, dims.ProgramIntent));
  // Below 55 the precedent is left out and its weight goes to the other three, so weak or absent
  // memory does not pull the confidence down. ideaMatchDeepAnalyze shows the memory reason from
  // the same threshold.
  if (memoryFit < 55)
    return ideaMatchClampScore(0.50 * d(quality) + 0.30 * d(dims.Retrieval) + 0.20 * m);
  return ideaMatchClampScore(0.42 * d(quality) + 0.22 * d(dims.Retrieval) + 0.16 * m +
                             0.20 * d(memoryFit));
}

// The program-memory sentence in front of the reasons.
std::string memoryReason(const ideaMatchProgramMemoryEvidence& e, bool useAI, std::int64_t bonus) {
  std::string out = fmt::format(
      "Program Memory found historical precedent in the same sponsor-program family: {} scored "
      "{}/100 against this idea, with {}/100 program-identity confidence. This is evidence of "
      "what the program has actually funded.",
      quoteText(e.Title), e.Similarity, e.LinkScore);
  // Tested before the bonus, so in AI mode the sentence names no points even when a bonus was
  // added.
  if (useAI) {
    return out +
           " In AI mode it is a bounded validation/recall signal only: it can strengthen a result "
           "only when the current solicitation and funding mechanism already pass ORVANTA's "
           "gates.";
  }
  if (bonus < 1) {
    return out +
           " It is shown as supporting evidence only and does not increase the rank because the "
           "current solicitation/mechanism gates were not strong enough.";
  }
  return out + fmt::format(
                   " It adds a bounded +{} points after the current solicitation fit is scored; "
                   "it does not replace the current solicitation.",
                   bonus);
}

constexpr std::string_view kFallbackWhy =
    "This opportunity survives the catalog-retrieval and program-purpose checks, but ORVANTA does "
    "not have enough strong evidence to call it a high-confidence match.";

// The cap of an idea and an opportunity that share too few words and
// concepts: the lowest, so a card at it is held by the catalog-retrieval check.
constexpr std::int64_t kRetrievalCap = 42;

// The cap the mechanism sets: 49 for a mismatch, 58 for a weak fit.
std::int64_t mechanismCap(std::int64_t mechanism) {
  // A mechanism score of 37 gives 49, 38 to 49 give 58, and from 50 on the result is 100, which
  // means no cap.
  if (mechanism < 38) return 49;
  return mechanism < 50 ? 58 : 100;
}

// What a card held by the program-purpose check says first among its
// reasons.
std::string mechanismCapReason(std::int64_t mechanism) {
  // The figure comes from mechanismCap, so the sentence and the bound applied to the fit cannot
  // drift apart. Call it only for a score below 50; above that it would announce a hold at 100.
  return fmt::format(
      "The program-purpose check holds this opportunity at {} or below: its funding mechanism "
      "does not suit what the idea proposes.",
      mechanismCap(mechanism));
}

// The reason of a card that no evidence speaks for: the catalog-retrieval
// check holding it, or that it passes both checks.
std::string fallbackWhy(std::int64_t cap) {
  // No other check sets 42, so the value alone tells which check held the card.
  if (cap != kRetrievalCap) return std::string(kFallbackWhy);
  return fmt::format(
      "The catalog-retrieval check holds this opportunity at {} or below: it shares too few "
      "distinctive words and concepts with the idea.",
      cap);
}
constexpr std::string_view kMemoryConcern =
    "Historical Program Memory is strong, but the current solicitation language is broader or has "
    "changed. Treat prior awards as precedent, not proof that the present version or designation "
    "will accept the idea; verify the current solicitation.";

// Grounded figures of one opportunity.
struct GroundedFit {
  // These stay 0 in idea-only mode, where groundedFit is not called.
  std::int64_t ResearcherFit = 0, ProfileFit = 0;
  std::vector<ideaMatchProfileEvidence> Evidence;
  std::vector<std::string> Publications;
};

// Combines the person's score against the opportunity with publications that fit both it and the
// idea. Both g.Scoring and pre.Opp are dereferenced and must not be null.
GroundedFit groundedFit(const ideaMatchGrounding& g, const ideaMatchPreCandidate& pre) {
  GroundedFit out;
  const FacultyMatch match = scoreFacultyEvidence(*g.Scoring, g.Person, *pre.Opp);
  out.Evidence = ideaMatchProfileEvidencePrepared(g.Publications, pre.Vec, pre.Semantic, 4);
  const std::int64_t pubStrength = ideaMatchProfileEvidenceStrength(out.Evidence);
  // The person's own match outweighs the publications: a strength of 50 and a match of 75 give 16
  // + 51 = 67.
  out.ResearcherFit = ideaMatchClampScore(0.32 * d(pubStrength) + 0.68 * d(match.Score));
  std::int64_t ideaPubStrength = 0;
  // Up to four publications are shown, but only the first three can set the strength; with none it
  // stays 0.
  for (std::size_t i = 0; i < out.Evidence.size() && i < 3; ++i)
    ideaPubStrength = std::max(ideaPubStrength, out.Evidence[i].IdeaFit);
  // IdeaResearcherScore does not depend on the opportunity, so between opportunities just the
  // publication part moves. A best idea fit of 60 and a score of 40 give 18 + 28 = 46.
  out.ProfileFit = ideaMatchClampScore(0.30 * d(ideaPubStrength) + 0.70 * d(g.IdeaResearcherScore));
  for (const auto& e : out.Evidence) out.Publications.push_back(e.Title);
  // When no publication was picked for this opportunity, the titles behind the person's match
  // stand in. That list has its own length, hence the cut to four below.
  if (out.Publications.empty())
    out.Publications.assign(match.EvidencePublications.begin(), match.EvidencePublications.end());
  if (out.Publications.size() > 4) out.Publications.resize(4);
  return out;
}

void copyOpportunity(const Opportunity& o, ideaMatchResult& r) {
  r.OpportunityID = o.ID;
  r.Title = o.Title;
  r.Sponsor = o.Sponsor;
  r.Agency = o.Agency;
  r.Number = o.Number;
  r.URL = o.URL;
  r.SourceClass = o.SourceClass;
  r.Rolling = o.Rolling;
  r.Eligibility = o.Eligibility;
  r.Deadline = ideaMatchDeadline(o);
}

}  // namespace

// The idea's silence is tested first, so when both sides say nothing the score is 62, not 68. The
// scorer's alignment is overwritten in either case, while an opportunity text it did find is kept.
ideaMatchEvidencePair ideaMatchNeutralWhenUnspecified(ideaMatchEvidencePair pair,
                                                      bool ideaHasSentences, bool oppHasSentences) {
  if (!ideaHasSentences) {
    pair.Alignment = 62;
    pair.IdeaExcerpt = "The abstract does not specify this dimension in detail.";
    if (pair.OpportunityText.empty())
      pair.OpportunityText = "No explicit requirement detected in the opportunity record.";
  } else if (!oppHasSentences) {
    pair.Alignment = 68;
    if (pair.OpportunityText.empty()) {
      pair.OpportunityText =
          "The opportunity record appears flexible on this dimension rather than prescribing a "
          "specific approach.";
    }
  }
  return pair;
}

// Stretches the low blended fits onto the scale the bands use, by linear steps between knots. A
// fit of 25 lies halfway between 20 and 30 and becomes 68 + 5 * 1.4 = 75.
std::int64_t ideaMatchCalibratedFit(std::int64_t retrievalFit) {
  // (fit, calibrated fit): every step between them is a straight line, none
  // rising less than a tenth of a point per point of fit.
  static constexpr std::array<std::pair<double, double>, 7> kKnots = {
      {{0, 0}, {15, 52}, {20, 68}, {30, 82}, {40, 90}, {60, 94}, {100, 100}}};
  // Out-of-range fits are pulled to the ends, so the search below always finds a segment.
  const std::int64_t fit = std::clamp<std::int64_t>(retrievalFit, 0, 100);
  if (fit == 100) return 100;
  const double x = static_cast<double>(fit);
  // The first knot at or above the fit closes its segment, and a fit on a knot gets that knot's
  // value. At 99 the line gives 94 + 39 * 0.15 = 99.85, which would round to 100 without the limit
  // of 99.
  for (std::size_t i = 1; i < kKnots.size(); ++i) {
    const auto [x0, y0] = kKnots[i - 1];
    const auto [x1, y1] = kKnots[i];
    // Only a whole fit reads as a whole match: rounding must not lift a
    // fit short of 100 to the top beside it.
    if (x <= x1)
      return std::min<std::int64_t>(99, ideaMatchClampScore(y0 + (x - x0) * (y1 - y0) / (x1 - x0)));
  }
  return 99;
}

std::int64_t ideaMatchFitCap(const ideaMatchDimensionScores& s, std::int64_t semantic,
                             std::int64_t coverage, std::int64_t lexical,
                             const std::optional<ideaMatchDimensionScores>& peers) {
  using D = ideaMatchDimensionScores;
  // The comparison is strict: a score equal to the peers' level escapes the cap. Without peers the
  // thresholds decide alone.
  const auto belowPeers = [&](std::int64_t D::*dim) { return !peers || s.*dim < (*peers).*dim; };
  std::int64_t cap = 100;
  // Each cap can only lower the result, so the order of the checks does not matter: a mechanism of
  // 45 sets 58, and a weak domain then brings it to 46.
  auto bound = [&cap](std::int64_t c) { cap = std::min(cap, c); };
  // The mechanism cap ignores the peers: an unsuitable funding mechanism stays unsuitable even if
  // the best-retrieved calls share it.
  bound(mechanismCap(s.Mechanism));
  // Both dimensions must be low and below their peers. Objectives 30 and intent 35 are capped
  // against peers of 40 and 38, but not against peers of 28 and 38.
  if (s.Objectives < 34 && s.ProgramIntent < 40 && belowPeers(&D::Objectives) &&
      belowPeers(&D::ProgramIntent))
    bound(49);
  if (s.Domain < 28 && s.Retrieval < 38 && belowPeers(&D::Domain)) bound(46);
  if (semantic < 20 && coverage < 22 && lexical < 28 && belowPeers(&D::Retrieval))
    bound(kRetrievalCap);
  return cap;
}

// A blend of 22 calibrates to 68 + 2 * 1.4 = 70.8, shown as 71. With a mechanism score of 45 the
// cap of 58 replaces it.
std::int64_t ideaMatchCurrentSolicitationFit(const ideaMatchDimensionScores& s,
                                             std::int64_t semantic, std::int64_t coverage,
                                             std::int64_t lexical,
                                             const std::optional<ideaMatchDimensionScores>& peers) {
  // The caps bound the fit as it is shown: before the calibration they were
  // lifted with it, so a capped call could read as an excellent one.
  return std::min(ideaMatchCalibratedFit(blendedFit(s)),
                  ideaMatchFitCap(s, semantic, coverage, lexical, peers));
}

ideaMatchDimensionScores ideaMatchPeerDimensions(const ideaMatchIdeaSide& idea,
                                                 const std::vector<ideaMatchPreCandidate>& pre,
                                                 ideaMatchPairScorer& sentences) {
  // Takes the front of the list, so the candidates must already be in retrieval order. A shorter
  // list is used whole.
  const std::size_t n = std::min<std::size_t>(pre.size(), kIdeaMatchPeers);
  std::vector<ideaMatchDimensionScores> peers;
  peers.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    sentences.nextOpportunity();
    peers.push_back(analysedDimensions(idea, pre[i], sentences).Scores);
  }
  ideaMatchDimensionScores quartile;
  // Dimensions are sorted separately, so the quartile need not match any single opportunity. Ten
  // peers give index 2, the third lowest value; fewer than four give the lowest, and none gives 0.
  for (std::int64_t ideaMatchDimensionScores::*member : kDimensionMembers) {
    std::vector<std::int64_t> xs;
    for (const auto& p : peers) xs.push_back(p.*member);
    std::sort(xs.begin(), xs.end());
    quartile.*member = xs.empty() ? 0 : xs[xs.size() / 4];
  }
  return quartile;
}

// Both pointers in the candidate must be set. The steps build on each other: the cap and the
// current fit come first, then the bonus, then grounding, and the band and explanations read the
// final OverallFit.
ideaMatchDeepCandidate ideaMatchDeepAnalyze(const ideaMatchIdeaSide& idea,
                                            const ideaMatchPreCandidate& pre,
                                            ideaMatchPairScorer& sentences) {
  const Opportunity& o = *pre.Opp;
  sentences.nextOpportunity();
  const AnalysedDimensions analysed = analysedDimensions(idea, pre, sentences);
  const EvidencePairs& pairs = analysed.Pairs;
  const ideaMatchMechanismFit& mechanism = analysed.Mechanism;
  const ideaMatchDimensionScores& dims = analysed.Scores;
  // Kept apart from the current fit, which is already bounded by it, because the bonus and the
  // grounding are added later and need the same bound. Both calls must get the same arguments.
  const std::int64_t cap =
      ideaMatchFitCap(dims, pre.SemanticScore, pre.Coverage, pre.Lexical, idea.Peers);
  const std::int64_t current = ideaMatchCurrentSolicitationFit(
      dims, pre.SemanticScore, pre.Coverage, pre.Lexical, idea.Peers);
  const ideaMatchProgramMemoryScore memory = memoryOf(idea, o.ID);
  const std::int64_t bonus = ideaMatchProgramMemoryBonus(current, dims, memory);
  // Neither the precedent nor the researcher lifts a capped call above its cap.
  const std::int64_t ideaFit = std::min(std::clamp<std::int64_t>(current + bonus, 0, 100), cap);

  // Blends with the retrieval recomputed from its parts instead of the whole-point score in dims,
  // so that candidates with the same shown fit can still be ordered.
  ideaMatchDeepCandidate out{
      .BlendedFit = blend(dims, ideaMatchRetrievalBlend(pre.Lexical, pre.Title)), .Cap = cap};
  ideaMatchResult& r = out.Result;
  copyOpportunity(o, r);
  GroundedFit grounded;
  if (idea.Grounding) {
    grounded = groundedFit(*idea.Grounding, pre);
    // The idea keeps most of the weight, and the cap is applied again because a strong researcher
    // could lift the sum: 49, 90 and 80 give 34.3 + 18 + 8 = 60.3, which a cap of 49 brings back
    // to 49.
    r.OverallFit =
        std::min(cap, ideaMatchClampScore(0.70 * d(ideaFit) + 0.20 * d(grounded.ResearcherFit) +
                                          0.10 * d(grounded.ProfileFit)));
  } else {
    r.OverallFit = ideaFit;
  }
  // Holds the fit before grounding, so the card can show the idea's own fit beside an OverallFit
  // that the researcher moved.
  r.IdeaFit = ideaFit;
  r.CurrentSolicitationFit = current;
  r.ProgramMemoryBonus = bonus;
  r.ResearcherFit = grounded.ResearcherFit;
  r.IdeaProfileFit = grounded.ProfileFit;
  r.ProgramMemoryFit = memory.Fit;
  r.ProgramMemoryEvidence = memory.Evidence;
  r.Components = {.Semantic = pre.SemanticScore,
                  .Lexical = pre.Lexical,
                  .TitleDirectorate = pre.Title,
                  .KeywordCoverage = pre.Coverage,
                  .ResearcherOpportunity = grounded.ResearcherFit,
                  .IdeaResearcher = grounded.ProfileFit};
  r.Dimensions = dims;
  r.MatchedConcepts = ideaMatchConcepts(idea.Sem, pre.Semantic, 6);
  r.SharedTerms = ideaMatchSharedTerms(idea.Top, pre.Prepared->TextCounts, idea.Spellings, 8);
  const std::vector<ideaMatchEvidencePair> ordered = pairs.displayOrder();
  r.EvidenceMap = ideaMatchConsolidateEvidencePairs(ordered);
  r.EvidenceQuality = ideaMatchEvidenceQuality(o);
  r.AnalysisConfidence = analysisConfidence(r.EvidenceQuality, dims, memory.Fit);

  // StrongLabel follows the capped and grounded fit, so the wording agrees with the number shown.
  // Grounded tells a researcher fit of 0 from having no researcher.
  const ideaMatchExplainInput explain{.D = dims,
                                      .Peers = idea.Peers,
                                      .StrongLabel = r.OverallFit >= kIdeaMatchStrongFit,
                                      .Grounded = idea.Grounding != nullptr,
                                      .ResearcherFit = grounded.ResearcherFit,
                                      .ProfileFit = grounded.ProfileFit,
                                      .MechanismText = mechanism.Text,
                                      .MechanismConcern = mechanism.Concern};
  r.Why =
      ideaMatchDetailedWhy(explain, ordered, r.MatchedConcepts, r.SharedTerms, grounded.Evidence);
  // Reasons are put in front one after the other, so the memory sentence added next ends up before
  // this one.
  if (mechanismCap(dims.Mechanism) < 100) {
    r.Why.insert(r.Why.begin(), mechanismCapReason(dims.Mechanism));
  }
  // The evidence is checked as well as the fit because front() on an empty list is undefined.
  if (memory.Fit >= 55 && !memory.Evidence.empty())
    r.Why.insert(r.Why.begin(), memoryReason(memory.Evidence.front(), idea.UseAI, bonus));
  // Reached with an empty list only when the mechanism sets no cap, since a mechanism cap has
  // already added its reason.
  if (r.Why.empty()) r.Why.push_back(fallbackWhy(cap));
  r.Concerns = ideaMatchDeepConcerns(o, explain, r.EvidenceQuality);
  // Strong precedent with weak current wording needs a warning: a memory fit of 75 with an intent
  // of 45 puts it first, even when the objectives are strong.
  if (memory.Fit >= 70 && (dims.ProgramIntent < 48 || dims.Objectives < 45))
    r.Concerns.insert(r.Concerns.begin(), std::string(kMemoryConcern));
  // Moved out only here, because ideaMatchDetailedWhy above still reads the evidence.
  r.EvidencePublications = std::move(grounded.Publications);
  r.ProfileEvidence = std::move(grounded.Evidence);
  r.Band = ideaMatchDeepFitBand(r.OverallFit);
  r.StrategicAssessment = ideaMatchStrategicAssessment(dims, r.OverallFit, explain.Grounded,
                                                       explain.ResearcherFit, explain.ProfileFit);
  r.Positioning = ideaMatchDeepPositioning(explain, r.MatchedConcepts);
  return out;
}

}  // namespace orvanta
