#include "core/dates.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/scoped_tz.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

TimePoint at(const char* rfc3339) {
  auto t = parseRFC3339(rfc3339);
  EXPECT_TRUE(t.has_value()) << rfc3339;
  return t.value_or(TimePoint{});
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
  EXPECT_EQ(formatRFC3339(*parseDate("2026-03-07")), "2026-03-07T00:00:00-06:00");
  EXPECT_EQ(formatRFC3339(*parseDate("Mar 09, 2026")), "2026-03-09T00:00:00-05:00");
}

TEST_F(DatesTest, DaysUntilCountsCalendarDaysAtEveryHour) {
  struct Case {
    const char* now;
    const char* date;
    long long want;
  };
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
  EXPECT_EQ(futureDateStrings(text),
            (std::vector<std::string>{"2026-03-07", "2026-03-20", "2026-12-31"}));
  EXPECT_TRUE(futureDateStrings("").empty());
}

TEST_F(DatesTest, ParseISOTimestampForms) {
  struct Case {
    const char* input;
    long long wantUnixNanos;  // 0 for the zero time
  };
  const Case cases[] = {
      {"2026-03-05T10:00:00Z", 1'772'704'800'000'000'000},
      {" 2026-03-05T04:00:00-06:00 ", 1'772'704'800'000'000'000},
      {"2026-03-05T10:00:00.123456789Z", 1'772'704'800'123'456'789},
      {"2026-03-05T10:00:00.5+05:30", 1'772'685'000'500'000'000},
      {"2026-03-05", 1'772'668'800'000'000'000},
      {"2026-03-05T10:00:00", 0},
      {"2026-03-05T10:00:00.1234567890Z", 0},
      {"2026-03-05t10:00:00Z", 0},
      {"2026-03-05T24:00:00Z", 0},
      {"yesterday", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::chrono::nanoseconds(parseISOTimestamp(c.input).time_since_epoch()).count(),
              c.wantUnixNanos)
        << c.input;
  }
}

TEST_F(DatesTest, StaleAgainstMaximumAge) {
  clock::setFixed(at("2026-03-07T12:00:00-06:00"));
  struct Case {
    const char* stamp;
    bool want;
  };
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
  clock::setFixed(at("2025-03-04T15:05:00.9Z"));
  EXPECT_EQ(nowISO(), "2025-03-04T09:05:00-06:00");
  EXPECT_EQ(todayISO(), "2025-03-04");
  {
    ScopedTZ utc("UTC");
    EXPECT_EQ(nowISO(), "2025-03-04T15:05:00Z");
  }
  {
    ScopedTZ india("Asia/Kolkata");
    EXPECT_EQ(nowISO(), "2025-03-04T20:35:00+05:30");
  }
  clock::setFixed(at("2026-06-01T04:59:59Z"));
  EXPECT_EQ(nowISO(), "2026-05-31T23:59:59-05:00");
  EXPECT_EQ(isoDate(clock::now()), "2026-05-31");
}

TEST(CivilDate, DayNumbersRoundTrip) {
  EXPECT_EQ((CivilDate{1970, 1, 1}.dayNumber()), 0);
  EXPECT_EQ((CivilDate{1969, 12, 31}.dayNumber()), -1);
  EXPECT_EQ((CivilDate{2000, 3, 1}.dayNumber()), 11017);
  EXPECT_EQ((CivilDate{2028, 2, 28}.plusDays(1)), (CivilDate{2028, 2, 29}));
  EXPECT_EQ((CivilDate{2100, 2, 28}.plusDays(1)), (CivilDate{2100, 3, 1}));
  EXPECT_EQ(daysBetween({2026, 1, 1}, {2027, 1, 1}), 365);
  for (long long n = -800'000; n <= 800'000; n += 997) {
    CivilDate d = CivilDate::fromDayNumber(n);
    ASSERT_TRUE(d.valid()) << n;
    ASSERT_EQ(d.dayNumber(), n);
  }
}

}  // namespace
}  // namespace orvanta
