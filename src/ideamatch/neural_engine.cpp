#include "ideamatch/neural_engine.hpp"

namespace orvanta {

ideaMatchAIStatus applyIdeaMatchNeuralScores(const ideaMatchEngineInput&,
                                             const std::map<std::string, std::int64_t>&,
                                             const std::map<std::string, ideaMatchNeuralSignal>&,
                                             const std::string&) {
  return {};
}

}  // namespace orvanta
