#include "roster/roster_repairs.hpp"

namespace orvanta {

// Both repairs join with the roster's own rules; until then they leave the state as it is.
bool ensureBuiltInRosterCoverage(State&) { return false; }
bool repairNoisyFacultyResearch(State&) { return false; }

}  // namespace orvanta
