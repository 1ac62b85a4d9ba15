/*
 * Keeps the source health cards in the state matched to the built-in list and records on them how
 * each attempt went. Both writers that take an App hold the state write lock for their whole run
 * and reach their card through cardWithID, which first rebuilds the list. An unknown id therefore
 * changes no card, though the rebuild has already taken place.
 */
#include "funding/funded_sources.hpp"

#include <algorithm>

#include "core/app.hpp"
#include "core/defaults.hpp"
#include "refresh/source_health.hpp"

namespace orvanta {

namespace {

// Copies every member but ID, Name, URL and Method. A new health member must be added here too, or
// each rebuild resets it.
void takeHealth(FundedProjectSourceHealth& card, const FundedProjectSourceHealth& stored) {
  card.Status = stored.Status;
  card.Message = stored.Message;
  card.Count = stored.Count;
  card.LastChecked = stored.LastChecked;
  card.LastSuccess = stored.LastSuccess;
  card.NeedsRetry = stored.NeedsRetry;
  card.ConsecutiveFailures = stored.ConsecutiveFailures;
}

// The card with exactly this id, after the list is rebuilt; null when none.
FundedProjectSourceHealth* cardWithID(State& state, std::string_view id) {
  // The rebuild replaces the whole list, so a card pointer from an earlier call must not be used
  // after this one.
  ensureFundedProjectSources(state);
  for (auto& card : state.FundedProjectSources) {
    if (card.ID == id) return &card;
  }
  return nullptr;
}

}  // namespace

bool ensureFundedProjectSources(State& state) {
  std::vector<FundedProjectSourceHealth> cards = builtInFundedProjectSources();
  for (auto& card : cards) {
    // A later stored card with the same id replaces an earlier one.
    auto stored =
        std::find_if(state.FundedProjectSources.rbegin(), state.FundedProjectSources.rend(),
                     [&](const auto& s) { return s.ID == card.ID; });
    if (stored != state.FundedProjectSources.rend()) takeHealth(card, *stored);
  }
  // Compared before the move below empties cards, and before markPresent hides that the ledger was
  // null.
  bool changed = !(state.FundedProjectSources == List<FundedProjectSourceHealth>(cards)) ||
                 state.FundedProjects.isNull();
  state.FundedProjectSources = std::move(cards);
  state.FundedProjects.markPresent();
  return changed;
}

void updateFundedSourceAttemptHealth(FundedProjectSourceHealth& card, std::string_view status) {
  updateSourceAttemptHealth(card, status);
}

void setFundedProjectSource(App& app, std::string_view id, std::string_view status,
                            std::string_view message, std::int64_t count) {
  StateWriteLock lock(app);
  FundedProjectSourceHealth* card = cardWithID(app.state, id);
  if (!card) return;
  card->Status = status;
  card->Message = message;
  card->Count = count;
  updateFundedSourceAttemptHealth(*card, status);
}

void markFundedProjectSourceStatus(App& app, std::string_view id, std::string_view status,
                                   std::string_view message) {
  StateWriteLock lock(app);
  FundedProjectSourceHealth* card = cardWithID(app.state, id);
  if (!card) return;
  card->Status = status;
  card->Message = message;
}

}  // namespace orvanta
