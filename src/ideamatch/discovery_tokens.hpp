#pragma once

// The discovery index's text model. The index builder tokenises, hashes and
// weights the past projects the same way, so none of this may change without
// a new index.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ideamatch/discovery_records.hpp"

namespace orvanta {

// Lower-cased runs of letters, decimal digits and "-", without tokens under 3
// bytes, stop words and all-digit tokens; in text order, repeats kept.
std::vector<std::string> discoveryTokens(std::string_view text);

// True for the 54 words the index leaves out.
bool isDiscoveryStopWord(std::string_view token);

// The 32-bit FNV-1a hash of the token's bytes, modulo the dimension.
std::uint32_t discoveryHashToken(std::string_view token, std::uint32_t dimension);

// A sparse unit vector: (feature, weight) pairs in feature order.
using discoveryVector = std::vector<std::pair<std::uint32_t, double>>;

// The query's features weighted idf x (1 + ln tf), scaled to unit length.
discoveryVector discoveryTextVector(const discoveryQueryModel& model, std::string_view text);

}  // namespace orvanta
