#include "funding/project_dates.hpp"

#include <array>

#include "core/date_scanner.hpp"
#include "core/dates.hpp"
#include "core/text.hpp"

namespace orvanta {

namespace {

using namespace datescan;

TimePoint utcTime(const CivilDate& date, Seconds clockTime = Seconds(0),
                  std::chrono::nanoseconds fraction = {}) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      Seconds(date.dayNumber() * 86400) + clockTime + fraction));
}

std::optional<CivilDate> readISODate(Scanner& sc) {
  auto y = sc.number(4, 4);
  if (!y || !sc.literal('-')) return std::nullopt;
  auto m = sc.number(2, 2);
  if (!m || !sc.literal('-')) return std::nullopt;
  auto d = sc.number(2, 2);
  return makeDate(y, m, d);
}

// 2024-07-01T09:30:00, with a trailing "Z" only when zulu is set.
std::optional<TimePoint> readDateTime(std::string_view text, bool zulu) {
  Scanner sc{text};
  auto date = readISODate(sc);
  if (!date || !sc.literal('T')) return std::nullopt;
  std::chrono::nanoseconds fraction{};
  auto clockTime = readClock(sc, fraction);
  if (!clockTime || (zulu && !sc.literal('Z')) || !sc.done()) return std::nullopt;
  return utcTime(*date, *clockTime, fraction);
}

std::optional<TimePoint> readDateOnly(std::string_view text) {
  Scanner sc{text};
  auto date = readISODate(sc);
  if (!date || !sc.done()) return std::nullopt;
  return utcTime(*date);
}

// 01-July-2024 or 01-Jul-2024.
std::optional<TimePoint> readDayMonthYear(std::string_view text, bool abbreviated) {
  Scanner sc{text};
  auto d = sc.number(2, 2);
  if (!d || !sc.literal('-')) return std::nullopt;
  auto m = sc.month(abbreviated);
  if (!m || !sc.literal('-')) return std::nullopt;
  auto y = sc.number(4, 4);
  auto date = sc.done() ? makeDate(y, m, d) : std::nullopt;
  return date ? std::optional(utcTime(*date)) : std::nullopt;
}

std::optional<TimePoint> atMidnight(std::optional<CivilDate> date) {
  return date ? std::optional(utcTime(*date)) : std::nullopt;
}

CivilDate utcDate(TimePoint t) {
  auto days = std::chrono::floor<std::chrono::days>(t.time_since_epoch()).count();
  return CivilDate::fromDayNumber(days);
}

}  // namespace

std::optional<TimePoint> parseFlexibleProjectDate(std::string_view text) {
  text = trimSpaceView(text);
  if (text.empty()) return std::nullopt;
  using Reader = std::optional<TimePoint> (*)(std::string_view);
  static constexpr std::array<Reader, 7> readers = {
      [](std::string_view s) { return readDateTime(s, false); },
      [](std::string_view s) { return readDateTime(s, true); },
      readDateOnly,
      [](std::string_view s) { return atMidnight(readSlashed(s)); },
      [](std::string_view s) { return readDayMonthYear(s, false); },
      [](std::string_view s) { return readDayMonthYear(s, true); },
      [](std::string_view s) { return atMidnight(readNamed(s, false, 1, true)); },
  };
  for (Reader read : readers) {
    if (auto t = read(text)) return t;
  }
  return std::nullopt;
}

std::string canonicalProjectDate(std::string_view text) {
  auto t = parseFlexibleProjectDate(text);
  return t ? utcDate(*t).iso() : trimSpace(text);
}

std::string projectStatusFromEnd(std::string_view endDate) {
  auto end = parseFlexibleProjectDate(endDate);
  return end && *end < clock::now() ? "Completed" : "Active";
}

std::int64_t projectYearForDate(std::string_view text) {
  auto t = parseFlexibleProjectDate(text);
  return t ? utcDate(*t).year : 0;
}

std::int64_t qruFiscalYearForDate(std::string_view text) {
  auto t = parseFlexibleProjectDate(text);
  if (!t) return 0;
  CivilDate date = utcDate(*t);
  return date.year + (date.month >= 7 ? 1 : 0);
}

}  // namespace orvanta
