#pragma once

// The packaged roster of the home college.

#include <string_view>
#include <vector>

#include "roster/roster_records.hpp"

namespace orvanta {

// The 179 packaged people of the nine built-in departments, as a new list on
// every call (updatedAt is the time of the call), always in the same order.
std::vector<Faculty> seedEngineeringFaculty();

// The same with profile URLs made from the real engineering host whatever the
// setting: what a state saved before people kept their URL's origin may hold.
std::vector<Faculty> seedEngineeringFacultyFromRealHosts();

// The packaged people of one department, in packaged order; empty for any id
// that is not a built-in department's.
std::vector<Faculty> seedFacultyForDept(std::string_view departmentID);

}  // namespace orvanta
