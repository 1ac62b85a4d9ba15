#pragma once

// The copy of the state a matching run or the idea match computes on without
// holding a lock.

#include "core/state.hpp"

namespace orvanta {

struct App;

// An independent copy of the state: every list and every record inside it is
// the snapshot's own, and so are the baseline's maps (a missing map stays
// missing). Nothing in it is shared with the live state, whose records edits
// change in place while a run reads the snapshot. The caller holds mu in
// either mode.
State matchingSnapshotLocked(const State& state);

// The same, under the read lock of mu; the caller must not hold mu.
State matchingSnapshot(App& app);

}  // namespace orvanta
