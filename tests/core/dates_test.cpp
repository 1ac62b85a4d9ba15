/*
 * Tests reading, writing and comparing dates, from text forms through calendar day counts to
 * labels and staleness. Results depend on two pieces of process-wide state, the time zone and the
 * clock. The fixture sets Chicago for each test, most tests pin the clock themselves, and TearDown
 * releases it. Many cases sit on edges where arithmetic on seconds goes wrong: clock changes,
 * zones far from UTC, and years beyond the range of nanosecond time points.
 */
#include "core/dates.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/scoped_tz.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// A bad literal is reported as a failure and replaced by the epoch, so the test goes on instead of
// reading an empty optional.
TimePoint at(const char* rfc3339) {
  auto t = parseRFC3339(rfc3339);
  EXPECT_TRUE(t.has_value()) << rfc3339;
  return t.value_or(std::chrono::sys_seconds{});
}

using test_support::ScopedTZ;

// Every test runs in Chicago, whose clocks spring forward on 2026-03-08.
class DatesTest : public ::testing::Test {
 protected:
  ScopedTZ zone_{"America/Chicago"};
  void TearDown() override { clock::clearFixed(); }
};

TEST_F(DatesTest, ParseDateReadsTheEightForms) {
  struct Case {
    const char* input;
    const char* want;  // ISO date, or "" when refused
  };
  // Month names ignore case and runs of spaces, but the rest is strict. Without a comma, or with
  // slashes, the day needs two digits: "Mar 05 2026" is read and "Mar 5 2026" is not. The whole
  // text must be a date, and the day must exist, so February 29 passes in 2028 but not in 2026.
  const Case cases[] = {
      {"March 05, 2026", "2026-03-05"},
      {"March 5, 2026", "2026-03-05"},
      {"MARCH 5, 2026", "2026-03-05"},
      {"march  5,   2026", "2026-03-05"},
      {"Mar 05, 2026", "2026-03-05"},
      {"Mar 5, 2026", "2026-03-05"},
      {"03/05/2026", "2026-03-05"},
      {"2026-03-05", "2026-03-05"},
      {"Mar 05 2026", "2026-03-05"},
      {"March 05 2026", "2026-03-05"},
      {"  Feb 29, 2028 ", "2028-02-29"},
      {"3/5/2026", ""},
      {"Mar 5 2026", ""},
      {"February 30, 2026", ""},
      {"Feb 29, 2026", ""},
      {"Sept 5, 2026", ""},
      {"March 5, 2026 at noon", ""},
      {"on March 5, 2026", ""},
      {"2026-3-05", ""},
      {"13/01/2026", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto d = parseDate(c.input);
    EXPECT_EQ(d ? isoDate(*d) : std::string(), c.want) << c.input;
  }
}

TEST_F(DatesTest, ParseDateGivesLocalMidnightOnEitherSideOfTheClockChange) {
  // The offset belongs to the date being read, not to today: -06:00 before the change on March 8,
  // -05:00 after it.
  EXPECT_EQ(formatRFC3339(*parseDate("2026-03-07")), "2026-03-07T00:00:00-06:00");
  EXPECT_EQ(formatRFC3339(*parseDate("Mar 09, 2026")), "2026-03-09T00:00:00-05:00");
}

TEST_F(DatesTest, DaysUntilCountsCalendarDaysAtEveryHour) {
  struct Case {
    const char* now;
    const char* date;
    long long want;
  };
  // Days are counted on the calendar, not by dividing hours. From 23:30 on March 7 to midnight on
  // March 9 only 23.5 hours pass, yet the answer is 2. Unreadable text gives 99999, which sorts as
  // far away, and the leading space shows that this reader does not trim.
  const Case cases[] = {
      {"2026-03-07T00:00:00-06:00", "2026-03-07", 0},
      {"2026-03-07T23:59:59-06:00", "2026-03-07", 0},
      {"2026-03-07T23:59:59-06:00", "2026-03-08", 1},
      {"2026-03-07T00:00:00-06:00", "2026-03-06", -1},
      {"2026-03-07T23:30:00-06:00", "2026-03-09", 2},  // across the lost hour
      {"2026-03-09T00:10:00-05:00", "2026-03-08", -1},
      {"2026-10-31T23:30:00-05:00", "2026-11-02", 2},  // across the repeated hour
      {"2026-03-07T12:00:00-06:00", "2027-03-07", 365},
      {"2026-03-07T12:00:00-06:00", "", 99999},
      {"2026-03-07T12:00:00-06:00", "soon", 99999},
      {"2026-03-07T12:00:00-06:00", "2026-02-30", 99999},
      {"2026-03-07T12:00:00-06:00", " 2026-03-07", 99999},
  };
  for (const auto& c : cases) {
    clock::setFixed(at(c.now));
    EXPECT_EQ(daysUntil(c.date), c.want) << c.now << " " << c.date;
  }
}

TEST_F(DatesTest, TodayIsZeroDaysAwayInEveryZone) {
  // At this instant it is already March 8, 01:30, in Kiritimati and still March 7, 00:30, in Pago
  // Pago, so a date taken from UTC would be a day off in the first.
  clock::setFixed(at("2026-03-07T11:30:00Z"));
  for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "UTC", "Asia/Kolkata"}) {
    ScopedTZ tz(zone);
    EXPECT_EQ(daysUntil(todayISO()), 0) << zone;
    EXPECT_EQ(daysUntil(today().plusDays(1).iso()), 1) << zone;
    EXPECT_EQ(daysUntil(today().plusDays(-1).iso()), -1) << zone;
  }
}

