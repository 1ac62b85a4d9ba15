#include "funding/project_dates.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orvanta {
namespace {

using namespace std::chrono;

TEST(ProjectDates, EachLayoutReadsAsUTC) {
  const TimePoint july1 = sys_days{year{2024} / July / 1};
  struct Case {
    const char* text;
    TimePoint want;
  } cases[] = {
      {"2024-07-01T09:30:00", july1 + hours{9} + minutes{30}},
      {"2024-07-01T09:30:00Z", july1 + hours{9} + minutes{30}},
      {" 2024-07-01 ", july1},
      {"07/01/2024", july1},
      {"01-July-2024", july1},
      {"01-JULY-2024", july1},
      {"01-Jul-2024", july1},
      {"01-jul-2024", july1},
      {"July 1, 2024", july1},
      {"july 01, 2024", july1},
  };
  for (const Case& c : cases) {
    auto t = parseFlexibleProjectDate(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(*t, c.want) << c.text;
  }
}

TEST(ProjectDates, RefusesWhatFitsNoLayout) {
  for (const char* text :
       {"", "2025-02-30", "02/30/2025", "30-February-2025", "7/1/2024", "2024-07-01T09:30:00+02:00",
        "Jul 1, 2024", "1-Jul-2024", "2024-07-01 extra", "July 1 2024", "2024-07-01T25:00:00"}) {
    EXPECT_FALSE(parseFlexibleProjectDate(text).has_value()) << text;
  }
}

TEST(ProjectDates, CanonicalFormStatusAndFiscalYear) {
  EXPECT_EQ(canonicalProjectDate("01-Jul-2024"), "2024-07-01");
  EXPECT_EQ(canonicalProjectDate("2024-07-01T23:30:00Z"), "2024-07-01");
  EXPECT_EQ(canonicalProjectDate("  sometime "), "sometime");

  EXPECT_EQ(qruFiscalYearForDate("2025-06-30"), 2025);
  EXPECT_EQ(qruFiscalYearForDate("2025-07-01"), 2026);
  EXPECT_EQ(qruFiscalYearForDate("December 31, 2025"), 2026);
  EXPECT_EQ(qruFiscalYearForDate("soon"), 0);

  clock::setFixed(sys_days{year{2026} / June / 15} + hours{12});
  EXPECT_EQ(projectStatusFromEnd("2026-06-14"), "Completed");
  EXPECT_EQ(projectStatusFromEnd("2026-06-16"), "Active");
  EXPECT_EQ(projectStatusFromEnd(""), "Active");
  EXPECT_EQ(projectStatusFromEnd("unknown"), "Active");
  clock::clearFixed();
}

}  // namespace
}  // namespace orvanta
