/*
 * Turns raw fuzz input into arguments and gives the targets a repeatable world without network or
 * delays. A target views its bytes as text, then picks a branch or cuts the text into parts; these
 * are views into the input, so they last only as long as it does. Replies and time are set through
 * process-wide hooks, which must be in place before the code under test runs. Targets that need
 * files share one scratch folder per process.
 */
#include "fuzz_support.hpp"

#include <unistd.h>

#include <chrono>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "expertise/crossref_client.hpp"
#include "expertise/openalex_client.hpp"
#include "funding/json_retry.hpp"
#include "funding/nih_reporter_api.hpp"
#include "sources/grants_gov.hpp"
#include "sources/http_client.hpp"

namespace orvanta::fuzz {

std::string_view inputText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

Choice choose(std::string_view input, std::size_t branches) {
  if (input.empty()) return {};
  // The cast keeps bytes above 127 from turning negative before the modulo. branches must not be
  // 0.
  return {static_cast<unsigned char>(input[0]) % branches, input.substr(1)};
}

std::vector<std::string_view> splitParts(std::string_view input, std::size_t parts) {
  constexpr std::string_view separator = "\n--\n";
  std::vector<std::string_view> out;
  // Stops one short of parts, so the last part keeps any further separators: "a\n--\nb\n--\nc" in
  // two parts gives "a" and "b\n--\nc".
  while (out.size() + 1 < parts) {
    std::size_t at = input.find(separator);
    if (at == std::string_view::npos) break;
    out.push_back(input.substr(0, at));
    input.remove_prefix(at + separator.size());
  }
  out.push_back(input);
  // Missing parts become empty views, so callers can index all of them without checking.
  out.resize(parts);
  return out;
}

std::vector<std::string_view> lengthPrefixedParts(std::string_view input, std::size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() < parts && input.size() >= 4) {
    std::uint32_t length = 0;
    // Reads the length with its lowest byte first: bytes 2, 1, 0, 0 give 258.
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(input[i]);
    input.remove_prefix(4);
    // substr stops at the end of the input, so a length that is too large gives a shorter part.
    out.push_back(input.substr(0, length));
    // Removes the size really taken, not the stated length, which may exceed what is left.
    input.remove_prefix(out.back().size());
  }
  out.resize(parts);
  return out;
}

// The reverse of lengthPrefixedParts: "abc" becomes bytes 3, 0, 0, 0 and then the text.
std::string packParts(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    const auto length = static_cast<std::uint32_t>(part.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
    out += part;
  }
  return out;
}

void answerEveryRequest(std::string body, int status) {
  // The lambda owns the body because it is called long after this function has returned.
  setHttpTransportForTesting([body = std::move(body), status](const HttpRequest&) {
    return HttpResult{.body = body, .status = status, .error = std::nullopt};
  });
}

void settleTime() {
  // Noon local time on 10 March 2026.
  clock::setFixed(localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12));
  auto noWait = [](const Context&, std::chrono::nanoseconds) { return true; };
  setNIHPageWaitForTesting(noWait);
  setJSONRetryWaitForTesting(noWait);
  setOpenAlexWaitForTesting(noWait);
  setGrantsGovWaitForTesting(noWait);
  setCrossrefPacingIntervalForTesting(std::chrono::nanoseconds(0));
}

namespace {

const std::filesystem::path& scratchFolder() {
  // The process id keeps fuzzers running side by side out of each other's files.
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvanta-fuzz-" + std::to_string(getpid()));
  return folder;
}

}  // namespace

std::filesystem::path freshScratchFolder() {
  // Deleting first keeps files of the previous input from reaching this one.
  std::filesystem::remove_all(scratchFolder());
  std::filesystem::create_directories(scratchFolder());
  return scratchFolder();
}

void removeScratchFolder() { std::filesystem::remove_all(scratchFolder()); }

}  // namespace orvanta::fuzz
