#pragma once

#include <string>

#include "funding/funding_records.hpp"

namespace orvanta {

// The identity of an award within its source: the lower-cased source name,
// then the source's own record id, else the normalised award number, else a
// digest of title, organisation and start date. Matching keys its caches and
// fingerprints on it, so its form never changes.
std::string fundedProjectSourceKey(const FundedProject& project);

}  // namespace orvanta
