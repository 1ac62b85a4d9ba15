#pragma once

// Load-time repairs of the roster.

#include "core/state.hpp"

namespace orvanta {

// A record sharing its id with an earlier record of its kind (a state saved
// when a new record could take the id of a renamed or moved one) gets an id
// no record of its kind holds; what points at the id stays with the first
// record, which had it first. Each is logged, naming both. Returns whether
// it changed the state.
bool separateSharedRecordIDs(State& state);

// A person whose college is not her department's is placed under her
// department's college, where the roster shows her and a delete of the other
// college cannot take her along; logged. A person whose department the state
// does not hold is left as she is. Returns whether it changed the state.
bool placePeopleInTheirDepartmentsCollege(State& state);

// Rebuilds each built-in department's people from the packaged and stored
// ones: packaged people return unless tombstoned, stored people are kept (a
// stored record of a packaged person takes its place, its texts and its
// enabled flag win), roster status labels and department counts are renewed.
// Returns whether it changed the state.
bool ensureBuiltInRosterCoverage(State& state);

// Replaces research texts that are copied web-site navigation with the
// packaged research, then cleans research that lists other roster people.
// Research of people the user edited or added is left as they wrote it.
// Returns whether it changed the state.
bool repairNoisyFacultyResearch(State& state);

// Drops from each person's research the segments that read like other roster
// people's entries. Research the user typed or imported (userEdited, manual)
// is left as it is. Returns whether it changed any research.
bool cleanFacultyResearchNameContamination(List<Faculty>& people);

}  // namespace orvanta
