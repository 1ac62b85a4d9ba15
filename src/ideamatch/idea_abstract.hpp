#pragma once

// The limits of a pasted idea, counted the way the page counts them: words are
// the white-space separated parts of the trimmed idea and characters are code
// points, so the page's run button and the program agree on every idea.
// Beyond the limits, the idea must hold enough words the retrieval can read;
// otherwise every opportunity would score 0 and the ranking would say nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

inline constexpr std::int64_t kIdeaMatchMinWords = 15;
inline constexpr std::int64_t kIdeaMatchMaxCharacters = 20000;
// Distinct words the retrieval keeps (after its stop words and short tokens).
inline constexpr std::int64_t kIdeaMatchMinReadableWords = 5;

// Why an idea (already trimmed) cannot be matched. Too short and too long are
// failures of the match itself; too few readable words is refused before the
// match starts, so that a request of unreadable text runs nothing.
struct IdeaAbstractRefusal {
  bool unreadable = false;
  std::string text;
};
std::optional<IdeaAbstractRefusal> ideaMatchAbstractRefusal(std::string_view abstract);

// The distinct words of a text that the retrieval reads.
std::int64_t ideaMatchReadableWords(std::string_view text);

}  // namespace orvanta
