#pragma once

#include <string>
#include <vector>

#include "refresh/opportunity_records.hpp"

namespace orvanta {

inline constexpr std::size_t kMaxTags = 24;
inline constexpr std::size_t kMaxTagBytes = 64;

// The user's free tags cleaned for storage: white space runs folded to one
// blank, each cut to 64 bytes on a character boundary, the first form of
// each case-insensitive tag kept, at most 24, in case-insensitive order.
std::vector<std::string> normalizeOpportunityTags(const std::vector<std::string>& tags);

// The stored tags with one editor's change: the removed tags leave and the
// added ones join (compared as cleaned, without regard to case), the whole
// cleaned as above. Tags another editor stored meanwhile stay, and the
// stored form of a tag wins over an added one.
std::vector<std::string> changeOpportunityTags(const std::vector<std::string>& stored,
                                               const std::vector<std::string>& added,
                                               const std::vector<std::string>& removed);

// The user's marks of `from` (priority and pin with their times, tags), put
// on `to`: where they are carried to a new record or taken back.
void copyUserMarks(const Opportunity& from, Opportunity& to);
void copyUserMarks(const NewsItem& from, NewsItem& to);

}  // namespace orvanta
