#pragma once

#include <vector>

#include "core/state.hpp"

namespace orvanta {

// The people who take part in matching, in state order: the person is
// enabled, and so is the department, its college and the college's
// institution (a college without a known institution counts as under an
// enabled one). People of unknown departments are left out.
std::vector<Faculty> enabledFaculty(const State& state);

}  // namespace orvanta
