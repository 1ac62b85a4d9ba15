#pragma once

// The built-in neural engine: fuses the scores the browser computed with its
// local embedding model into the deterministic results, through a local judge
// led by the deterministic fit and the neural similarity, with the CAREER
// mechanism's gates, an investigator fit and historical precedent. Nothing
// leaves the machine.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "ideamatch/idea_engines.hpp"
#include "ideamatch/neural_judge.hpp"

namespace orvanta {

struct localJudgement {
  std::int64_t Fit = 0;
  bool MechanismMismatch = false;
  // The fused fit before rounding, which orders equal fits.
  double Fused = 0;
};

// The deterministic fit moved by half of the neural score's distance from the
// neutral 50, and kept within 0..100 by compressing both ends in straight
// lines instead of clamping them: strictly increasing in the fit and in the
// neural score, equal to the moved fit from 10 to 82 (with a neutral score,
// the fit itself, so no band moves), and 100 only when both are 100. Clamped,
// a strong fit with an ordinary neural score read 100 beside calls it
// outranked.
double ideaMatchNeuralFusedFit(std::int64_t fit, std::int64_t neural);
// The fit a fused fit shows: rounded, and below 100 unless it is 100.
std::int64_t ideaMatchShownFusedFit(double fused);

// The judge fit of the result, whose AI views are already set; career says
// whether the call looks like CAREER. The deterministic current-solicitation
// fit leads and the neural views move it from their neutral 50; the
// sentence dimensions, which do not tell the funding programme apart, no
// longer outvote either: they act only through the CAREER floor of an
// eligible researcher and the programme-memory gates. Caps: 49 for a
// funding-mechanism mismatch (a selected researcher who cannot hold a CAREER
// award among them), 44 when the domain and the neural core both read as
// unrelated. The engine then keeps the fit it shows under the deterministic
// analysis' caps as well.
localJudgement localJudgeFit(const localIdeaFacts& idea, const Faculty& person, bool career,
                             const ideaMatchResult& r);

// Rewrites the candidates' results in place; never fails.
ideaMatchAIStatus applyIdeaMatchNeuralScores(
    const ideaMatchEngineInput& in, const std::map<std::string, std::int64_t>& scores,
    const std::map<std::string, ideaMatchNeuralSignal>& signals, const std::string& modelName);

}  // namespace orvanta
