#pragma once

// The limits of a pasted idea, counted the way the page counts them: words are
// the white-space separated parts of the trimmed idea and characters are code
// points, so the page's run button and the program agree on every idea.
// Beyond the limits, the idea must be text the catalogue can read; otherwise
// every opportunity would score next to nothing and the ranking would say
// nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ideamatch/idea_retrieval.hpp"

namespace orvanta {

inline constexpr std::int64_t kIdeaMatchMinWords = 15;
inline constexpr std::int64_t kIdeaMatchMaxCharacters = 20000;
// Distinct words the catalogue must read in an idea, and the share they must
// make of the distinct words the retrieval keeps. Real award abstracts read
// 73% or more against the 845 calls of the relevance fixture; a long program
// listing can hold five English words, never a quarter.
inline constexpr std::int64_t kIdeaMatchMinReadableWords = 5;
inline constexpr double kIdeaMatchMinReadableShare = 0.25;

// Why an idea (already trimmed) is too short or too long to be matched.
std::optional<std::string> ideaMatchAbstractLimitRefusal(std::string_view abstract);

// Why an idea (already trimmed) cannot be read against this catalogue: Lorem
// ipsum, another language, a list of addresses or a program listing rank
// nothing, so they are refused with what to paste instead.
std::optional<std::string> ideaMatchUnreadableRefusal(
    std::string_view abstract, const ideaMatchDocumentFrequencies& catalogue);

}  // namespace orvanta
