#pragma once

#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace orvanta {

// Every non-overlapping match of re in text, left to right: the text of the
// given capture group (0 for the whole match). Each search starts inside the
// whole text, so \b still sees the character before the start.
std::vector<std::string_view> patternMatches(const re2::RE2& re, std::string_view text,
                                             int group = 0);

}  // namespace orvanta
