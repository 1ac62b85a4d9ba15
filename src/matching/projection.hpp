#pragma once

// The enabled-people view: the state as users see it, with the match, team
// and signal-match lists limited to the people who take part in matching.

#include "core/state.hpp"

namespace orvanta {

// The only lists the view changes.
struct SelectionLists {
  List<Opportunity> Opportunities{};
  List<NewsItem> News{};
};

// Copies of the opportunities and signals with matches and teams of people
// outside the enabled set removed: match and team scores are the best kept
// ones, kept teams are ranked again from 1, and a signal's departments are
// those its kept matches name, in the order of the department list. Reads the
// state only; the caller holds at least the read lock of mu.
SelectionLists projectSelectionLists(const State& state);

// The whole state with those lists in place of its own. The caller holds at
// least the read lock of mu.
State projectStateForSelection(const State& state);

}  // namespace orvanta
