#pragma once

#include <vector>

#include "ideamatch/discovery_records.hpp"

namespace orvanta {

// The programmes that funded the results, at most 12: most results first,
// then the strongest similarity, then the programme's name.
std::vector<discoveryProgramSignal> discoveryProgramSignals(
    const std::vector<discoverySearchResult>& results);

}  // namespace orvanta
