#pragma once

// Program memory: what past funded projects say about each current
// opportunity, and the live NSF award search that widens that memory. This
// file holds the seams the pipeline calls; until program memory is built they
// find nothing, and the pipeline runs as if no precedent existed.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "funding/funding_records.hpp"
#include "ideamatch/idea_match_records.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

// The program-memory fit of one opportunity and the past awards behind it.
struct ideaMatchProgramMemoryScore {
  std::int64_t Fit = 0;
  std::vector<ideaMatchProgramMemoryEvidence> Evidence;
};

// What the live NSF award search found; it never fails the match.
struct ideaMatchAwardMemoryFetchResult {
  std::vector<FundedProject> Projects;
  std::int64_t Searched = 0;
  std::vector<std::string> Queries;
  std::string Status;
  std::string Warning;
};

// Per open opportunity id, its program-memory score; an opportunity missing
// from the map has fit 0 and no evidence.
std::map<std::string, ideaMatchProgramMemoryScore> ideaMatchProgramMemoryForOpportunities(
    std::string_view abstract, const std::vector<Opportunity>& opps,
    const std::vector<FundedProject>& projects);

// The live search, replaceable (tests, and program memory when it lands).
using ideaMatchAwardMemoryFetcher =
    std::function<ideaMatchAwardMemoryFetchResult(const Context&, std::string_view abstract)>;
extern ideaMatchAwardMemoryFetcher ideaMatchFetchNSFAwardMemory;

}  // namespace orvanta
