#pragma once

// The cloud AI engine ("openai"): embeds the idea and every open opportunity
// through the cloud AI service and fuses the cosine fit into every result,
// then has the service's language model judge a bounded pool of promising
// opportunities and fuses the judgments under fixed caps and gates.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "core/state.hpp"
#include "ideamatch/idea_engines.hpp"
#include "ideamatch/openai_client.hpp"

namespace orvanta {

inline constexpr std::size_t kCloudAIPoolSize = 72;

// The engine's status before it has done anything: engine "openai" and its
// two models, not assisted.
ideaMatchAIStatus ideaMatchOpenAIStatus();

// 0..100 from the cosine of two embeddings: (cosine - 0.2) / 0.65 x 100,
// rounded and limited; 0 when their lengths differ, either is empty or has
// no length.
std::int64_t embeddingFit(const Embedding& a, const Embedding& b);

// The text embedded for an opportunity: its fields line by line, cut to
// 9,000 bytes at a whole character.
std::string ideaMatchAIText(const Opportunity& o);

// The researcher's name, role, institution, department, validated topics and
// publication titles, line by line; empty when nobody is selected.
std::string compactFacultyAIProfile(const State& s, const Faculty& person);

// The ids of at most maxPool candidates worth judging (72 when maxPool <= 0):
// the leaders by solicitation, embedding and programme-memory fit, plus
// strong mechanisms while room is left.
std::set<std::string> ideaMatchAICandidatePool(
    const std::vector<ideaMatchDeepCandidate>& candidates, std::int64_t maxPool);

// Rewrites the candidates' results with the service's embeddings and
// judgments. Fails, changing nothing, without a key or when the embeddings
// fail; failing judge batches only add to the status warning.
Result<ideaMatchAIStatus> applyIdeaMatchAI(const Context& ctx, const ideaMatchEngineInput& in);

}  // namespace orvanta
