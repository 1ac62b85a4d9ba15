/*
 * Checks what fundedProjectViews derives from the state for display: the source family, the people
 * behind each role, institutions, years and activity. Most tests pass one award through viewOf,
 * which places it alone in a small roster and returns its view. The last test builds a whole
 * ledger, because a workbook record also takes its activity from other awards. The day is passed
 * in, so results do not depend on the clock.
 */
#include "funding/funded_view.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvanta {
namespace {

// The end-date cases turn on this day: an award ending 2026-06-15 is still active, one ending
// 2026-06-14 is not.
const CivilDate kToday{2026, 6, 15};

FundedProjectFacultyRole byID(std::string id) { return {.FacultyID = std::move(id)}; }
FundedProjectFacultyRole byName(std::string name) { return {.FacultyName = std::move(name)}; }

// Two colleges at two institutions, and a name both have.
State roster() {
  State s;
  s.Institutions = {{.ID = "qru", .Name = "QRU"}, {.ID = "other", .Name = "Other U"}};
  s.Colleges = {{.ID = "c1", .InstitutionID = "qru", .Name = "Eng"},
                {.ID = "c2", .InstitutionID = "other", .Name = "Sci"}};
  s.Departments = {{.ID = "d1", .CollegeID = "c1", .Name = "ME"}};
  // p1 and p2 share a name and differ by institution through their colleges: c1 belongs to qru, c2
  // to other. A name alone therefore cannot tell them apart.
  s.Faculty = {{.ID = "p1", .CollegeID = "c1", .DepartmentID = "d1", .Name = "Ann Lee"},
               {.ID = "p2", .CollegeID = "c2", .DepartmentID = "d2", .Name = "Ann Lee"},
               {.ID = "p3", .CollegeID = "c1", .DepartmentID = "d1", .Name = "Bo O'Chen"}};
  return s;
}

// Replaces whatever projects the state held, so the award has no peers and its view is the first
// one.
FundedProjectView viewOf(FundedProject p, State s = roster()) {
  s.FundedProjects = {std::move(p)};
  return fundedProjectViews(s, kToday).at(0);
}

std::vector<std::string> plain(const List<std::string>& list) { return {list.begin(), list.end()}; }

// Abbreviations and full names lead to the same family. "Spa day" must stay other, so the letters
// alone do not make a workbook source.
TEST(FundedView, SourceFamilies) {
  struct Case {
    const char* source;
    const char* family;
  } cases[] = {
      {"SPA", "spa"},
      {"QRU-SPA workbook", "spa"},
      {"Sponsored Programs Accounting", "spa"},
      {"NSF Awards API", "nsf"},
      {"National Science Foundation", "nsf"},
      {"NIH RePORTER", "nih"},
      {"reporter", "nih"},
      {"National Institutes of Health", "nih"},
      {"Spa day", "other"},
      {"", "other"},
      {"Manual", "other"},
  };
  for (const Case& c : cases) EXPECT_EQ(fundingSourceFamily(c.source), c.family) << c.source;
}

// An id on the roster wins; otherwise the name is tried, ignoring case and punctuation, so "bo o
// chen" finds Bo O'Chen. A shared name is settled by the record's institution, or by the home
// institution for a workbook record. If two people remain, the role gets an empty id rather than a
// guess.
TEST(FundedView, RolesResolveToOneRosterPersonAtTheRecordsInstitution) {
  struct Case {
    const char* name;
    FundedProjectFacultyRole role;
    FundedProject award;
    const char* want;
  } cases[] = {
      {"own id on the roster", byID("p3"), {}, "p3"},
      {"unknown id, name of one person",
       {.FacultyID = "gone", .FacultyName = "bo o chen"},
       {},
       "p3"},
      {"workbook record: the home institution's", byName("ANN LEE"), {.Source = "SPA"}, "p1"},
      {"the record's institution", byName("Ann Lee"), {.InstitutionID = "other"}, "p2"},
      {"two people of that name", byName("Ann Lee"), {}, ""},
      {"no letters", byName("\xe2\x80\x94"), {}, ""},
  };
  for (Case& c : cases) {
    c.award.Faculty = {c.role};
    FundedProjectView view = viewOf(c.award);
    EXPECT_EQ(plain(view.RoleFacultyIDs), std::vector<std::string>{c.want}) << c.name;
  }
}

TEST(FundedView, InstitutionsByFamily) {
  // An NSF record gets no institution id even with AtQRU set, while an NIH record gets the home
  // institution without it.
  EXPECT_TRUE(viewOf({.AtQRU = true, .Source = "NSF"}).InstitutionIDs.empty());
  EXPECT_EQ(plain(viewOf({.Source = "NIH RePORTER"}).InstitutionIDs),
            std::vector<std::string>{"qru"});
  // For other sources the record's own institution joins those of its people: p2 brings other, p1
  // brings qru, and x is kept although the roster does not know it.
  FundedProject other{.InstitutionID = "x", .Source = "Sponsor site"};
  other.Faculty = {byID("p2"), byID("p1")};
  EXPECT_EQ(plain(viewOf(other).InstitutionIDs), (std::vector<std::string>{"other", "qru", "x"}));
}

// A span of up to twenty years lists each year, newest first; 2000 to 2021 is 21 years apart, so
// only the two ends appear. An end before its start also gives just both years. The years 1850,
// 9999 and 2201 are dropped as out of range, and text that is no date adds nothing.
TEST(FundedView, YearsSpanUpToTwentyYearsAndFiscalYears) {
  struct Case {
    const char* start;
    const char* end;
    std::vector<std::int64_t> fiscal;
    std::vector<std::int64_t> want;
  } cases[] = {
      {"2021-09-01", "2024-08-31", {}, {2024, 2023, 2022, 2021}},
      {"2000-01-01", "2021-01-01", {}, {2021, 2000}},
      {"2024-01-01", "2020-01-01", {}, {2024, 2020}},
      {"1850-01-01", "9999-12-31", {2023, 2201}, {2023}},
      {"soon", "", {}, {}},
  };
  for (const Case& c : cases) {
    FundedProject p{.StartDate = c.start, .EndDate = c.end};
    for (std::int64_t y : c.fiscal) p.FiscalAmounts.push_back({.FiscalYear = y});
    List<std::int64_t> years = viewOf(p).Years;
    EXPECT_EQ(std::vector<std::int64_t>(years.begin(), years.end()), c.want) << c.start;
  }
  // The longest span still filled in: 2000 to 2020 is twenty years apart and gives 21 entries,
  // both ends counted.
  EXPECT_EQ(viewOf({.StartDate = "2000-01-01", .EndDate = "2020-12-31"}).Years.size(), 21u);
}

// "Inactive" and "NOT ACTIVE" both contain "active", so the inactive forms must be tested first.
// An explicit "Active" beats an end date long past. Where the status does not settle it, the end
// date decides, as for "Completed" with an end in 2099.
TEST(FundedView, ActivityReadsInactiveBeforeActiveThenTheEndDate) {
  struct Case {
    const char* status;
    const char* end;
    const char* want;
  } cases[] = {
      {"Inactive", "", "inactive"},       {"NOT ACTIVE", "2030-01-01", "inactive"},
      {"Active", "2001-01-01", "active"}, {"Current award", "", "active"},
      {"", "2026-06-15", "active"},  // until the end date's day ends
      {"", "2026-06-14", "inactive"},     {"Completed", "2099-01-01", "active"},
      {"Awarded", "", "unknown"},         {"Closed", "", "inactive"},
      {"Terminated", "", "inactive"},     {"Pending", "", "unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(viewOf({.EndDate = c.end, .Status = c.status}).Activity, c.want)
        << c.status << " " << c.end;
  }
}

TEST(FundedView, WorkbookRecordsTakeTheStatesOfTheirPeers) {
  State s = roster();
  auto award = [](std::string id, std::string source, std::string title, std::string status,
                  std::vector<FundedProjectFacultyRole> roles) {
    FundedProject p{.ID = std::move(id),
                    .Title = std::move(title),
                    .Status = std::move(status),
                    .Source = std::move(source)};
    // Only nsf1 gets an end date, and a past one, so it is the inactive peer.
    p.EndDate = p.ID == "nsf1" ? "2001-01-01" : "";
    p.Faculty = List<FundedProjectFacultyRole>(roles.begin(), roles.end());
    return p;
  };
  s.FundedProjects = {
      award("nsf1", "NSF Awards API", "Smart Grids!", "", {byID("p1")}),
      award("nih1", "NIH RePORTER", "smart grids", "Active", {byName("Bo O Chen")}),
      award("spa1", "QRU SPA", "Smart  Grids", "", {byName("Ann Lee")}),
      award("spa2", "QRU SPA", "Smart Grids", "", {byName("Bo O'Chen"), byID("p1")}),
      award("spa3", "QRU SPA", "Unpaired", "", {byID("p1")}),
  };
  // Views come in the order of the projects, so index 3 below is spa2.
  std::vector<FundedProjectView> views = fundedProjectViews(s, kToday);
  std::vector<std::string> activity, people;
  for (const FundedProjectView& v : views) {
    activity.push_back(v.Activity);
    people.push_back(v.FacultyIDs.empty() ? "" : v.FacultyIDs.front());
  }
  // nsf1's end date passed; spa1 has only that peer; spa2 an active one.
  EXPECT_EQ(activity,
            (std::vector<std::string>{"inactive", "active", "inactive", "active", "unknown"}));
  // Ann Lee on spa1 resolves to p1 through the home institution, which pairs it with nsf1. The
  // titles pair despite differences in case, spacing and punctuation; spa3 shares p1 but not the
  // title, so it stays unknown.
  EXPECT_EQ(people, (std::vector<std::string>{"p1", "p3", "p1", "p3", "p1"}));
  // The people keep the order of the roles, and their common department d1 is listed once.
  EXPECT_EQ(plain(views[3].FacultyIDs), (std::vector<std::string>{"p3", "p1"}));
  EXPECT_EQ(plain(views[3].DepartmentIDs), std::vector<std::string>{"d1"});
}

}  // namespace
}  // namespace orvanta
