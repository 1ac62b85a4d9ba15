/*
 * Turns a cell value into text or a number, and date-time text into a wall-clock time and from
 * there into a spreadsheet serial. valueText and numberFloat visit the value's variant, handing
 * floating-point values to shortestText and strings to parseDecimal. parseExcelTime moves one
 * TimeCursor through date, clock, fraction and zone, so those readers must run in that order. Text
 * that does not fit gives nullopt, and no state is kept between calls.
 */
#include "xlsx/xlsx_values.hpp"

#include <charconv>
#include <cmath>

#include "core/text.hpp"
#include "json/writer.hpp"

namespace orvanta {

namespace {

using namespace std::chrono;

// Shortest round-trip text, in exponent form when the decimal exponent is 6
// or more or below -4 (1e+06, 2.5e-05), else plain (123456, 0.0001).
template <class F>
std::string shortestText(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[400];
  auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, sci.ptr - buf);
  std::string_view expText = text.substr(text.find('e') + 1);
  // from_chars takes no leading plus, so the exponent of 1e+06 is read from "06"; a minus stays
  // and gives -5 for 2.5e-05.
  if (expText.front() == '+') expText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  if (exponent < -4 || exponent >= 6) return std::string(text);
  auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

std::optional<double> parseDecimal(std::string_view text) {
  std::string cleaned;
  for (char c : trimSpaceView(text)) {
    // Commas go wherever they stand, with no check of digit groups: "1,234.5" reads as 1234.5 and
    // "1,2" as 12.
    if (c != ',') cleaned += c;
  }
  std::string_view digits = cleaned;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    // from_chars would accept the minus left over from "+-5" and read -5, so the pair of signs is
    // refused here.
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::general);
  // The whole text must be used and the result finite: "12kg" stops early, an empty text reads
  // nothing, "1e999" overflows, and "inf" is a value from_chars itself accepts.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> finite(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// A left-to-right reader over a date-time text.
struct TimeCursor {
  std::string_view s;
  std::size_t at = 0;

