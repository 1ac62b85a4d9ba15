#pragma once

// Load-time repairs of the roster.

#include "core/state.hpp"

namespace orvanta {

// Rebuilds each built-in department's people from the packaged and stored
// ones. Returns whether it changed the state.
bool ensureBuiltInRosterCoverage(State& state);
// Replaces research texts that are copied web-site navigation. Returns
// whether it changed the state.
bool repairNoisyFacultyResearch(State& state);

}  // namespace orvanta
