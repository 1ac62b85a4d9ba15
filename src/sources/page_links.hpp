#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// One link of a page: its absolute address and its cleaned text.
struct AnchorPair {
  std::string URL;
  std::string Label;

  bool operator==(const AnchorPair&) const = default;
};

// The http(s) links of an HTML page, resolved against base, one per address
// in order of first appearance, each with the longest text it was given (the
// first of equally long ones). Only quoted addresses without a "#" count.
std::vector<AnchorPair> anchorPairs(std::string_view base, std::string_view page);

// Whether a (lower-case) link text names a funding call: it contains one of a
// fixed list of phrases, compared with exact case.
bool isOpportunityLabel(std::string_view text);

}  // namespace orvanta
