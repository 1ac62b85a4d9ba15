/*
 * Checks which records the report exports keep, in what order, and how the chosen filters are
 * spelled out in text. The filter tests fill a State in memory, pass it with an ExportQuery (and
 * an ExportLookup for everything but signals) to a filter function, and compare the IDs that come
 * back with an expected list, so order counts as much as membership. The opportunity and
 * funded-project tests run with the clock held at kFiltersNow, because due windows and end dates
 * are judged against today. Several tests start from the same small roster, so a change to its IDs
 * or enabled flags reaches all of those.
 */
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

// Holds the clock for tests whose answers depend on the date. At the chosen instant UTC and
// Chicago are both on 4 March, so a deadline of 2026-03-04 is due today in either zone.
class ExportFilters : public testing::Test {
 protected:
  void SetUp() override { clock::setFixed(kFiltersNow); }
  // Releases the clock after each test, so the fixed time does not carry over into tests outside
  // this fixture.
  void TearDown() override { clock::clearFixed(); }
};

// Reduces the returned pointers to IDs in their original order, which lets EXPECT_EQ check
// selection and sorting at once and print readable failures. Entries are dereferenced unchecked,
// so a filter must not return null ones.
template <class T>
std::vector<std::string> ids(const std::vector<const T*>& list) {
  std::vector<std::string> out;
  for (const T* r : list) out.push_back(r->ID);
  return out;
}

// Takes a list of pairs rather than a map so that a key can be repeated, as the cases picking two
// departments or two institutions need.
ExportQuery q(std::initializer_list<std::pair<const std::string, std::string>> pairs) {
  return ExportQuery(pairs);
}

