#include "matching/projection.hpp"

namespace orvanta {

// Matches are not computed by this version yet, so there is nothing to limit:
// the state is shown as it is.
State projectStateForSelection(const State& state) { return state; }

}  // namespace orvanta
