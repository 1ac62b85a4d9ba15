#pragma once

// Who takes part in matching, and switching a branch of the roster on or off.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/state.hpp"

namespace orvanta {

class StateUndo;

using FacultyIDSet = std::unordered_set<std::string>;

// Positions in state.Faculty of the people who take part in matching, in
// state order: the person is enabled, and so is the department, its college
// and the college's institution (a college without a known institution counts
// as under an enabled one). People of unknown departments are left out; the
// person's own collegeId plays no part. Copies nothing.
std::vector<std::size_t> enabledFacultyIndices(const State& state);

// Copies of those people, in state order.
std::vector<Faculty> enabledFaculty(const State& state);
// The same people where they are in the state: valid while its roster stays.
std::vector<const Faculty*> enabledFacultyRefs(const State& state);

// Their ids.
FacultyIDSet enabledFacultyIDSet(const State& state);

// The ids in exactly one of the two sets, in ascending byte order.
std::vector<std::string> symmetricIDDiff(const FacultyIDSet& before, const FacultyIDSet& after);

// Sets `enabled` on every record of the kind ("institution", "college",
// "department", "faculty") with the id and on everything below it; parents
// stay as they are. True when a record of that kind had the id; an unknown
// kind changes nothing. undo keeps every flag it changes.
bool applySelectionToggle(State& state, std::string_view kind, std::string_view id, bool enabled,
                          StateUndo& undo);

}  // namespace orvanta
