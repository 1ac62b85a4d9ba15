// The date reader of Grants.gov replies: search hits write "03/05/2026",
// details "Mar 05, 2026 12:00:00 AM EST" or free text with dates in it.

#include <array>
#include <optional>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "sources/grants_gov.hpp"

namespace orvanta {
namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
char asciiLowerChar(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads a layout left to right; every read consumes only on success.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  bool done() const { return pos_ == s_.size(); }

  bool literal(std::string_view t) {
    if (s_.substr(pos_, t.size()) != t) return false;
    pos_ += t.size();
    return true;
  }

  // A number of minDigits to maxDigits digits (as many as there are) in [lo, hi].
  std::optional<int> number(size_t minDigits, size_t maxDigits, int lo, int hi) {
    size_t n = 0;
    int v = 0;
    while (n < maxDigits && pos_ + n < s_.size() && isAsciiDigit(s_[pos_ + n])) {
      v = v * 10 + (s_[pos_ + n] - '0');
      ++n;
    }
    if (n < minDigits || v < lo || v > hi) return std::nullopt;
    pos_ += n;
    return v;
  }

  // A three-letter English month abbreviation in any letter case, as 1-12.
  std::optional<int> monthAbbreviation() {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (pos_ + 3 > s_.size()) return std::nullopt;
    std::string word;
    for (size_t i = 0; i < 3; ++i) word.push_back(asciiLowerChar(s_[pos_ + i]));
    for (size_t m = 0; m < kMonths.size(); ++m) {
      if (word == kMonths[m]) {
        pos_ += 3;
        return static_cast<int>(m + 1);
      }
    }
    return std::nullopt;
  }

  // A time-zone abbreviation: three capitals ("EST", "UTC"), or four or five
  // ending in "T" ("AKST", "CHAST").
  bool zoneAbbreviation() {
    size_t n = 0;
    while (pos_ + n < s_.size() && isUpper(s_[pos_ + n])) ++n;
    const bool ok = n == 3 || ((n == 4 || n == 5) && s_[pos_ + n - 1] == 'T');
    if (ok) pos_ += n;
    return ok;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

std::optional<CivilDate> validDate(std::optional<int> y, std::optional<int> m,
                                   std::optional<int> d) {
  if (!y || !m || !d) return std::nullopt;
  CivilDate date{*y, *m, *d};
  if (!date.valid()) return std::nullopt;
  return date;
}

// "Mar 05, 2026 03:04:05 PM EST" or "Mar 5, 2026 ..." (a day of one or two
// digits covers both forms the service writes).
std::optional<CivilDate> readMonthDayYearClock(std::string_view text) {
  Scanner s(text);
  auto month = s.monthAbbreviation();
  if (!month || !s.literal(" ")) return std::nullopt;
  auto day = s.number(1, 2, 1, 31);
  if (!day || !s.literal(", ")) return std::nullopt;
  auto year = s.number(4, 4, 0, 9999);
  if (!year || !s.literal(" ")) return std::nullopt;
  if (!s.number(2, 2, 0, 12) || !s.literal(":") || !s.number(2, 2, 0, 59) || !s.literal(":") ||
      !s.number(2, 2, 0, 59) || !s.literal(" ")) {
    return std::nullopt;
  }
  if (!(s.literal("AM") || s.literal("PM")) || !s.literal(" ")) return std::nullopt;
  if (!s.zoneAbbreviation() || !s.done()) return std::nullopt;
  return validDate(year, month, day);
}

// "2026-03-05-15-04-05".
std::optional<CivilDate> readDashedTimestamp(std::string_view text) {
  Scanner s(text);
  auto year = s.number(4, 4, 0, 9999);
  if (!year || !s.literal("-")) return std::nullopt;
  auto month = s.number(2, 2, 1, 12);
  if (!month || !s.literal("-")) return std::nullopt;
  auto day = s.number(2, 2, 1, 31);
  if (!day || !s.literal("-")) return std::nullopt;
  if (!s.number(2, 2, 0, 23) || !s.literal("-") || !s.number(2, 2, 0, 59) || !s.literal("-") ||
      !s.number(2, 2, 0, 59) || !s.done()) {
    return std::nullopt;
  }
  return validDate(year, month, day);
}

// "03/05/2026".
std::optional<CivilDate> readSlashDate(std::string_view text) {
  Scanner s(text);
  auto month = s.number(2, 2, 1, 12);
  if (!month || !s.literal("/")) return std::nullopt;
  auto day = s.number(2, 2, 1, 31);
  if (!day || !s.literal("/")) return std::nullopt;
  auto year = s.number(4, 4, 0, 9999);
  if (!year || !s.done()) return std::nullopt;
  return validDate(year, month, day);
}

}  // namespace

std::string normalizeAPIDate(std::string_view text) {
  if (text.empty()) return "";
  if (auto future = futureDateStrings(text); !future.empty()) return future.front();
  const std::string t = trimSpace(text);
  std::optional<CivilDate> date = readMonthDayYearClock(t);
  if (!date) date = readDashedTimestamp(t);
  if (!date) date = readSlashDate(t);
  return date ? date->iso() : "";
}

}  // namespace orvanta
