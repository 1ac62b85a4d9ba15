/*
 * Checks how project dates typed in several layouts are read as UTC seconds, put in ISO form, and
 * turned into a calendar year, a fiscal year starting in July and an Active or Completed status.
 * Text that fits a layout feeds all of these results, while text that fits none comes back
 * trimmed, gives year 0 and counts as Active. Status depends on the current day, so a test that
 * asks for it fixes the shared clock first and clears it at its end.
 */
#include "funding/project_dates.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/clock.hpp"

namespace orvanta {
namespace {

using namespace std::chrono;

TEST(ProjectDates, EachLayoutReadsAsUTC) {
  const sys_seconds july1 = sys_days{year{2024} / July / 1};
  struct Case {
    const char* text;
    sys_seconds want;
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
    // The next line dereferences the optional, so a layout that is not read must end the test
    // here.
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(*t, c.want) << c.text;
  }
}

TEST(ProjectDates, RefusesWhatFitsNoLayout) {
  // Near misses of the accepted layouts: days that do not exist, a number without its leading
  // zero, an offset other than Z, a short month name before the day, a missing comma, trailing
  // text and hour 25.
  for (const char* text :
       {"", "2025-02-30", "02/30/2025", "30-February-2025", "7/1/2024", "2024-07-01T09:30:00+02:00",
        "Jul 1, 2024", "1-Jul-2024", "2024-07-01 extra", "July 1 2024", "2024-07-01T25:00:00"}) {
    EXPECT_FALSE(parseFlexibleProjectDate(text).has_value()) << text;
  }
}

// A nanosecond time point spans only 1677-2262; the ledger's dates are
// read in every four-digit year but 0000, whatever the layout, and anything
// else stays the text it was, with no status.
TEST(ProjectDates, EveryFourDigitYearKeepsItsDateAndStatus) {
  // With today at 15 June 2026, 31 March of 1678 is long past and that of 2261 still to come, so
  // the table's statuses do not change with the day the test runs.
  clock::setFixed(sys_days{year{2026} / June / 15} + hours{12});
  struct Case {
    const char* year;
    const char* status;  // "" when the text is no date
  } cases[] = {
      {"0001", "Completed"}, {"1600", "Completed"}, {"1677", "Completed"}, {"1678", "Completed"},
      {"2261", "Active"},    {"2262", "Active"},    {"2290", "Active"},    {"9999", "Active"},
      {"0000", ""},          {"10000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    const std::string y = c.year;
    const std::string iso = y + "-03-31";
    const bool readable = *c.status != '\0';
    for (const std::string& text : {iso, iso + "T00:00:00Z", iso + "T23:59:59.5", "03/31/" + y,
                                    "31-March-" + y, "31-Mar-" + y, "March 31, " + y}) {
      EXPECT_EQ(canonicalProjectDate(text), readable ? iso : text) << text;
      EXPECT_EQ(parseFlexibleProjectDate(text).has_value(), readable) << text;
      EXPECT_EQ(projectYearForDate(text), readable ? std::stoi(y) : 0) << text;
    }
    // The table's empty status only marks text that is no date; such an end date leaves the
    // project Active.
    EXPECT_EQ(projectStatusFromEnd(iso), readable ? c.status : "Active");
    // 1 July opens the fiscal year named after the next calendar year, so year 9999 gives 10000.
    EXPECT_EQ(qruFiscalYearForDate("July 1, " + y), readable ? std::stoi(y) + 1 : 0);
  }
  clock::clearFixed();
}

TEST(ProjectDates, CanonicalFormStatusAndFiscalYear) {
  EXPECT_EQ(canonicalProjectDate("01-Jul-2024"), "2024-07-01");
  EXPECT_EQ(canonicalProjectDate("2024-07-01T23:30:00Z"), "2024-07-01");
  EXPECT_EQ(canonicalProjectDate("  sometime "), "sometime");

  EXPECT_EQ(qruFiscalYearForDate("2025-06-30"), 2025);
  // One day after the line above, and the fiscal year moves from 2025 to 2026.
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
