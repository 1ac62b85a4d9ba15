#pragma once

// The packaged roster of the home college.

#include <vector>

#include "roster/roster_records.hpp"

namespace orvanta {

// A new list on every call, always in the same order.
std::vector<Faculty> seedEngineeringFaculty();

}  // namespace orvanta