  bool done() const { return at == s.size(); }
  bool next(char c) {
    if (at < s.size() && s[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Exactly n decimal digits.
  bool number(int n, int& out) {
    // A failed read leaves the position where it was, though out may already hold part of the
    // digits.
    if (at + n > s.size()) return false;
    out = 0;
    for (int k = 0; k < n; ++k) {
      char c = s[at + k];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    at += n;
    return true;
  }
};

std::optional<sys_days> readDate(TimeCursor& c) {
  int y = 0, m = 0, d = 0;
  if (!c.number(4, y) || !c.next('-') || !c.number(2, m) || !c.next('-') || !c.number(2, d)) {
    return std::nullopt;
  }
  year_month_day ymd{year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))};
  // Well-formed digits can still name no real day: 2023-02-29 or month 13 stops here, before the
  // conversion to a day count.
  if (!ymd.ok()) return std::nullopt;
  return sys_days(ymd);
}

// hh:mm, then :ss when seconds are required or present.
std::optional<seconds> readClock(TimeCursor& c, bool needSeconds) {
  int h = 0, m = 0, s = 0;
  if (!c.number(2, h) || !c.next(':') || !c.number(2, m)) return std::nullopt;
  // With needSeconds false, "07:12" at the end of the text leaves the seconds at 0, but anything
  // after the minutes must begin with ":ss".
  if ((needSeconds || c.at < c.s.size()) && (!c.next(':') || !c.number(2, s))) return std::nullopt;
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  return hours(h) + minutes(m) + seconds(s);
}

// An optional fraction of a second of 1 to 9 digits, kept to microseconds.
std::optional<microseconds> readFraction(TimeCursor& c) {
  if (!c.next('.')) return microseconds(0);
  std::size_t start = c.at;
  long long micros = 0;
  while (c.at < c.s.size() && c.s[c.at] >= '0' && c.s[c.at] <= '9') {
    // Digits past the sixth are counted but cut, not rounded: .1234567 gives 123456 microseconds.
    if (c.at - start < 6) micros = micros * 10 + (c.s[c.at] - '0');
    ++c.at;
  }
  std::size_t n = c.at - start;
  if (n == 0 || n > 9) return std::nullopt;
  // For .5 the loop above collects 5 with n = 1, and five multiplications by ten make it 500000
  // microseconds.
  for (std::size_t k = n; k < 6; ++k) micros *= 10;
  return microseconds(micros);
}

// Reads "Z" or ±hh:mm. The offset only makes the text whole RFC 3339: the
// time stays on its own wall-clock (see parseExcelTime).
bool readZone(TimeCursor& c) {
  if (c.next('Z')) return true;
  if (!c.next('+') && !c.next('-')) return false;
  int h = 0, m = 0;
  return c.number(2, h) && c.next(':') && c.number(2, m) && h <= 23 && m <= 59;
}

std::optional<ExcelTime> readRfc3339Rest(TimeCursor& c, sys_days date) {
  auto clock = readClock(c, true);
  if (!clock) return std::nullopt;
  auto fraction = readFraction(c);
  if (!fraction) return std::nullopt;
  if (!readZone(c) || !c.done()) return std::nullopt;
  return ExcelTime(date) + *clock + *fraction;
}

std::optional<ExcelTime> readSpacedRest(TimeCursor& c, sys_days date) {
  auto clock = readClock(c, false);
  if (!clock) return std::nullopt;
  auto fraction = readFraction(c);
  if (!fraction || !c.done()) return std::nullopt;
  return ExcelTime(date) + *clock + *fraction;
}

}  // namespace

std::string valueText(const xlsxValue& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(std::uint64_t u) const { return std::to_string(u); }
    std::string operator()(double d) const { return shortestText(d); }
    // Kept apart from double so that 0.1f gives "0.1"; widened first, it would give
    // 0.10000000149011612.
    std::string operator()(float f) const { return shortestText(f); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
  };
  return std::visit(Visitor{}, value.v);
}

std::optional<double> numberFloat(const xlsxValue& value) {
  struct Visitor {
    std::optional<double> operator()(std::monostate) const { return std::nullopt; }
    std::optional<double> operator()(bool) const { return std::nullopt; }
    std::optional<double> operator()(const std::string& s) const { return parseDecimal(s); }
    std::optional<double> operator()(std::int64_t i) const { return static_cast<double>(i); }
    std::optional<double> operator()(std::uint64_t u) const { return static_cast<double>(u); }
    std::optional<double> operator()(double d) const { return finite(d); }
    std::optional<double> operator()(float f) const { return finite(f); }
  };
  return std::visit(Visitor{}, value.v);
}

std::optional<ExcelTime> parseExcelTime(std::string_view text) {
  TimeCursor c{trimSpaceView(text)};
  auto date = readDate(c);
  if (!date) return std::nullopt;
  if (c.done()) return ExcelTime(*date);
  // After T, seconds and a zone are required; after a space, seconds may be left out and a zone is
  // refused.
  if (c.next('T')) return readRfc3339Rest(c, *date);
  if (c.next(' ')) return readSpacedRest(c, *date);
  return std::nullopt;
}

double excelSerial(ExcelTime t) {
  constexpr sys_days excelEpoch{year(1899) / December / 30};
  // floor picks the midnight at or before t, also for times before 1970, so the fraction stays
  // from 0 up to 1: 2024-01-01 12:00 gives 45292 + 0.5.
  auto day = floor<days>(t);
  double fraction = duration<double>(t - day).count() / 86400.0;
  return static_cast<double>((day - excelEpoch).count()) + fraction;
}

std::optional<double> excelSerialShownAlike(ExcelTime t) {
  constexpr sys_days firstSharedDay{year(1900) / March / 1};
  // The first day let through has serial 61; 1900-02-28 23:59 still gets none.
  if (t < firstSharedDay) return std::nullopt;
  return excelSerial(t);
}

std::string plainNumber(double d) {
  std::string text;
  json::appendPlainDecimal(text, d);
  return text;
}

namespace xlsx_detail {

std::optional<std::int64_t> wholeNumber(std::string_view s) {
  s = trimSpaceView(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  // Commas are not removed here, unlike in parseDecimal: "1,000" and "12.0" leave characters
  // unread and give nullopt, as does 9223372036854775808, one past the int64 range.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace xlsx_detail

}  // namespace orvanta
