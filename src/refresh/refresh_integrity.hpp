#pragma once

#include "core/state.hpp"

namespace orvanta {

// Infers an empty opportunity or funded-project refresh status from the
// stored records of a state saved by an earlier version.
void inferLegacyRefreshIntegrity(State& state);

}  // namespace orvanta
