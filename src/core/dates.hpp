#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"

namespace orvanta {

// Dates read from text name the years 0001 to 9999. A nanosecond TimePoint
// spans only 1677 to 2262, so a date is held as days and an instant of one as
// whole seconds (sys_seconds), which cover every such year; compare one with
// the clock in seconds too (wholeSeconds(clock::now())), never in TimePoint.
inline constexpr int kFirstYear = 1;
inline constexpr int kLastYear = 9999;

// A calendar day without a time or zone. Day counts between dates are
// differences of day numbers, never elapsed seconds / 86400.
struct CivilDate {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31

  // Days since 1970-01-01 (negative before).
  long long dayNumber() const;
  static CivilDate fromDayNumber(long long days);
  CivilDate plusDays(long long n) const { return fromDayNumber(dayNumber() + n); }
  // An existing day of the years kFirstYear to kLastYear: the only dates a
  // reader accepts.
  bool valid() const;
  // "2026-03-05".
  std::string iso() const;
  auto operator<=>(const CivilDate&) const = default;
};

int daysInMonth(int year, int month);
// Calendar days from a to b (b - a).
long long daysBetween(const CivilDate& a, const CivilDate& b);

// A time point of the clock to the whole second at or before it.
std::chrono::sys_seconds wholeSeconds(TimePoint t);

// The UTC date of an instant, and the midnight UTC that starts a date.
CivilDate utcDate(std::chrono::sys_seconds t);
std::chrono::sys_seconds utcMidnight(const CivilDate& d);

// The local calendar date of an instant, and the local midnight of a date.
CivilDate localDate(std::chrono::sys_seconds t);
CivilDate localDate(TimePoint t);
std::chrono::sys_seconds localMidnight(const CivilDate& d);
// Today's local date per the program's clock.
CivilDate today();

// Exactly "YYYY-MM-DD" naming an existing day.
std::optional<CivilDate> parseISODate(std::string_view text);
// The program's eight date forms ("March 05, 2026", "Mar 5, 2026",
// "03/05/2026", "2026-03-05", ...), tried in order, after trimming.
std::optional<CivilDate> parseCivilDate(std::string_view text);
// parseCivilDate as the date's local midnight.
std::optional<std::chrono::sys_seconds> parseDate(std::string_view text);
// The day a deadline names: one of the date forms, or the date of a time
// stamp as written ("2027-03-15T00:00:00-05:00", "2027-03-15 17:00"), since a
// deadline is a day in the sponsor's own zone, whatever the offset.
std::optional<CivilDate> deadlineDate(std::string_view text);

// ISO dates found in free text that are today or later, sorted, no repeats.
std::vector<std::string> futureDateStrings(std::string_view text);
// Whether free text mentions a date in the forms futureDateStrings reads,
// past or future.
bool mentionsDate(std::string_view text);

// Calendar days from today to an ISO date; 99999 when empty or unreadable.
long long daysUntil(std::string_view isoDate);
// "Rolling / anytime", "Deadline not stated", "Closed", "Due today",
// "Due tomorrow" or "N days remaining".
std::string countdown(std::string_view isoDate, bool rolling);

// RFC 3339 date-time (fraction of up to 9 digits, "Z" or offset required),
// to the whole second.
std::optional<std::chrono::sys_seconds> parseRFC3339(std::string_view text);
// RFC 3339, else a plain ISO date at midnight UTC, else the zero instant.
std::chrono::sys_seconds parseISOTimestamp(std::string_view text);
// True when the stamp is empty, not RFC 3339, or older than maxAge.
bool stale(std::string_view stamp, std::chrono::system_clock::duration maxAge);

// Local time, whole seconds, "Z" for a zero offset, else +hh:mm.
std::string formatRFC3339(std::chrono::sys_seconds t);
std::string formatRFC3339(TimePoint t);
std::string nowISO();
// Local calendar date as "YYYY-MM-DD".
std::string isoDate(std::chrono::sys_seconds t);
std::string isoDate(TimePoint t);
std::string todayISO();

}  // namespace orvanta
