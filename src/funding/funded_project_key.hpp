#pragma once

#include <string>
#include <string_view>

#include "funding/funding_records.hpp"

namespace orvanta {

// The identity of an award within its source: the lower-cased source name,
// then the source's own record id, else the normalised award number, else a
// digest of title, organisation and start date. Matching keys its caches and
// fingerprints on it, so its form never changes.
std::string fundedProjectSourceKey(const FundedProject& project);

// How alike two award titles are, from 0 to 1: the Jaccard similarity of their
// term sets (lower-cased runs of letters and digits longer than two bytes,
// without common title words such as "the", "research" or "award"); 0 when
// either set is empty.
double awardTitleSimilarity(std::string_view a, std::string_view b);

}  // namespace orvanta
