#pragma once

// The files of a discovery index in the order the discovery_index target
// reads them from its input.

#include <array>
#include <string_view>

namespace orvanta::fuzz {

inline constexpr std::array<std::string_view, 6> discoveryIndexFiles = {
    "manifest.json", "query_model.json.gz", "projects.bin",
    "blocks.idx",    "postings.bin",        "features.bin"};

}  // namespace orvanta::fuzz
