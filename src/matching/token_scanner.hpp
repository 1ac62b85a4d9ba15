#pragma once

#include <string_view>
#include <vector>

namespace orvanta::matching_detail {

// The scoring token pattern is [A-Za-z][A-Za-z0-9+.#/-]{2,}. This scanner
// returns the same leftmost-longest, non-overlapping matches, left to right,
// as a regular-expression engine would, without running one: the pattern's
// classes are pure ASCII, so a byte table decides everything.
std::vector<std::string_view> scanTokenMatches(std::string_view text);

}  // namespace orvanta::matching_detail