TEST_F(DatesTest, CountdownLabels) {
  clock::setFixed(at("2026-03-07T15:00:00-06:00"));
  struct Case {
    const char* date;
    bool rolling;
    const char* want;
  };
  // Rolling is looked at before the date, so a past or missing deadline does not matter there. Day
  // counts of 0 and 1 get their own words.
  const Case cases[] = {
      {"2026-01-01", true, "Rolling / anytime"}, {"", true, "Rolling / anytime"},
      {"", false, "Deadline not stated"},        {"TBD", false, "Deadline not stated"},
      {"2026-03-06", false, "Closed"},           {"2026-03-07", false, "Due today"},
      {"2026-03-08", false, "Due tomorrow"},     {"2026-03-17", false, "10 days remaining"},
  };
  for (const auto& c : cases) EXPECT_EQ(countdown(c.date, c.rolling), c.want) << c.date;
}

TEST_F(DatesTest, FutureDateStringsKeepsTodayAndLaterOnce) {
  clock::setFixed(at("2026-03-07T10:00:00-06:00"));
  std::string text =
      "Letters due March 20, 2026; full proposals 03/20/2026. Webinar 3/5/2026, "
      "closed February 1, 2026 and March 6, 2026. Today: March 7, 2026. Next: 12/31/2026, "
      "bad: February 30, 2026, old century: March 1, 1999, glued: x11/30/2026.";
  // The result is sorted by date, not by place in the text. March 20 appears in two spellings but
  // is listed once, today is kept, and a date glued to a letter is skipped.
  EXPECT_EQ(futureDateStrings(text),
            (std::vector<std::string>{"2026-03-07", "2026-03-20", "2026-12-31"}));
  EXPECT_TRUE(futureDateStrings("").empty());
}

