#include "funding/funded_sources.hpp"

#include <algorithm>

#include "core/defaults.hpp"

namespace orvanta {

namespace {

void takeHealth(FundedProjectSourceHealth& card, const FundedProjectSourceHealth& stored) {
  card.Status = stored.Status;
  card.Message = stored.Message;
  card.Count = stored.Count;
  card.LastChecked = stored.LastChecked;
  card.LastSuccess = stored.LastSuccess;
  card.NeedsRetry = stored.NeedsRetry;
  card.ConsecutiveFailures = stored.ConsecutiveFailures;
}

}  // namespace

bool ensureFundedProjectSources(State& state) {
  std::vector<FundedProjectSourceHealth> cards = builtInFundedProjectSources();
  for (auto& card : cards) {
    auto stored = std::find_if(state.FundedProjectSources.begin(), state.FundedProjectSources.end(),
                               [&](const auto& s) { return s.ID == card.ID; });
    if (stored != state.FundedProjectSources.end()) takeHealth(card, *stored);
  }
  bool changed = !(state.FundedProjectSources == List<FundedProjectSourceHealth>(cards)) ||
                 state.FundedProjects.isNull();
  state.FundedProjectSources = std::move(cards);
  state.FundedProjects.markPresent();
  return changed;
}

}  // namespace orvanta
