#pragma once

// Small strict readers of date texts, shared by the date parsers of the
// program. Each reader consumes input only on success; the whole text must
// fit a layout for it to count.

#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include "core/dates.hpp"
#include "core/text.hpp"

namespace orvanta::datescan {

using Seconds = std::chrono::seconds;

inline constexpr std::array<std::string_view, 12> kMonthNames = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A cursor over one date text; each reader consumes on success only.
struct Scanner {
  std::string_view s;
  std::size_t pos = 0;

  bool done() const { return pos == s.size(); }
  bool literal(char c) {
    if (pos < s.size() && s[pos] == c) return ++pos, true;
    return false;
  }
  // One or more blanks.
  bool blanks() {
    std::size_t start = pos;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    return pos > start;
  }
  // Between minDigits and maxDigits digits, as many as present.
  std::optional<int> number(std::size_t minDigits, std::size_t maxDigits) {
    std::size_t n = 0;
    int v = 0;
    while (n < maxDigits && pos + n < s.size() && isDigit(s[pos + n]))
      v = v * 10 + (s[pos + n++] - '0');
    if (n < minDigits) return std::nullopt;
    pos += n;
    return v;
  }
  // A full English month name, or its three-letter abbreviation, any case.
  std::optional<int> month(bool abbreviated) {
    for (int m = 0; m < 12; ++m) {
      std::string_view name = abbreviated ? kMonthNames[m].substr(0, 3) : kMonthNames[m];
      if (s.size() - pos >= name.size() && asciiLower(s.substr(pos, name.size())) == name) {
        pos += name.size();
        return m + 1;
      }
    }
    return std::nullopt;
  }
};

inline std::optional<CivilDate> makeDate(std::optional<int> y, std::optional<int> m,
                                         std::optional<int> d) {
  if (!y || !m || !d) return std::nullopt;
  CivilDate date{*y, *m, *d};
  return date.valid() ? std::optional(date) : std::nullopt;
}

// "March 05, 2026" and its kin: month name, day, optional comma, year.
inline std::optional<CivilDate> readNamed(std::string_view text, bool abbreviated,
                                          std::size_t minDayDigits, bool comma) {
  Scanner sc{text};
  auto m = sc.month(abbreviated);
  if (!m || !sc.blanks()) return std::nullopt;
  auto d = sc.number(minDayDigits, 2);
  if (!d || (comma && !sc.literal(','))) return std::nullopt;
  if (!sc.blanks()) return std::nullopt;
  auto y = sc.number(4, 4);
  return sc.done() ? makeDate(y, m, d) : std::nullopt;
}

inline std::optional<CivilDate> readSlashed(std::string_view text) {
  Scanner sc{text};
  auto m = sc.number(2, 2);
  if (!m || !sc.literal('/')) return std::nullopt;
  auto d = sc.number(2, 2);
  if (!d || !sc.literal('/')) return std::nullopt;
  auto y = sc.number(4, 4);
  return sc.done() ? makeDate(y, m, d) : std::nullopt;
}

// hh:mm:ss with an optional fraction of up to nine digits, as the whole
// seconds into the day: instants are kept to the second.
inline std::optional<Seconds> readClock(Scanner& sc) {
  auto h = sc.number(2, 2);
  if (!h || !sc.literal(':')) return std::nullopt;
  auto mi = sc.number(2, 2);
  if (!mi || !sc.literal(':')) return std::nullopt;
  auto se = sc.number(2, 2);
  if (!se || *h > 23 || *mi > 59 || *se > 59) return std::nullopt;
  if (sc.literal('.') && !sc.number(1, 9)) return std::nullopt;
  return Seconds(*h * 3600 + *mi * 60 + *se);
}

}  // namespace orvanta::datescan
