/*
 * Reads date texts into calendar days or instants, formats them back and counts the days between
 * them. Text passes through the strict datescan readers into a CivilDate, which becomes a day
 * number for arithmetic or a midnight for comparison with instants. parseDate and isoDate work in
 * the local time zone, while parseISOTimestamp takes a bare date as UTC midnight. Today and now
 * come from clock::now(), so a pinned clock moves countdowns and staleness too.
 */
#include "core/dates.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <ctime>

#include "core/date_scanner.hpp"
#include "core/text.hpp"

namespace orvanta {
namespace {

using Seconds = std::chrono::seconds;
using namespace datescan;

std::tm localTm(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::time_t toTimeT(std::chrono::sys_seconds t) { return t.time_since_epoch().count(); }

// Reads "Z" or a signed hh:mm as seconds east of UTC: "-05:30" gives -19800. On failure the
// scanner may have moved, so callers give up rather than read on.
std::optional<Seconds> readZone(Scanner& sc) {
  if (sc.literal('Z')) return Seconds(0);
  int sign = sc.literal('+') ? 1 : sc.literal('-') ? -1 : 0;
  if (sign == 0) return std::nullopt;
  auto h = sc.number(2, 2);
  if (!h || !sc.literal(':')) return std::nullopt;
  auto m = sc.number(2, 2);
  if (!m || *h > 23 || *m > 59) return std::nullopt;
  return Seconds(sign * (*h * 3600 + *m * 60));
}

// hh:mm, a clock time without seconds.
bool readHoursMinutes(Scanner& sc) {
  auto h = sc.number(2, 2);
  auto m = h && sc.literal(':') ? sc.number(2, 2) : std::nullopt;
  return m && *h <= 23 && *m <= 59;
}

const RE2& dateMentionRE() {
  // Built once, on first use. Latin-1 makes RE2 match byte by byte, so text that is not valid
  // UTF-8 can still be searched.
  static const RE2 re(
      "(?i)\\b(January|February|March|April|May|June|July|August|September|October|November|"
      "December)\\s+\\d{1,2},\\s+20\\d{2}\\b|\\b\\d{1,2}/\\d{1,2}/20\\d{2}\\b",
      [] {
        RE2::Options o;
        o.set_encoding(RE2::Options::EncodingLatin1);
        return o;
      }());
  return re;
}

// The dates free text mentions, read as their local midnights, in order.
std::vector<std::chrono::sys_seconds> mentionedDates(std::string_view text) {
  std::vector<std::chrono::sys_seconds> found;
  std::size_t pos = 0;
  re2::StringPiece whole;
  re2::StringPiece all(text.data(), text.size());
  while (pos <= text.size() &&
         dateMentionRE().Match(all, pos, text.size(), RE2::UNANCHORED, &whole, 1)) {
    // The pattern checks the shape only; "February 31, 2026" matches but is dropped here as no
    // real day.
    if (auto d = parseDate(std::string_view(whole.data(), whole.size()))) found.push_back(*d);
    // Resumes after the match, by at least one byte, so the loop must end.
    pos = static_cast<std::size_t>(whole.data() - text.data()) +
          std::max<std::size_t>(whole.size(), 1);
  }
  return found;
}

}  // namespace

// Howard Hinnant's days-from-civil and its inverse.
long long CivilDate::dayNumber() const {
  // Counts years from March, which puts the leap day last. For 1970-01-01, y is 1969, era 4, yoe
  // 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives day 0.
  long long y = year - (month <= 2 ? 1 : 0);
  // Integer division rounds towards zero, so negative years are shifted first to round down: -1
  // falls in era -1.
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilDate::fromDayNumber(long long z) {
  // Undoes dayNumber step by step: day 0 becomes 719468, era 4, doe 135080, yoe 369 and doy 306.
  // Then mp is 10, which means January, and the year moves up from 1969 to 1970.
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), m, d};
}

bool CivilDate::valid() const {
  // The month is tested before daysInMonth uses it as a table index.
  return year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= daysInMonth(year, month);
}

std::string CivilDate::iso() const { return fmt::format("{:04}-{:02}-{:02}", year, month, day); }

// Needs a month from 1 to 12. Century years are leap only when 400 divides them: 2000 has a
// February 29, 1900 has not.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

long long daysBetween(const CivilDate& a, const CivilDate& b) {
  return b.dayNumber() - a.dayNumber();
}

std::chrono::sys_seconds wholeSeconds(TimePoint t) { return std::chrono::floor<Seconds>(t); }

CivilDate utcDate(std::chrono::sys_seconds t) {
  // Floor rather than truncation: one second before the epoch belongs to 1969-12-31, not to
  // 1970-01-01.
  return CivilDate::fromDayNumber(
      std::chrono::floor<std::chrono::days>(t).time_since_epoch().count());
}

std::chrono::sys_seconds utcMidnight(const CivilDate& d) {
  return std::chrono::sys_days(std::chrono::days(d.dayNumber()));
}

CivilDate localDate(std::chrono::sys_seconds t) {
  std::tm tm = localTm(toTimeT(t));
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

CivilDate localDate(TimePoint t) { return localDate(wholeSeconds(t)); }

std::chrono::sys_seconds localMidnight(const CivilDate& d) {
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  // Leaves it to mktime to find out whether daylight saving time applies on that day.
  tm.tm_isdst = -1;
  return std::chrono::sys_seconds(Seconds(std::mktime(&tm)));
}

CivilDate today() { return localDate(clock::now()); }

std::optional<CivilDate> parseISODate(std::string_view text) {
  Scanner sc{text};
  auto y = sc.number(4, 4);
  if (!y || !sc.literal('-')) return std::nullopt;
  auto m = sc.number(2, 2);
  if (!m || !sc.literal('-')) return std::nullopt;
  auto d = sc.number(2, 2);
  return sc.done() ? makeDate(y, m, d) : std::nullopt;
}

std::optional<CivilDate> parseCivilDate(std::string_view text) {
  std::string t = trimSpace(text);
  using Reader = std::optional<CivilDate> (*)(std::string_view);
  // Tried in order, and the first layout that fits the whole text wins. Slashed dates are read
  // month first.
  static constexpr Reader kLayouts[] = {
      [](std::string_view s) { return readNamed(s, false, 2, true); },   // March 05, 2026
      [](std::string_view s) { return readNamed(s, false, 1, true); },   // March 5, 2026
      [](std::string_view s) { return readNamed(s, true, 2, true); },    // Mar 05, 2026
      [](std::string_view s) { return readNamed(s, true, 1, true); },    // Mar 5, 2026
      readSlashed,                                                       // 03/05/2026
      parseISODate,                                                      // 2026-03-05
      [](std::string_view s) { return readNamed(s, true, 2, false); },   // Mar 05 2026
      [](std::string_view s) { return readNamed(s, false, 2, false); },  // March 05 2026
  };
  for (Reader read : kLayouts) {
    if (auto d = read(t)) return d;
  }
  return std::nullopt;
}

std::optional<std::chrono::sys_seconds> parseDate(std::string_view text) {
  auto d = parseCivilDate(text);
  if (!d) return std::nullopt;
  return localMidnight(*d);
}

// Also takes an ISO date followed by a clock time and an optional zone. The date is returned as
// written: "2026-03-05T17:00-05:00" gives 2026-03-05, since the zone is checked but shifts
// nothing.
std::optional<CivilDate> deadlineDate(std::string_view text) {
  if (auto d = parseCivilDate(text)) return d;
  const std::string_view t = trimSpaceView(text);
  auto date = parseISODate(t.substr(0, 10));
  // Starting at 10 is sound only because a shorter text has no valid date, and the next line then
  // returns before reading.
  Scanner sc{t, 10};
  if (!date || !(sc.literal('T') || sc.literal(' '))) return std::nullopt;
  const std::size_t clockAt = sc.pos;
  if (!readClock(sc)) {
    sc.pos = clockAt;  // the reader may stop part-way
    if (!readHoursMinutes(sc)) return std::nullopt;
  }
  if (!sc.done() && !readZone(sc)) return std::nullopt;
  return sc.done() ? date : std::nullopt;
}

std::vector<std::string> futureDateStrings(std::string_view text) {
  // Mentions are midnights, so a day's grace keeps today in: at 15:00 the cutoff is yesterday
  // 15:00, before today's midnight.
  auto cutoff = wholeSeconds(clock::now()) - std::chrono::hours(24);
  std::vector<std::string> found;
  for (std::chrono::sys_seconds d : mentionedDates(text))
    if (d > cutoff) found.push_back(localDate(d).iso());
  // ISO texts with four-digit years sort in date order.
  std::sort(found.begin(), found.end());
  return uniqueStrings(found);
}

bool mentionsDate(std::string_view text) { return !mentionedDates(text).empty(); }

long long daysUntil(std::string_view isoDateText) {
  auto d = parseISODate(isoDateText);
  // An unreadable date counts as far in the future, not as due or closed.
  if (!d) return 99999;
  return daysBetween(today(), *d);
}

std::string countdown(std::string_view isoDateText, bool rolling) {
  if (rolling) return "Rolling / anytime";
  if (isoDateText.empty()) return "Deadline not stated";
  // An unreadable date is as good as none; "99999 days remaining" is nonsense.
  if (!parseISODate(isoDateText)) return "Deadline not stated";
  long long d = daysUntil(isoDateText);
  if (d < 0) return "Closed";
  if (d == 0) return "Due today";
  if (d == 1) return "Due tomorrow";
  return fmt::format("{} days remaining", d);
}

std::optional<std::chrono::sys_seconds> parseRFC3339(std::string_view text) {
  // The shortest form, "2026-03-05T12:00:00Z", has 20 characters; the check also covers the index
  // 10 below.
  if (text.size() < 20) return std::nullopt;
  auto date = parseISODate(text.substr(0, 10));
  if (!date || text[10] != 'T') return std::nullopt;
  Scanner sc{text, 11};
  auto clockTime = readClock(sc);
  if (!clockTime) return std::nullopt;
  auto offset = readZone(sc);
  if (!offset || !sc.done()) return std::nullopt;
  // Local time less its offset is UTC: 12:00:00+02:00 becomes 10:00:00.
  return utcMidnight(*date) + *clockTime - *offset;
}

std::chrono::sys_seconds parseISOTimestamp(std::string_view text) {
  std::string t = trimSpace(text);
  if (auto instant = parseRFC3339(t)) return *instant;
  if (auto d = parseISODate(t)) return utcMidnight(*d);
  // Unreadable text gives the epoch, which a caller cannot tell from a real 1970-01-01.
  return {};
}

bool stale(std::string_view stamp, std::chrono::system_clock::duration maxAge) {
  auto t = parseRFC3339(stamp);
  // A stamp that cannot be read is stale; one in the future has a negative age and is not, given a
  // maxAge of zero or more.
  if (!t) return true;
  // In seconds: the age of a stamp centuries away does not fit nanoseconds.
  return wholeSeconds(clock::now()) - *t > std::chrono::floor<Seconds>(maxAge);
}

std::string formatRFC3339(std::chrono::sys_seconds t) {
  std::tm tm = localTm(toTimeT(t));
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  long offsetMinutes = tm.tm_gmtoff / 60;
  if (offsetMinutes == 0) return out + "Z";
  char sign = offsetMinutes < 0 ? '-' : '+';
  // The sign is taken off first, or both parts would come out negative: -210 minutes prints as
  // "-03:30".
  offsetMinutes = std::labs(offsetMinutes);
  return out + fmt::format("{}{:02}:{:02}", sign, offsetMinutes / 60, offsetMinutes % 60);
}

std::string formatRFC3339(TimePoint t) { return formatRFC3339(wholeSeconds(t)); }

std::string nowISO() { return formatRFC3339(clock::now()); }

std::string isoDate(std::chrono::sys_seconds t) { return localDate(t).iso(); }

std::string isoDate(TimePoint t) { return isoDate(wholeSeconds(t)); }

std::string todayISO() { return today().iso(); }

}  // namespace orvanta
