#pragma once

// The built-in neural engine: fuses the scores the browser computed with its
// local embedding model into the deterministic results.

#include <cstdint>
#include <map>
#include <string>

#include "ideamatch/idea_engines.hpp"

namespace orvanta {

// Until the neural fusion is built it leaves the results as they are and
// reports no assistance.
ideaMatchAIStatus applyIdeaMatchNeuralScores(
    const ideaMatchEngineInput& in, const std::map<std::string, std::int64_t>& scores,
    const std::map<std::string, ideaMatchNeuralSignal>& signals, const std::string& modelName);

}  // namespace orvanta
