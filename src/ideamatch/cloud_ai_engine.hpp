#pragma once

// The cloud AI engine: embedding retrieval and a judged rescue pool over the
// deterministic results.

#include "core/context.hpp"
#include "core/error.hpp"
#include "ideamatch/idea_engines.hpp"

namespace orvanta {

// Until the cloud engine is built it leaves the results as they are and
// reports no assistance. An error it returns becomes the reply's warning.
Result<ideaMatchAIStatus> applyIdeaMatchAI(const Context& ctx, const ideaMatchEngineInput& in);

}  // namespace orvanta
