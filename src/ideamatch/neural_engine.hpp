#pragma once

// The built-in neural engine: fuses the scores the browser computed with its
// local embedding model into the deterministic results, through a local judge
// with funding-mechanism, scientific-objective, programme-intent and domain
// gates, an investigator fit and historical precedent. Nothing leaves the
// machine.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "ideamatch/idea_engines.hpp"
#include "ideamatch/neural_judge.hpp"

namespace orvanta {

// Both sides name table concepts (education aside) and share almost none of
// them while the domain dimension is low too.
bool localDomainConflict(const localIdeaFacts& idea, const Opportunity& o,
                         const ideaMatchResult& r);

struct localJudgement {
  std::int64_t Fit = 0;
  bool MechanismMismatch = false;
};

// The judge fit of the result, whose AI views are already set; career says
// whether the call looks like CAREER.
localJudgement localJudgeFit(const localIdeaFacts& idea, const Faculty& person,
                             const Opportunity& o, bool career, const ideaMatchResult& r);

// Rewrites the candidates' results in place; never fails.
ideaMatchAIStatus applyIdeaMatchNeuralScores(
    const ideaMatchEngineInput& in, const std::map<std::string, std::int64_t>& scores,
    const std::map<std::string, ideaMatchNeuralSignal>& signals, const std::string& modelName);

}  // namespace orvanta
