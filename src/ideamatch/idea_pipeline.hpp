#pragma once

// The idea match pipeline: validates the idea, retrieves and compares every
// open opportunity, runs the deep analysis on each, lets an AI engine fuse its
// signal, ranks the whole catalogue and assembles the reply. It reads a
// snapshot of the state and stores nothing.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/context.hpp"
#include "core/error.hpp"
#include "core/state.hpp"
#include "ideamatch/idea_match_records.hpp"

namespace orvanta {

using ideaMatchProgressFunc =
    std::function<void(std::string_view stage, std::string_view detail, std::int64_t completed,
                       std::int64_t total, std::int64_t percent)>;

// Nothing without a callback; else the percentage clamped to 0..99.
void ideaMatchReportProgress(const ideaMatchProgressFunc& progress, std::string_view stage,
                             std::string_view detail, std::int64_t completed, std::int64_t total,
                             std::int64_t percent);

// The number of results to return for a requested count.
std::int64_t ideaMatchEffectiveResultCount(std::int64_t requested);

// The whole match. A cancelled context fails with a cancellation error whose
// text is "Idea Match cancelled"; every other failure's text is the reply's.
Result<ideaMatchResponse> buildIdeaMatchWithContextProgress(const Context& ctx, const State& s,
                                                            const ideaMatchRequest& req,
                                                            const ideaMatchProgressFunc& progress);

}  // namespace orvanta
