#pragma once

// What the fuzz targets share: the input as text, a first byte that picks a
// branch, the HTTP client answered from the input instead of the network, and
// a clock and waits that make every run repeat.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::fuzz {

// The bytes libFuzzer hands over, as text.
std::string_view inputText(const std::uint8_t* data, std::size_t size);

// The first byte picks one of `branches` (0 for an empty input); the rest is
// the bytes the branch reads.
struct Choice {
  std::size_t branch = 0;
  std::string_view rest;
};
Choice choose(std::string_view input, std::size_t branches);

// Splits a text into `parts` at its first parts-1 occurrences of the
// separator line "\n--\n"; missing parts are empty.
std::vector<std::string_view> splitParts(std::string_view input, std::size_t parts);

// Binary parts, each a 4-byte little-endian length and that many bytes (cut
// at the end of the input); missing parts are empty. packParts writes them.
std::vector<std::string_view> lengthPrefixedParts(std::string_view input, std::size_t parts);
std::string packParts(const std::vector<std::string>& parts);

// From here on every HTTP request of the library is answered with this status
// and body, whatever its address.
void answerEveryRequest(std::string body, int status = 200);

// The clock stands at 2026-03-10 noon, and the pauses between pages and
// retries of the service clients end at once.
void settleTime();

// An empty folder for this process, made anew on every call.
std::filesystem::path freshScratchFolder();
// Removes that folder with what it holds, when the process is done with it.
void removeScratchFolder();

}  // namespace orvanta::fuzz
