#pragma once

#include "core/state.hpp"

namespace orvanta {

// Makes fundedProjectSources exactly the two built-in cards in their fixed
// order: a stored card keeps its health, takes the built-in name, url and
// method; other cards are dropped. A missing ledger becomes an empty one.
// Returns whether it changed the state.
bool ensureFundedProjectSources(State& state);

}  // namespace orvanta
