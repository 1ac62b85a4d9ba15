#pragma once

// Moving match results between a run's snapshot and the live state.

#include "core/state.hpp"

namespace orvanta {

// Moves, position by position, only the match results of the snapshot's
// opportunities and signals into the live ones; every other field of the
// live records stays, so edits made while a run scored (priority, pins,
// tags, a closed-query merge's bookkeeping) survive. The lists must hold the
// same records in the same order (equal input fingerprints say so); false,
// and nothing changed, when their lengths differ.
bool commitMatchResults(State& live, State& snapshot);

// Empties every match result: matches, teams, scores and fingerprints of the
// opportunities, matches, departments and fingerprints of the signals, and
// the population fingerprint. Past recipients and signal strengths stay.
void clearMatchingResults(State& state);

}  // namespace orvanta
