#include "ideamatch/program_memory.hpp"

namespace orvanta {

std::map<std::string, ideaMatchProgramMemoryScore> ideaMatchProgramMemoryForOpportunities(
    std::string_view, const std::vector<Opportunity>&, const std::vector<FundedProject>&) {
  return {};
}

ideaMatchAwardMemoryFetcher ideaMatchFetchNSFAwardMemory = [](const Context&, std::string_view) {
  return ideaMatchAwardMemoryFetchResult{};
};

}  // namespace orvanta
