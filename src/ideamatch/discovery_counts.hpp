#pragma once

// Whether the project counts of a discovery index add up. The manifest's
// projectCount bounds every ordinal a search accepts, and the block entries
// claim counts a few bytes can write, so both are checked against each other
// and against the projects file's size before either is believed. The checks
// read no block: what a block holds is checked where it is read. The status
// and the reader both ask here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ideamatch/discovery_files.hpp"
#include "ideamatch/discovery_records.hpp"

namespace orvanta {

// Why the counts lie, or none when they hold: the manifest's projectCount
// fits 32-bit ordinals and the block entries' counts sum to it, every block is full but the last
// (block b holds the ordinals from b x block size on), and every block lies inside the projects
// file of projectsSize bytes, apart from the others.
std::optional<std::string> discoveryCountsMismatch(const discoveryManifest& m,
                                                   const std::vector<discoveryBlockEntry>& blocks,
                                                   std::uint64_t projectsSize);

}  // namespace orvanta
