#pragma once

// The deep analysis of one opportunity against the idea: five evidence
// pairs, domain and mechanism, the current-solicitation fit and its caps, the
// program-memory bonus, grounding, confidence and the explanations.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "ideamatch/idea_catalogue.hpp"
#include "ideamatch/idea_engines.hpp"
#include "ideamatch/idea_fit.hpp"
#include "ideamatch/idea_mechanism.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/idea_sentences.hpp"
#include "ideamatch/program_memory.hpp"
#include "matching/scoring_context.hpp"

namespace orvanta {

// One opportunity after the broad comparison; the opportunity is the
// request's own copy of the open list and its preparation is held by the
// request, both outliving the candidates.
struct ideaMatchPreCandidate {
  const Opportunity* Opp = nullptr;
  const ideaMatchPreparedOpportunity* Prepared = nullptr;
  ConceptProfile Semantic{};
  TermMap Vec{};
  std::int64_t SemanticScore = 0, Lexical = 0, Title = 0, Coverage = 0, Retrieval = 0;
};

// The grounding researcher, prepared once per request.
struct ideaMatchGrounding {
  Faculty Person;
  std::shared_ptr<ScoringContext> Scoring;
  std::int64_t IdeaResearcherScore = 0;  // the person's score against the idea itself
  std::vector<ideaMatchPreparedPublication> Publications;
};

// The idea's side of every comparison, prepared once per request.
struct ideaMatchIdeaSide {
  std::string Abstract;
  const TermMap& IDF;
  ConceptProfile Sem{};
  std::vector<ideaWeightedToken> Top{};
  ideaMatchSpellings Spellings{};  // how the abstract writes its tokens
  ideaMatchTextDimensions Dims{};
  ideaMatchMechanismReading Mechanism{};          // of the abstract
  const ideaMatchGrounding* Grounding = nullptr;  // null in idea-only mode
  const std::map<std::string, ideaMatchProgramMemoryScore>* Memory = nullptr;
  // What the best-retrieved opportunities reach on each dimension, which the
  // concerns compare each opportunity's dimensions to.
  std::optional<ideaMatchDimensionScores> Peers{};
  bool UseAI = false;
};

// How many of the best-retrieved opportunities an opportunity is compared to.
inline constexpr std::size_t kIdeaMatchPeers = 10;

// The lower quartile of each dimension over the first kIdeaMatchPeers
// opportunities in retrieval order: what three in four of the idea's own best
// candidates reach. Measured on real awards, the median called the funding
// programme's domain weak at first place in 15 of 65 awards, the lower
// quartile in 8 (the thresholds alone: 24).
ideaMatchDimensionScores ideaMatchPeerDimensions(const ideaMatchIdeaSide& idea,
                                                 const std::vector<ideaMatchPreCandidate>& pre,
                                                 ideaMatchPairScorer& sentences);

// The scorer keeps the idea's sentence features for the whole request.
ideaMatchDeepCandidate ideaMatchDeepAnalyze(const ideaMatchIdeaSide& idea,
                                            const ideaMatchPreCandidate& pre,
                                            ideaMatchPairScorer& sentences);

// The fixed pair rule for methods and outcomes when one side says nothing.
ideaMatchEvidencePair ideaMatchNeutralWhenUnspecified(ideaMatchEvidencePair pair,
                                                      bool ideaHasSentences, bool oppHasSentences);

// The retrieval-led fit on the scale its bands are read on. Cosines of
// whole texts are small, so the fit itself stays low: on real awards against
// 845 open calls (the relevance fixture's dev set), the programme that funded
// an award scored 9..56 (median 17) when it ranked first, while the results
// ranked 50th or lower scored 10 at most. The knots put "Possible fit" (52)
// at 15, "Strong fit" (68) at 20 and "Excellent fit" (82) at 30; above, the
// calibration keeps rising to 100 at a fit of 100, so a call's own text
// pasted as the idea (fits of 80 and more) stays apart from calls that only
// share its field (fits near 50). Each whole step of the fit below 30 moves
// the calibrated fit by a point or more, ten steps anywhere by a point or
// more, and only a fit of 100 reads 100; the ranking orders equal
// calibrated fits by the fit itself.
std::int64_t ideaMatchCalibratedFit(std::int64_t retrievalFit);

// The most a result may show, after the calibration: 49 for a funding
// mechanism that does not suit the idea (58 for a doubtful one), 49 when
// neither the objectives nor the program intent align, 46 for a weakly
// connected domain of a weakly retrieved call, 42 when the texts share almost
// nothing; 100 when no cap applies. As the concerns do, the caps on
// objectives and intent, domain and shared words apply only below what the
// idea's best-retrieved calls reach (peers, when known): their thresholds
// were set where fits were high, and on real awards (the relevance
// fixture's dev set) the funding programme falls under them when the whole
// idea aligns weakly with every call (applied alone they took the share of
// first-placed right programmes read "Possible fit" or better from 77% to
// 54%; with the peers, 74%).
std::int64_t ideaMatchFitCap(const ideaMatchDimensionScores& d, std::int64_t semantic,
                             std::int64_t coverage, std::int64_t lexical,
                             const std::optional<ideaMatchDimensionScores>& peers = std::nullopt);

// The current-solicitation fit: the weighted blend of the dimensions,
// calibrated, then bounded by its caps.
std::int64_t ideaMatchCurrentSolicitationFit(
    const ideaMatchDimensionScores& d, std::int64_t semantic, std::int64_t coverage,
    std::int64_t lexical, const std::optional<ideaMatchDimensionScores>& peers = std::nullopt);

}  // namespace orvanta