TEST_F(DatesTest, ParseISOTimestampForms) {
  struct Case {
    const char* input;
    long long wantUnixSeconds;  // 0 for the zero time; a fraction is dropped
  };
  // Midnight UTC on 2026-03-05 is 1'772'668'800, and ten hours add 36'000. With +05:30, 10:00 is
  // 04:30 UTC, so only 16'200 are added. A fraction may have up to nine digits, and a time without
  // an offset is refused.
  const Case cases[] = {
      {"2026-03-05T10:00:00Z", 1'772'704'800},
      {" 2026-03-05T04:00:00-06:00 ", 1'772'704'800},
      {"2026-03-05T10:00:00.123456789Z", 1'772'704'800},
      {"2026-03-05T10:00:00.5+05:30", 1'772'685'000},
      {"2026-03-05", 1'772'668'800},
      {"2026-03-05T10:00:00", 0},
      {"2026-03-05T10:00:00.1234567890Z", 0},
      {"2026-03-05t10:00:00Z", 0},
      {"2026-03-05T24:00:00Z", 0},
      {"yesterday", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseISOTimestamp(c.input).time_since_epoch().count(), c.wantUnixSeconds) << c.input;
  }
}

// A nanosecond time point spans only 1677-2262: every other four-digit year
// but 0000 must still read as written through each reader, and 0000 or five
// digits as no date at all.
TEST_F(DatesTest, EveryFourDigitYearReadsAsWritten) {
  clock::setFixed(at("2026-03-07T12:00:00-06:00"));
  struct Case {
    const char* year;
    bool readable;
    bool past;
  };
  const Case cases[] = {
      {"0001", true, true},   {"1600", true, true},    {"1677", true, true},  {"1678", true, true},
      {"2261", true, false},  {"2262", true, false},   {"2290", true, false}, {"9999", true, false},
      {"0000", false, false}, {"10000", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    const std::string date = std::string(c.year) + "-12-31";
    const std::string want = c.readable ? date : "";
    auto local = parseDate(date);
    EXPECT_EQ(local ? isoDate(*local) : "", want);
    auto named = parseDate("December 31, " + std::string(c.year));
    EXPECT_EQ(named ? isoDate(*named) : "", want);
    // 23:30 at -06:00 is already January 1 in UTC, so the date matches only if the instant is
    // written in local time.
    auto instant = parseRFC3339(date + "T23:30:00-06:00");
    EXPECT_EQ(instant ? formatRFC3339(*instant).substr(0, 10) : "", want);
    std::chrono::sys_seconds midnight = parseISOTimestamp(date);
    // The zero time means refused, so it has to be mapped to an empty string before comparing.
    EXPECT_EQ(midnight == std::chrono::sys_seconds{} ? "" : utcDate(midnight).iso(), want);
    EXPECT_EQ(countdown(date, false),
              !c.readable ? "Deadline not stated"
              : c.past
                  ? "Closed"
                  : fmt::format("{} days remaining", daysBetween(today(), *parseISODate(date))));
    // A stamp that cannot be read counts as stale, while one in the future does not.
    EXPECT_EQ(stale(date + "T12:00:00Z", 12h), !c.readable || c.past);
  }
}

TEST_F(DatesTest, InstantsAtTheEndsOfTheYearsAreExact) {
  EXPECT_EQ(parseRFC3339("0001-01-01T00:00:00Z")->time_since_epoch().count(), -62'135'596'800);
  EXPECT_EQ(parseRFC3339("9999-12-31T23:59:59Z")->time_since_epoch().count(), 253'402'300'799);
  // The offset moves this instant one hour past the end of year 9999 in UTC: 253'402'300'799 +
  // 3'600. It must still be exact.
  EXPECT_EQ(parseRFC3339("9999-12-31T23:59:59-01:00")->time_since_epoch().count(), 253'402'304'399);
  EXPECT_EQ(utcDate(std::chrono::sys_seconds(std::chrono::seconds(253'402'300'799))).iso(),
            "9999-12-31");
}

TEST_F(DatesTest, StaleAgainstMaximumAge) {
  clock::setFixed(at("2026-03-07T12:00:00-06:00"));
  struct Case {
    const char* stamp;
    bool want;
  };
  // The limit is 12 hours before noon, so midnight itself is still fresh and one second earlier is
  // stale.
  const Case cases[] = {
      {"", true},
      {"2026-03-07T11:00:00-06:00", false},
      {"2026-03-07T17:00:00.25Z", false},
      {"2026-03-06T23:59:59-06:00", true},
      {"2026-03-07T00:00:00-06:00", false},  // exactly the maximum age
      {"2026-03-09T00:00:00Z", false},       // future
      {"2026-03-07", true},                  // a date is not a time stamp
      {"garbage", true},
  };
  for (const auto& c : cases) EXPECT_EQ(stale(c.stamp, 12h), c.want) << c.stamp;
}

TEST_F(DatesTest, NowISOUsesTheLocalOffsetOrZ) {
  // The fraction is cut off, not rounded up to the next second.
  clock::setFixed(at("2025-03-04T15:05:00.9Z"));
  EXPECT_EQ(nowISO(), "2025-03-04T09:05:00-06:00");
  EXPECT_EQ(todayISO(), "2025-03-04");
  {
    ScopedTZ utc("UTC");
    EXPECT_EQ(nowISO(), "2025-03-04T15:05:00Z");
  }
  {
    // The inner zone applies only within its block; the checks after it expect Chicago again.
    ScopedTZ india("Asia/Kolkata");
    EXPECT_EQ(nowISO(), "2025-03-04T20:35:00+05:30");
  }
  // Chicago is at -05:00 in June, so this is still the last second of May 31 there.
  clock::setFixed(at("2026-06-01T04:59:59Z"));
  EXPECT_EQ(nowISO(), "2026-05-31T23:59:59-05:00");
  EXPECT_EQ(isoDate(clock::now()), "2026-05-31");
}

TEST(CivilDate, DayNumbersRoundTrip) {
  // Day numbers count from 1970-01-01 and are negative before it.
  EXPECT_EQ((CivilDate{1970, 1, 1}.dayNumber()), 0);
  EXPECT_EQ((CivilDate{1969, 12, 31}.dayNumber()), -1);
  EXPECT_EQ((CivilDate{2000, 3, 1}.dayNumber()), 11017);
  EXPECT_EQ((CivilDate{2028, 2, 28}.plusDays(1)), (CivilDate{2028, 2, 29}));
  // 2100 is no leap year, as a century must divide by 400, so February ends on the 28th.
  EXPECT_EQ((CivilDate{2100, 2, 28}.plusDays(1)), (CivilDate{2100, 3, 1}));
  EXPECT_EQ(daysBetween({2026, 1, 1}, {2027, 1, 1}), 365);
  const long long first = CivilDate{1, 1, 1}.dayNumber();
  const long long last = CivilDate{9999, 12, 31}.dayNumber();
  // Steps of 997 days sample the whole range in a few thousand rounds, landing on varied months
  // and days.
  for (long long n = first; n <= last; n += 997) {
    CivilDate d = CivilDate::fromDayNumber(n);
    ASSERT_TRUE(d.valid()) << n;
    ASSERT_EQ(d.dayNumber(), n);
  }
  EXPECT_EQ(CivilDate::fromDayNumber(last), (CivilDate{9999, 12, 31}));
  // One day outside years 1 to 9999 gives an invalid date rather than a wrapped one.
  EXPECT_FALSE(CivilDate::fromDayNumber(first - 1).valid());
  EXPECT_FALSE(CivilDate::fromDayNumber(last + 1).valid());
}

}  // namespace
}  // namespace orvanta