TEST(ExportHelpers, FormatsAndParses) {
  EXPECT_EQ(commaInt(1234567), "1,234,567");
  EXPECT_EQ(commaInt(-1000), "-1,000");
  EXPECT_EQ(commaInt(999), "999");
  // The smallest 64-bit value has no positive counterpart, so formatting it by negating first
  // would overflow.
  EXPECT_EQ(commaInt(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
  // A ceiling of 0 counts as not given, and the floor of 4 becomes the value.
  EXPECT_EQ(opportunityExportValue(Opportunity{.AwardFloor = 4, .AwardCeiling = 0}), 4);
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Parsing is all or nothing: "12x" gives 0, not 12, and a leading space also gives 0. A number
  // too large for 64 bits is clamped to the nearest limit instead, keeping its sign.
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

// departmentNameForExport accepts a department ID or a faculty ID: f1 leads to d1 and so to
// "Physics", while f2 leads to dx, which has no record, so "dx" itself is returned. The
// institution name and the faculty member's department ID come back empty when the starting ID is
// unknown, rather than echoing it.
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

FacultyMatch matchOf(std::string person, std::string college, std::string department) {
  return {.FacultyID = std::move(person),
          .CollegeID = std::move(college),
          .DepartmentID = std::move(department)};
}

// Two institutions; f3 is disabled, f4's college is.
State roster() {
  State s;
  s.Institutions = {{.ID = "qru", .Enabled = true}, {.ID = "nfu", .Enabled = true}};
  s.Colleges = {{.ID = "eng", .InstitutionID = "qru", .Enabled = true},
                {.ID = "sci", .InstitutionID = "nfu", .Enabled = true},
                {.ID = "shut", .InstitutionID = "qru", .Enabled = false}};
  s.Departments = {{.ID = "me", .CollegeID = "eng", .Name = "Mechanical", .Enabled = true},
                   {.ID = "bio", .CollegeID = "sci", .Name = "Biology", .Enabled = true}};
  // f4 is enabled and its department belongs to an enabled college, so its own college, "shut", is
  // the one thing that can rule it out.
  s.Faculty = {{.ID = "f1", .CollegeID = "eng", .DepartmentID = "me", .Enabled = true},
               {.ID = "f2", .CollegeID = "sci", .DepartmentID = "bio", .Enabled = true},
               {.ID = "f3", .CollegeID = "eng", .DepartmentID = "me", .Enabled = false},
               {.ID = "f4", .CollegeID = "shut", .DepartmentID = "me", .Enabled = true}};
  return s;
}

// The IDs state the distance from the fixed date: "today" is 4 March, "day7" 11 March and "day8"
// 12 March, which puts the last two on either side of a seven-day window. "twin" repeats day7's
// deadline to expose unstable sorting. The edits below address entries by position, so inserting
// or reordering records means updating those indexes.
State opportunityState() {
  State s = roster();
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
  Opportunity& today = s.Opportunities[0];
  today.Matches = {matchOf("f1", "eng", "me")};
  // f3 is disabled, so this past recipient must not count, whereas day7 also lists f2 and
  // qualifies through that one despite f4.
  today.PastRecipients = {{PastAwardRecipient{.FacultyID = "f3"}}};
  Opportunity& day7 = s.Opportunities[1];
  day7.Matches = {matchOf("f2", "sci", "bio")};
  day7.PastRecipients = {PastAwardRecipient{.FacultyID = "f4"},
                         PastAwardRecipient{.FacultyID = "f2"}};
  day7.Agency = "DOE";
  s.Opportunities[2].SourceRefs = {{SourceRef{.Source = "USDA", .ExternalID = "USDA-77"}}};
  // Its next step is the preliminary date alone, in five days.
  s.Opportunities[3].PreliminaryDeadline = "2026-03-09T17:00:00";
  return s;
}

TEST_F(ExportFilters, OpportunityFiltersAndOrders) {
  State s = opportunityState();
  // Each case runs against the same state. Where sort keys tie, the expected order is storage
  // order: with sort=new, day8, undated and twin have no posted date and follow in that sequence,
  // although undated's date comes first. Unreadable due text acts as a window of zero days,
  // leaving "today". Repeated picks of one key widen the result, and an unknown pick such as "zz"
  // does no harm. Case is ignored beyond ASCII, but accents still matter, so "ENERGIE" does not
  // find "Énergie".
  struct Case {
    const char* name;
    ExportQuery query;
    std::vector<std::string> want;
  } cases[] = {
      {"default: open, by the dashboard deadline, undated last, ties stable",
       {},
       {"today", "undated", "day7", "twin", "day8", "rolling"}},
      {"closed=all",
       q({{"closed", "all"}}),
       {"past", "today", "undated", "day7", "twin", "day8", "rolling"}},
      {"closed=closed", q({{"closed", "closed"}}), {"past"}},
      {"due=7, the preliminary date counted",
       q({{"due", "7"}}),
       {"today", "undated", "day7", "twin"}},
      {"due=abc", q({{"due", "abc"}}), {"today"}},
      {"due=rolling", q({{"due", "rolling"}}), {"rolling"}},
      {"due=99999 keeps the dated ones, newest first, unposted last",
       q({{"due", "99999"}, {"sort", "new"}}),
       {"day7", "today", "day8", "undated", "twin"}},
      {"award=+500000", q({{"award", "+500000"}}), {"today"}},
      {"fit beyond 64 bits", q({{"fit", "99999999999999999999"}}), {}},
      {"sort=fit", q({{"sort", "fit"}, {"due", "7"}}), {"day7", "today", "undated", "twin"}},
      {"tag in other case", q({{"tag", "éNERGIE"}}), {"today"}},
      {"tag in other case, Greek", q({{"tag", "οδοΣ"}}), {"day8"}},
      {"q", q({{"q", "  ENERGIE "}}), {}},
      {"q on tag text", q({{"q", " énergie "}}), {"today"}},
      {"q on the agency", q({{"q", "doe"}}), {"day7"}},
      {"q on a source record's id", q({{"q", "usda-77"}}), {"day8"}},
      {"two institutions", q({{"institution", "nfu"}, {"institution", "zz"}}), {"day7"}},
      {"every picked department", q({{"dept", "bio"}, {"dept", "me"}}), {"today", "day7"}},
      {"a college", q({{"college", "eng"}}), {"today"}},
      {"past recipients who are listed: enabled, in colleges not disabled",
       q({{"pastRecipient", "1"}}),
       {"day7"}},
  };
  ExportLookup lookup(s);
  for (const Case& c : cases) {
    EXPECT_EQ(ids(filterOpportunitiesForExport(s, c.query, lookup)), c.want) << c.name;
  }
}

TEST_F(ExportFilters, FundedProjectsOfTheSponsorView) {
  State s = roster();
  // All five parameters are strings, so swapped arguments would still compile; the order is ID,
  // source, status, start, end.
  auto award = [](std::string id, std::string source, std::string status, std::string start,
                  std::string end) {
    return FundedProject{.ID = std::move(id),
                         .StartDate = std::move(start),
                         .EndDate = std::move(end),
                         .Status = std::move(status),
                         .InstitutionID = "qru",
                         .Source = std::move(source)};
  };
  // "ahead" says Completed but ends in 2099 and counts as active, while "inactive" has the same
  // end date and stays inactive because its status word decides. "awarded" has no dates and a
  // status that settles nothing, so it is unknown. The last two come from other sources and must
  // never appear.
  s.FundedProjects = {
      award("done", "NSF Award Search", "Completed", "2020-01-01", "2021-06-30"),
      award("ahead", "NSF Award Search", "Completed", "2021-01-01", "2099-01-01"),
      award("inactive", "NIH RePORTER", "Inactive", "2024-01-01", "2099-01-01"),
      award("awarded", "NIH RePORTER", "Awarded", "", ""),
      award("open", "NSF Award Search", "Active", "2023-01-01", ""),
      award("workbook", "QRU SPA Workbook", "Active", "2025-01-01", ""),
      award("manual", "Manual / verified source", "Active", "2025-01-01", ""),
  };
  FundedProject& open = s.FundedProjects[4];
  // The two amounts lie on either side of the 2000 used below, so the case fails if the attributed
  // amount is consulted first.
  open.AwardAmount = 1000;
  open.AttributedAmount = 5000;
  open.Sponsor = "";
  open.Agency = "NSF";
  // This role carries a name but no faculty ID. Filtering by f1, or by its college, can find the
  // project only by matching the name given to f1 on the next line.
  open.Faculty = {{FundedProjectFacultyRole{.FacultyName = "F One"}}};
  s.Faculty[0].Name = "F One";
  s.FundedProjects[3].Abstract = "Underwater grippers";
  s.FundedProjects[3].Faculty = {{FundedProjectFacultyRole{.FacultyID = "f2"}}};
  ExportLookup lookup(s);
  // The year case keeps spans that touch 2021: "done" ends that June and "ahead" starts that
  // January, while "open" starts in 2023. Default order puts open (2023) and ahead (2021) before
  // the later-starting but inactive 2024 award.
  struct Case {
    const char* name;
    ExportQuery query;
    std::vector<std::string> want;
  } cases[] = {
      {"NSF and NIH only, active first, then the latest start",
       {},
       {"open", "ahead", "inactive", "done", "awarded"}},
      {"active: words, then the end date", q({{"status", "active"}}), {"open", "ahead"}},
      {"inactive", q({{"status", "inactive"}}), {"inactive", "done"}},
      {"unknown", q({{"status", "unknown"}}), {"awarded"}},
      {"the award amount before the attributed one", q({{"minAmount", "2000"}}), {}},
      {"a year inside the span", q({{"year", "2021"}}), {"ahead", "done"}},
      {"the sponsor, else the agency", q({{"sponsor", "NSF"}}), {"open"}},
      {"a person named only", q({{"faculty", "f1"}}), {"open"}},
      {"picked departments", q({{"dept", "bio"}, {"dept", "zz"}}), {"awarded"}},
      {"a college", q({{"college", "eng"}}), {"open"}},
      {"an institution",
       q({{"institution", "qru"}, {"institution", "nfu"}}),
       {"open", "ahead", "inactive", "done", "awarded"}},
      {"the abstract", q({{"q", "grippers"}}), {"awarded"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(filterFundedProjectsForExport(s, c.query, lookup)), c.want) << c.name;
  }
}

TEST(ExportPeople, SearchReadsTopicsAndPublicationsButNotDeletedTopics) {
  State s = roster();
  s.Faculty[0].Expertise.Topics = {ExpertiseTopic{.Name = "Soft matter"},
                                   ExpertiseTopic{.Name = "Quantum dots", .Deleted = true}};
  s.Faculty[1].Expertise.Publications = {{PublicationEvidence{.Title = "Coral grippers"}}};
  ExportLookup lookup(s);
  EXPECT_EQ(ids(filterFacultyForExport(s, q({{"q", "matter soft"}}), lookup)),
            std::vector<std::string>{"f1"});
  EXPECT_EQ(ids(filterFacultyForExport(s, q({{"q", "quantum"}}), lookup)),
            std::vector<std::string>{});
  // The words may come from different fields: "grippers" is in a publication title and "biology"
  // in the name of f2's department.
  EXPECT_EQ(ids(filterFacultyForExport(s, q({{"q", "grippers biology"}}), lookup)),
            std::vector<std::string>{"f2"});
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
  // The filter word is matched with its case, so the "nsf blog" source is not picked up; the
  // free-text search below ignores case.
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"filter", "NSF"}}))),
            std::vector<std::string>{"strong"});
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"filter", "QRU"}}))),
            std::vector<std::string>{"weak"});
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"q", "BYRON"}}))),
            std::vector<std::string>{"strong"});
  // Every word of the search, in any order, as the page's search boxes match.
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"q", " byron\u00a0 ada "}}))),
            std::vector<std::string>{"strong"});
  // One word is found in the matched person's name and the other in the category.
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"q", "byron update"}}))),
            std::vector<std::string>{"strong"});
  EXPECT_EQ(ids(filterSignalsForExport(s, q({{"q", "byron lovelace"}}))),
            std::vector<std::string>{});
}

// Filters are listed in a fixed order, not the query's: sort comes before year, and institution
// before dept. Values are trimmed, and keys such as tab, pastRecipient and mode are left out.
TEST(ExportMeta, NamesTheFiltersInOrder) {
  EXPECT_EQ(metaWithFilter("M", q({{"year", "2024"},
                                   {"sort", " fit "},
                                   {"tab", "x"},
                                   {"pastRecipient", "1"},
                                   {"mode", "raw"}})),
            "M · Filters: sort=fit · year=2024");
  // Repeated dept values are joined in the order they were given.
  EXPECT_EQ(metaWithFilter("M", q({{"dept", "me"}, {"institution", "qru"}, {"dept", "bio"}})),
            "M · Filters: institution=qru · dept=me, bio");
  // A search of nothing but spaces counts as unset, so the text gains no filter section at all.
  EXPECT_EQ(metaWithFilter("M", q({{"q", "  "}})), "M");
  // Unlike dept, a repeated sort shows just its first value.
  EXPECT_EQ(metaWithFilter("M", q({{"sort", "new"}, {"sort", "fit"}})), "M · Filters: sort=new");
}

}  // namespace
}  // namespace orvanta
