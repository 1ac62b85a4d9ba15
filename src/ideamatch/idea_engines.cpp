/*
 * Picks the AI engine a request names and runs it over the deeply analysed candidates, or returns
 * an empty status when no engine applies. A missing key, incomplete neural scores and an unknown
 * name are errors, whereas a failed cloud call becomes a warning on a successful status.
 * Cancellation stays an error, so the caller can stop the match.
 */
#include "ideamatch/idea_engines.hpp"

#include <fmt/format.h>

#include "core/api_keys.hpp"
#include "core/text.hpp"
#include "ideamatch/cloud_ai_engine.hpp"
#include "ideamatch/neural_engine.hpp"

namespace orvanta {
namespace {

Result<ideaMatchAIStatus> runCloudEngine(const Context& ctx, const ideaMatchEngineInput& in) {
  if (configuredOpenAIKey().empty()) {
    return fail("OpenAI Enhanced Idea Match was selected but no OpenAI API key is configured");
  }
  // The cancel is tested before success or failure; otherwise a cancelled call would pass as a
  // mere warning below.
  Result<ideaMatchAIStatus> status = applyIdeaMatchAI(ctx, in);
  // A cancel stops the match, whichever of the engine's calls it cut short.
  if (ctx.err() || (!status && status.error().isCancelled()))
    return fail(Error("Idea Match cancelled", ErrorKind::Cancelled));
  if (status) return status;
  // A failed engine call leaves the deterministic ranking standing.
  ideaMatchAIStatus kept = ideaMatchOpenAIStatus();
  kept.Warning = status.error().text();
  return kept;
}

// The page must send a score for every open opportunity; a matcher that
// silently ranked some without the neural signal would mislead.
Status checkNeuralCoverage(const ideaMatchRequest& req, const std::vector<Opportunity>& opps) {
  // Kept apart from the count so that a page that sent nothing gets its own message. It also fails
  // when there are no open opportunities.
  if (req.LocalAIScores.empty()) {
    return fail(
        "Built-in Neural AI did not provide semantic scores. ORVANTA stopped instead of silently "
        "substituting a non-neural matcher; repair/test the built-in AI and retry");
  }
  // Counts over the whole open list, not just the candidates; scores for unknown IDs are ignored.
  std::size_t missing = 0;
  for (const Opportunity& o : opps)
    if (!req.LocalAIScores.contains(o.ID)) ++missing;
  if (missing > 0) {
    return fail(fmt::format(
        "Built-in Neural AI returned incomplete coverage: {} of {} open opportunities are "
        "missing neural scores",
        missing, opps.size()));
  }
  return {};
}

}  // namespace

std::string ideaMatchEngineName(const ideaMatchRequest& req) {
  std::string name = toLowerUnicode(trimSpace(req.AIEngine));
  return name.empty() ? "builtin" : name;
}

// Expects a name already normalised by ideaMatchEngineName, since the comparison is exact.
bool ideaMatchBuiltinEngine(const std::string& name) {
  return name == "builtin" || name == "builtin-neural" || name == "local-neural";
}

Result<ideaMatchAIStatus> ideaMatchDispatchEngine(const Context& ctx, const ideaMatchRequest& req,
                                                  const ideaMatchEngineInput& in) {
  // Tested before the name, so an unknown engine is no error while AI is off.
  if (!req.UseAI) return ideaMatchAIStatus{};
  const std::string name = ideaMatchEngineName(req);
  if (name == "openai") return runCloudEngine(ctx, in);
  if (ideaMatchBuiltinEngine(name)) {
    // Coverage is checked before the engine starts, because the engine rewrites the results in
    // place.
    if (Status covered = checkNeuralCoverage(req, in.Opps); !covered) return fail(covered.error());
    return applyIdeaMatchNeuralScores(in, req.LocalAIScores, req.LocalAISignals, req.LocalAIModel);
  }
  if (name == "deterministic") return ideaMatchAIStatus{};
  // Quotes the name as the request wrote it, not its lower-cased form.
  return fail("unknown Idea Match AI engine " + quoteText(req.AIEngine));
}

}  // namespace orvanta
