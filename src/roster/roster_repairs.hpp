#pragma once

// Load-time repairs of the roster.

#include "core/state.hpp"

namespace orvanta {

// Rebuilds each built-in department's people from the packaged and stored ones.
void ensureBuiltInRosterCoverage(State& state);
// Replaces research texts that are copied web-site navigation.
void repairNoisyFacultyResearch(State& state);

}  // namespace orvanta
