#pragma once

// The cloud AI engine's two calls to the service: embeddings through a
// process-wide cache, and the structured judge of a batch of opportunities.
// Both go through replaceable providers so another service can stand in.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "ideamatch/cloud_ai_records.hpp"
#include "ideamatch/openai_client.hpp"

namespace orvanta {

inline constexpr std::string_view kOpenAIEmbeddingModel = "text-embedding-3-large";
inline constexpr std::string_view kOpenAIJudgeModel = "gpt-5.6-sol";
inline constexpr std::size_t kEmbeddingBatchSize = 48;
inline constexpr std::size_t kJudgeBatchSize = 8;

// One embedding per text, in order, or an error.
using ideaMatchEmbeddingFunc =
    std::function<Result<std::vector<Embedding>>(const Context&, const std::vector<std::string>&)>;
// The judgments of a batch of opportunities for an idea and a researcher
// profile text (empty without a researcher).
using ideaMatchJudgeFunc = std::function<Result<std::vector<ideaMatchAIJudge>>(
    const Context&, std::string_view idea, std::string_view profile,
    const std::vector<ideaMatchAIJudgeInput>&)>;

// The providers the engine calls. At start they reach the cloud AI service
// with the configured key; tests and other services put their own in place
// (while no idea match runs).
extern ideaMatchEmbeddingFunc ideaMatchEmbeddingProvider;
extern ideaMatchJudgeFunc ideaMatchJudgeProvider;

// SHA-256 (lower-case hex) of the model name, a zero byte and the text.
std::string embeddingCacheKey(std::string_view model, std::string_view text);

// The embeddings of the texts: cached ones from the process-wide cache, the
// others from ideaMatchEmbeddingProvider in batches of at most 48, each
// cached as it arrives. The cache is never evicted: an opportunity text is
// sent to the service once per process. A failing batch ends the call;
// earlier batches stay cached.
Result<std::vector<Embedding>> cachedOpenAIEmbeddings(const Context& ctx,
                                                      const std::vector<std::string>& texts);
// Empties the cache, so that tests start from a known state.
void clearIdeaMatchEmbeddingCacheForTesting();

// One judge call for up to 8 opportunities with the configured key; no
// inputs means no call. The judgments come back as the model gave them.
Result<std::vector<ideaMatchAIJudge>> openAIJudgeBatch(
    const Context& ctx, std::string_view idea, std::string_view profile,
    const std::vector<ideaMatchAIJudgeInput>& inputs);

}  // namespace orvanta
