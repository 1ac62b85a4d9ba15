#pragma once

#include <string>
#include <vector>

namespace orvanta {

inline constexpr std::size_t kMaxTags = 24;
inline constexpr std::size_t kMaxTagBytes = 64;

// The user's free tags cleaned for storage: white space runs folded to one
// blank, each cut to 64 bytes on a character boundary, the first form of
// each case-insensitive tag kept, at most 24, in case-insensitive order.
std::vector<std::string> normalizeOpportunityTags(const std::vector<std::string>& tags);

}  // namespace orvanta
