#include "ideamatch/cloud_ai_engine.hpp"

namespace orvanta {

Result<ideaMatchAIStatus> applyIdeaMatchAI(const Context&, const ideaMatchEngineInput&) {
  return ideaMatchAIStatus{};
}

}  // namespace orvanta
