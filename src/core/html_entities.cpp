#include "core/html_entities.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/text.hpp"

namespace orvanta {
namespace {

struct NamedEntity {
  std::string_view name;  // with its ";" where the name needs one
  std::string_view text;  // UTF-8 replacement
};

constexpr NamedEntity kEntities[] = {
#include "core/html_entities_table.inc"
};
constexpr std::size_t kLongestName = 32;

const NamedEntity* findEntity(std::string_view name) {
  auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                             [](const NamedEntity& e, std::string_view n) { return e.name < n; });
  return it != std::end(kEntities) && it->name == name ? it : nullptr;
}

bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiHex(char c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(char c) {
  if (isAsciiDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// What a numeric reference in 0x80-0x9F stands for: the windows-1252 character
// of that byte (0 where windows-1252 leaves the byte undefined: keep it).
constexpr std::array<char16_t, 32> kWindows1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t numericReferenceValue(std::uint32_t n) {
  if (n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return 0xFFFD;
  if (n >= 0x80 && n <= 0x9F && kWindows1252[n - 0x80] != 0) return kWindows1252[n - 0x80];
  return n;
}

// Reads "&#..." at s[0]. Returns the bytes consumed, 0 when it is no reference.
std::size_t decodeNumeric(std::string_view s, std::string& out) {
  bool hex = s.size() > 2 && (s[2] == 'x' || s[2] == 'X');
  std::size_t i = hex ? 3 : 2;
  std::size_t start = i;
  std::uint32_t value = 0;
  for (; i < s.size() && (hex ? isAsciiHex(s[i]) : isAsciiDigit(s[i])); ++i) {
    int d = hex ? hexValue(s[i]) : s[i] - '0';
    // Saturate above the code space; the value is replaced anyway.
    value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + d;
  }
  if (i == start) return 0;
  if (i < s.size() && s[i] == ';') ++i;
  appendUTF8(out, numericReferenceValue(value));
  return i;
}

// Reads "&name" at s[0], taking the longest name in the table; the legacy
// names also match without their ";". Returns the bytes consumed or 0.
std::size_t decodeNamed(std::string_view s, std::string& out) {
  std::size_t run = 1;
  while (run < s.size() && run <= kLongestName && isAsciiAlnum(s[run])) ++run;
  std::string_view name = s.substr(1, run - 1);
  if (name.empty()) return 0;
  if (run < s.size() && s[run] == ';') {
    std::string withSemicolon = std::string(name) + ";";
    if (const NamedEntity* e = findEntity(withSemicolon)) {
      out += e->text;
      return run + 1;
    }
  }
  for (std::size_t len = name.size(); len > 0; --len) {
    if (const NamedEntity* e = findEntity(name.substr(0, len))) {
      out += e->text;
      return len + 1;
    }
  }
  return 0;
}

}  // namespace

std::string decodeHTMLEntities(std::string_view text) {
  std::size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, amp));
  out.reserve(text.size());
  while (amp != std::string_view::npos) {
    std::string_view at = text.substr(amp);
    std::size_t used =
        at.size() > 1 && at[1] == '#' ? decodeNumeric(at, out) : decodeNamed(at, out);
    if (used == 0) {
      out.push_back('&');
      used = 1;
    }
    std::size_t next = text.find('&', amp + used);
    out.append(text.substr(amp + used, next == std::string_view::npos ? next : next - amp - used));
    amp = next;
  }
  return out;
}

}  // namespace orvanta
