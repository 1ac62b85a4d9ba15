#include "matching/token_scanner.hpp"

#include <array>
#include <cstdint>

namespace orvanta::matching_detail {

namespace {

enum : uint8_t { kBody = 1, kStart = 2 };

constexpr std::array<uint8_t, 256> makeClassTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kBody | kStart;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kBody | kStart;
  for (int c = '0'; c <= '9'; ++c) t[c] = kBody;
  for (char c : {'+', '.', '#', '/', '-'}) t[static_cast<unsigned char>(c)] = kBody;
  return t;
}

constexpr auto kClass = makeClassTable();

bool has(char c, uint8_t flag) { return (kClass[static_cast<unsigned char>(c)] & flag) != 0; }

}  // namespace

std::vector<std::string_view> scanTokenMatches(std::string_view text) {
  std::vector<std::string_view> matches;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (!has(text[i], kStart)) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < n && has(text[end], kBody)) ++end;
    // Every later start inside this run has a shorter tail, so a run too short
    // here is too short everywhere in it.
    if (end - i >= 3) matches.push_back(text.substr(i, end - i));
    i = end;
  }
  return matches;
}

}  // namespace orvanta::matching_detail
