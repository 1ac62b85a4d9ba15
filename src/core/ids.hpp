#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace orvanta {

// Record ids, cache keys and content fingerprints: the first 8 bytes of the
// SHA-1 of the parts joined with "|", as 16 lower-case hex digits. Stored
// states hold ids made this way, so none of that may change.
std::string stableID(std::span<const std::string_view> parts);
std::string stableID(std::span<const std::string> parts);
std::string stableID(std::initializer_list<std::string_view> parts);

// Full lower-case hex digests.
std::string sha1Hex(std::string_view data);
std::string sha256Hex(std::string_view data);
// The SHA-256 of a file's bytes, read in pieces so a large file is never
// held whole; the open or read error otherwise.
Result<std::string> sha256File(const std::string& path);
// Whether two hex digests are the same, ignoring letter case.
bool sameHexDigest(std::string_view a, std::string_view b);

}  // namespace orvanta
