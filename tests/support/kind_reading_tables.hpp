#pragma once

// How the mechanism reading fares with the tables of kind_reading_cases.hpp
// over a catalogue's calls: printed by bench_idea_mechanism_cases --tables.

#include <vector>

#include "support/mechanism_tables.hpp"

namespace orvanta::test_support {

// Per kind of proposal: how many read as their kind, and how many a call of
// their kind caps; how many research ideas read as research and how many
// calls of other kinds cap them; how many calls cap a text of neither kind.
void printKindReadingTables(const std::vector<CallReading>& calls);

}  // namespace orvanta::test_support
