/*
 * Reads award-source date text into UTC seconds by trying a fixed list of readers on the same
 * trimmed text, the first success winning. Canonical dates, status and both kinds of year all
 * derive from that one parse, so they agree on which texts are dates. No state is kept between
 * calls.
 */
#include "funding/project_dates.hpp"

#include <array>

#include "core/date_scanner.hpp"
#include "core/dates.hpp"
#include "core/text.hpp"

namespace orvanta {

namespace {

using namespace datescan;
using std::chrono::sys_seconds;

// Stops right after the day without testing for the end of the text, so that readDateTime can go
// on to the "T"; callers must check done() themselves.
std::optional<CivilDate> readISODate(Scanner& sc) {
  auto y = sc.number(4, 4);
  if (!y || !sc.literal('-')) return std::nullopt;
  auto m = sc.number(2, 2);
  if (!m || !sc.literal('-')) return std::nullopt;
  auto d = sc.number(2, 2);
  return makeDate(y, m, d);
}

// 2024-07-01T09:30:00, with a trailing "Z" only when zulu is set.
std::optional<sys_seconds> readDateTime(std::string_view text, bool zulu) {
  Scanner sc{text};
  auto date = readISODate(sc);
  if (!date || !sc.literal('T')) return std::nullopt;
  auto clockTime = readClock(sc);
  // Without zulu a trailing "Z" is left unread and fails done(), so such text falls through to the
  // next reader.
  if (!clockTime || (zulu && !sc.literal('Z')) || !sc.done()) return std::nullopt;
  return utcMidnight(*date) + *clockTime;
}

std::optional<sys_seconds> atMidnight(std::optional<CivilDate> date) {
  return date ? std::optional(utcMidnight(*date)) : std::nullopt;
}

std::optional<sys_seconds> readDateOnly(std::string_view text) {
  Scanner sc{text};
  auto date = readISODate(sc);
  return atMidnight(sc.done() ? date : std::nullopt);
}

// 01-July-2024 or 01-Jul-2024.
std::optional<sys_seconds> readDayMonthYear(std::string_view text, bool abbreviated) {
  Scanner sc{text};
  auto d = sc.number(2, 2);
  if (!d || !sc.literal('-')) return std::nullopt;
  auto m = sc.month(abbreviated);
  if (!m || !sc.literal('-')) return std::nullopt;
  auto y = sc.number(4, 4);
  return atMidnight(sc.done() ? makeDate(y, m, d) : std::nullopt);
}

}  // namespace

std::optional<sys_seconds> parseFlexibleProjectDate(std::string_view text) {
  text = trimSpaceView(text);
  if (text.empty()) return std::nullopt;
  using Reader = std::optional<sys_seconds> (*)(std::string_view);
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
  // Any time of day is dropped: 2024-07-01T09:30:00 becomes 2024-07-01.
  return t ? utcDate(*t).iso() : trimSpace(text);
}

std::string projectStatusFromEnd(std::string_view endDate) {
  auto end = parseFlexibleProjectDate(endDate);
  // A date without a time stands for its first second, so an end date of 2024-06-30 already counts
  // as past during 30 June UTC. Missing or unreadable end dates give "Active".
  return end && *end < wholeSeconds(clock::now()) ? "Completed" : "Active";
}

std::int64_t projectYearForDate(std::string_view text) {
  auto t = parseFlexibleProjectDate(text);
  return t ? utcDate(*t).year : 0;
}

std::int64_t qruFiscalYearForDate(std::string_view text) {
  auto t = parseFlexibleProjectDate(text);
  if (!t) return 0;
  CivilDate date = utcDate(*t);
  // 2024-06-30 gives 2024, 2024-07-01 gives 2025.
  return date.year + (date.month >= 7 ? 1 : 0);
}

}  // namespace orvanta
