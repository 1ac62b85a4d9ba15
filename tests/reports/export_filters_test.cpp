#include "reports/export_filters.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "reports/export_lookup.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// 2026-03-04 18:00 UTC, noon in Chicago.
const TimePoint kFiltersNow = std::chrono::sys_days{std::chrono::March / 4 / 2026} + 18h;

class ExportFilters : public testing::Test {
 protected:
  void SetUp() override { clock::setFixed(kFiltersNow); }
  void TearDown() override { clock::clearFixed(); }
};

template <class T>
std::vector<std::string> ids(const std::vector<const T*>& list) {
  std::vector<std::string> out;
  for (const T* r : list) out.push_back(r->ID);
  return out;
}

ExportQuery q(std::initializer_list<std::pair<const std::string, std::string>> pairs) {
  return ExportQuery(pairs);
}

TEST(ExportHelpers, FormatsAndParses) {
  EXPECT_EQ(commaInt(1234567), "1,234,567");
  EXPECT_EQ(commaInt(-1000), "-1,000");
  EXPECT_EQ(commaInt(999), "999");
  EXPECT_EQ(commaInt(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
  EXPECT_EQ(sortDateKey("  "), "9999-99-99");
  EXPECT_EQ(sortDateKey("2026-01-02"), "2026-01-02");
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* text;
    std::int64_t want;
  } cases[] = {{"+500000", 500000},
               {"-7", -7},
               {"abc", 0},
               {"12x", 0},
               {"", 0},
               {"-", 0},
               {" 5", 0},
               {"99999999999999999999", kMax},
               {"-99999999999999999999", kMin},
               {"9223372036854775807", kMax},
               {"-9223372036854775808", kMin}};
  for (const Case& c : cases) EXPECT_EQ(parseExportInt(c.text), c.want) << c.text;
}

TEST(ExportHelpers, LookupFallsBackToTheID) {
  State s;
  s.Institutions = {Institution{.ID = "i1", .Name = "North U"}};
  s.Colleges = {College{.ID = "c1", .InstitutionID = "i1", .Name = "Engineering"}};
  s.Departments = {Department{.ID = "d1", .CollegeID = "c1", .Name = "Physics"}};
  s.Faculty = {Faculty{.ID = "f1", .DepartmentID = "d1"},
               Faculty{.ID = "f2", .DepartmentID = "dx"}};
  ExportLookup lk(s);
  EXPECT_EQ(lk.departmentNameForExport("d1"), "Physics");
  EXPECT_EQ(lk.departmentNameForExport("f1"), "Physics");
  EXPECT_EQ(lk.departmentNameForExport("f2"), "dx");
  EXPECT_EQ(lk.departmentNameForExport("zz"), "zz");
  EXPECT_EQ(lk.institutionNameForCollegeExport("c1"), "North U");
  EXPECT_EQ(lk.institutionNameForCollegeExport("cx"), "");
  EXPECT_EQ(lk.collegeNameForExport("cx"), "cx");
  EXPECT_EQ(lk.facultyDepartmentID("f2"), "dx");
  EXPECT_EQ(lk.facultyDepartmentID("nobody"), "");
}

TEST(ExportHelpers, AwardYearAndAmounts) {
  FundedProject p{.AwardAmount = 900,
                  .AttributedAmount = 0,
                  .LatestFYAmount = 5,
                  .FiscalAmounts = {{FiscalAmount{2021, 1}}},
                  .StartDate = "2023-07-01",
                  .EndDate = "20"};
  EXPECT_TRUE(fundedProjectHasYear(p, 2021));
  EXPECT_TRUE(fundedProjectHasYear(p, 2023));
  EXPECT_FALSE(fundedProjectHasYear(p, 2024));
  EXPECT_EQ(fundedProjectExportAmount(p), 900);
  p.AttributedAmount = 300;
  EXPECT_EQ(fundedProjectExportAmount(p), 300);
  EXPECT_EQ(opportunityExportValue(Opportunity{.AwardFloor = 4, .AwardCeiling = 0}), 4);
}

State opportunityState() {
  State s;
  s.Opportunities = {
      Opportunity{.ID = "today",
                  .Status = "Posted",
                  .PostedDate = "2026-01-01",
                  .FullDeadline = "2026-03-04",
                  .NextActionDate = "2026-03-04",
                  .AwardCeiling = 500000,
                  .MatchScore = 40,
                  .Tags = {{"Énergie"}}},
      Opportunity{.ID = "day7",
                  .Status = "Posted",
                  .PostedDate = "2026-02-01",
                  .FullDeadline = "2026-03-11",
                  .NextActionDate = "2026-03-11",
                  .AwardCeiling = 100,
                  .MatchScore = 90},
      Opportunity{.ID = "day8",
                  .Status = "Posted",
                  .FullDeadline = "2026-03-12",
                  .NextActionDate = "2026-03-12",
                  .Tags = {{"ΟΔΟΣ"}}},
      Opportunity{.ID = "undated", .Status = "Posted"},
      Opportunity{.ID = "rolling", .Status = "Posted", .Rolling = true},
      Opportunity{.ID = "past",
                  .Status = "Closed",
                  .FullDeadline = "2026-03-03",
                  .NextActionDate = "2026-03-03"},
      Opportunity{.ID = "twin",
                  .Status = "Posted",
                  .FullDeadline = "2026-03-11",
                  .NextActionDate = "2026-03-11"},
  };
  return s;
}

TEST_F(ExportFilters, OpportunityFiltersAndOrders) {
  State s = opportunityState();
  struct Case {
    const char* name;
    ExportQuery query;
    std::vector<std::string> want;
  } cases[] = {
      {"default: open, by next action, undated last, ties stable",
       {},
       {"today", "day7", "twin", "day8", "undated", "rolling"}},
      {"closed=all",
       q({{"closed", "all"}}),
       {"past", "today", "day7", "twin", "day8", "undated", "rolling"}},
      {"closed=closed", q({{"closed", "closed"}}), {"past"}},
      {"due=7", q({{"due", "7"}}), {"today", "day7", "twin"}},
      {"due=abc", q({{"due", "abc"}}), {"today"}},
      {"due=rolling", q({{"due", "rolling"}}), {"rolling"}},
      {"due=99999 keeps undated",
       q({{"due", "99999"}, {"sort", "new"}}),
       {"day7", "today", "day8", "undated", "rolling", "twin"}},
      {"award=+500000", q({{"award", "+500000"}}), {"today"}},
      {"fit beyond 64 bits", q({{"fit", "99999999999999999999"}}), {}},
      {"sort=fit", q({{"sort", "fit"}, {"due", "7"}}), {"day7", "today", "twin"}},
      {"tag in other case", q({{"tag", "éNERGIE"}}), {"today"}},
      {"tag folded, final sigma", q({{"tag", "οδος"}}), {"day8"}},
      {"q", q({{"q", "  ENERGIE "}}), {}},
      {"q on tag text", q({{"q", " énergie "}}), {"today"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(filterOpportunitiesForExport(s, c.query)), c.want) << c.name;
  }
}

TEST_F(ExportFilters, FundedProjectStatusAmountAndOrder) {
  State s;
  s.Faculty = {Faculty{.ID = "f1", .DepartmentID = "d1"}};
  s.FundedProjects = {
      FundedProject{.ID = "done", .StartDate = "2020-01-01", .Status = "Completed"},
      FundedProject{.ID = "inactive", .StartDate = "2024-01-01", .Status = "Inactive"},
      FundedProject{.ID = "notactive", .StartDate = "", .Status = "Not Active"},
      FundedProject{
          .ID = "blank", .AwardAmount = 5000, .AttributedAmount = 500, .StartDate = "2022-01-01"},
      FundedProject{.ID = "open",
                    .AwardAmount = 1000,
                    .StartDate = "2023-01-01",
                    .Status = "Active",
                    .Faculty = {{FundedProjectFacultyRole{.FacultyID = "f1"}}}},
      FundedProject{.ID = "orphan",
                    .StartDate = "2021-01-01",
                    .Status = "current",
                    .Faculty = {{FundedProjectFacultyRole{.FacultyID = "gone"}}}},
  };
  ExportLookup lk(s);
  struct Case {
    ExportQuery query;
    std::vector<std::string> want;
  } cases[] = {
      {{}, {"inactive", "open", "blank", "orphan", "done", "notactive"}},
      {q({{"status", "inactive"}}), {"inactive", "done", "notactive"}},
      {q({{"status", "active"}}), {"open", "orphan"}},
      {q({{"status", "unknown"}}), {"blank"}},
      {q({{"minAmount", "1000"}}), {"open"}},
      {q({{"dept", "d1"}}), {"open"}},
      {q({{"faculty", "gone"}}), {"orphan"}},
      {q({{"year", "2022"}}), {"blank"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(filterFundedProjectsForExport(s, c.query, lk)), c.want);
  }
}

TEST(ExportSignals, FilterWordsAndSearch) {
  State s;
  s.News = {NewsItem{.ID = "weak", .Source = "QRU News", .SignalStrength = 69},
            NewsItem{.ID = "strong",
                     .Category = "NSF update",
                     .SignalStrength = 70,
                     .FacultyMatches = {{FacultyMatch{.Name = "Ada Byron"}}}},
            NewsItem{.ID = "lower", .Source = "nsf blog", .Priority = true}};
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"filter", "funding"}}))),
            std::vector<std::string>{"strong"});
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"filter", "NSF"}}))),
            std::vector<std::string>{"strong"});
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"filter", "QRU"}}))),
            std::vector<std::string>{"weak"});
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"q", "BYRON"}}))),
            std::vector<std::string>{"strong"});
  // Every word of the search, in any order, as the page's search boxes match.
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"q", " byron\u00a0 ada "}}))),
            std::vector<std::string>{"strong"});
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"q", "byron update"}}))),
            std::vector<std::string>{"strong"});
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"q", "byron lovelace"}}))),
            std::vector<std::string>{});
}

TEST(ExportMeta, NamesTheFiltersInOrder) {
  EXPECT_EQ(metaWithFilter("M", q({{"year", "2024"},
                                   {"sort", " fit "},
                                   {"tab", "x"},
                                   {"pastRecipient", "1"},
                                   {"mode", "raw"}})),
            "M · Filters: sort=fit · year=2024");
  EXPECT_EQ(metaWithFilter("M", q({{"q", "  "}})), "M");
  EXPECT_EQ(metaWithFilter("M", q({{"sort", "new"}, {"sort", "fit"}})), "M · Filters: sort=new");
}

}  // namespace
}  // namespace orvanta
