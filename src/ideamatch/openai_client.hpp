#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"

namespace orvanta {

using Embedding = std::vector<double>;

// One embedding per text, in order, from the cloud AI service, made with the
// given key. No texts means no call.
Result<std::vector<Embedding>> openAIEmbedTexts(const Context& ctx,
                                                const std::vector<std::string>& texts,
                                                std::string_view key);

// Checks a candidate key with one small embeddings call. A blank key is
// accepted without a call. The configured key is not touched.
Status validateOpenAIKey(const Context& ctx, std::string_view key);

}  // namespace orvanta
