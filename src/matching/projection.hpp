#pragma once

// The enabled-people view: the state as users see it, with the match, team
// and signal-match lists limited to the people who take part in matching.

#include "core/state.hpp"

namespace orvanta {

// The whole state with copies of the opportunities and signals in which
// matches and teams of people outside the enabled set are removed: match and
// team scores are the best kept ones, kept teams are ranked again from 1, and
// a signal's departments are those its kept matches name, in the order of the
// department list. People, awards and every other member are the state's.
// Reads the state only; the caller holds at least the read lock of mu.
State projectStateForSelection(const State& state);

}  // namespace orvanta
