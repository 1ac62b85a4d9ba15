#pragma once

// The AI engines an idea match may fuse into its deterministic ranking, and
// the dispatch that picks one by the request's engine name. Each engine
// rewrites the results of the candidates it scores in place.

#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "core/state.hpp"
#include "ideamatch/idea_match_records.hpp"

namespace orvanta {

// One deeply analysed opportunity: its finished result.
struct ideaMatchDeepCandidate {
  ideaMatchResult Result{};
  // The deterministic fit before its calibration, caps and rounding, its
  // retrieval unrounded too: the calibration maps several fits near the top
  // to one shown fit, and whole points of retrieval tie near-copies of one
  // call (the same notice for trials required and not allowed); this keeps
  // their order, the closer text first.
  double BlendedFit = 0;
  // The built-in engine's fused fit before rounding (0 without it): among
  // equal fits it orders first, so that two results share a place only when
  // both the deterministic fit and the neural score tie.
  double FusedFit = 0;
  // The most the result may show (`ideaMatchFitCap`): an engine that moves
  // the fit afterwards keeps it under this.
  std::int64_t Cap = 100;
};

// What every engine receives: the idea, the snapshot, the grounding person
// (empty in idea-only mode), every deep candidate in retrieval order and the
// open opportunities.
struct ideaMatchEngineInput {
  const std::string& Abstract;
  const State& Snapshot;
  const Faculty& Selected;
  std::vector<ideaMatchDeepCandidate>& Candidates;
  const std::vector<Opportunity>& Opps;
};

// The request's engine name trimmed and lower-cased; empty means "builtin".
std::string ideaMatchEngineName(const ideaMatchRequest& req);
bool ideaMatchBuiltinEngine(const std::string& name);

// Runs the engine the request names; nothing when useAI is false or the
// engine is "deterministic". Fails for a missing key, missing neural scores or
// an unknown engine name.
Result<ideaMatchAIStatus> ideaMatchDispatchEngine(const Context& ctx, const ideaMatchRequest& req,
                                                  const ideaMatchEngineInput& in);

}  // namespace orvanta
