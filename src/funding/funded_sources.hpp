#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.hpp"

namespace orvanta {

struct App;

// Makes fundedProjectSources exactly the two built-in cards in their fixed
// order: a stored card keeps its health, takes the built-in name, url and
// method; other cards are dropped. A missing ledger becomes an empty one.
// Returns whether it changed the state.
bool ensureFundedProjectSources(State& state);

// Stamps the attempt: lastChecked always; a success also lastSuccess and a
// clean retry state; a failure sets the retry flag and counts up.
void updateFundedSourceAttemptHealth(FundedProjectSourceHealth& card, std::string_view status);

// The outcome of an attempt on the card with exactly this id, with the
// attempt bookkeeping. Takes the write lock: never call it while holding mu.
void setFundedProjectSource(App& app, std::string_view id, std::string_view status,
                            std::string_view message, std::int64_t count);
// Status and message only ("QUEUED", "UPDATING"). Takes the write lock.
void markFundedProjectSourceStatus(App& app, std::string_view id, std::string_view status,
                                   std::string_view message);

}  // namespace orvanta
