/*
 * Checks the workbooks exported for the application's tabs, from rows in memory to files read by
 * other programs. Small states built by hand go through the sheet builders, and the helpers turn
 * cells into text so that whole columns can be compared. Column headers, kinds and widths are held
 * against a golden file, and sheet names and titles against a list. The last tests write real xlsx
 * files and read them back with openpyxl and LibreOffice, chiefly to see that flags come out as
 * words and stored times keep their wall clock.
 */
#include "reports/export_datasets.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "matching/projection.hpp"
#include "reports/export_fixture.hpp"
#include "reports/export_workbook.hpp"
#include "support/scoped_tz.hpp"
#include "support/temp_dir.hpp"
#include "xlsx/xlsx_worksheet.hpp"
#include "xlsx/xlsx_writer.hpp"
#include "xlsx/zip_reader.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using test_support::ScopedTZ;

// 2026-12-13 18:14 UTC: 12:14 in Chicago, so today is 2026-12-13.
const TimePoint kNoon = std::chrono::sys_days{std::chrono::December / 13 / 2026} + 18h + 14min;

// Gives each kind of cell a text of its own, so a true flag reads "flag:yes" and cannot pass for a
// cell that holds the word "Yes". Doubles get six decimals, 0.25 becoming "0.250000", so tests
// that need the exact number read the variant directly.
std::string text(const xlsxValue& v) {
  if (auto* s = std::get_if<std::string>(&v.v)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&v.v)) return std::to_string(*i);
  if (auto* b = std::get_if<bool>(&v.v)) return *b ? "flag:yes" : "flag:no";
  if (auto* d = std::get_if<double>(&v.v)) return std::to_string(*d);
  return "?";
}

// Column `col` of every row of the sheet, whether held or streamed.
std::vector<std::string> column(const xlsxSheetData& sheet, std::size_t col) {
  std::vector<std::string> out;
  for (const xlsxRow& row : sheetRows(sheet)) out.push_back(text(row.at(col)));
  return out;
}

// The "Value" text of the row labelled `label` on a two-column metric sheet.
std::string metric(const xlsxSheetData& sheet, std::string_view label) {
  // The first row with the label wins. A label that is absent gives a text naming it, so the
  // failed comparison itself says which row is gone.
  for (const xlsxRow& row : sheetRows(sheet)) {
    if (text(row[0]) == label) return text(row[1]);
  }
  return "<missing " + std::string(label) + ">";
}

List<std::string> strings(std::initializer_list<std::string> items) {
  // Starts from emptyValue() and not from a default-constructed list, so a call without items
  // still yields that value.
  List<std::string> list = List<std::string>::emptyValue();
  for (const auto& s : items) list.push_back(s);
  return list;
}

// The ID is used twice and therefore copied. The audit test looks for the name built here, "Name
// of f9", to see that a disabled person is left out.
FacultyMatch match(std::string facultyID, std::string departmentID, std::int64_t score) {
  return FacultyMatch{.FacultyID = facultyID,
                      .Name = "Name of " + facultyID,
                      .DepartmentID = std::move(departmentID),
                      .Score = score};
}

// The title repeats the ID, so the first column of the opportunity lists can be checked against
// IDs.
Opportunity openOpportunity(std::string id, std::string nextAction,
                            std::vector<FacultyMatch> matches) {
  Opportunity o{.ID = id, .Title = id, .Sponsor = "NSF", .Status = "Posted"};
  o.NextActionDate = std::move(nextAction);
  for (auto& m : matches) o.Matches.push_back(std::move(m));
  // Reads o.Matches and not the parameter, whose entries have been moved from. The best score
  // counts whoever is listed, enabled or not: "two-strong" leaves here with 99 from f9.
  for (const auto& m : o.Matches) o.MatchScore = std::max(o.MatchScore, m.Score);
  return o;
}

// Three departments on, four people on and one off; today is 2026-12-13.
State dashboardState() {
  State s;
  s.StrongMatchThreshold = 0;  // never chosen: the dashboard reads 60
  s.Institutions = {Institution{.ID = "i1", .Name = "North U", .Enabled = true}};
  s.Colleges = {College{.ID = "c1", .InstitutionID = "i1", .Name = "Science", .Enabled = true}};
  for (const char* d : {"d1", "d2", "d3"}) {
    s.Departments.push_back(
        Department{.ID = d, .CollegeID = "c1", .Name = std::string("Dept ") + d, .Enabled = true});
  }
  // f9 is the one person switched off. The 99 given to f9 below would put "two-strong" at the top
  // if the projection did not take that match away.
  for (auto [id, dept, on] : {std::tuple{"f1", "d1", true},
                              {"f2", "d2", true},
                              {"f3", "d1", true},
                              {"f4", "d3", true},
                              {"f9", "d2", false}}) {
    s.Faculty.push_back(
        Faculty{.ID = id, .CollegeID = "c1", .DepartmentID = dept, .Name = id, .Enabled = on});
  }
  // Strong by its team only: its one match stays below 60.
  Opportunity teamOnly = openOpportunity("team-only", "2028-01-17", {match("f4", "d3", 55)});
  teamOnly.Teams.push_back(
      TeamRecommendation{.Rank = 1, .Score = 70, .FacultyIDs = strings({"f4"})});
  // The team's score is set by hand here as well as in the team itself. At 70 it is over the
  // threshold of 60, while the single match of 55 is not.
  teamOnly.TeamScore = 70;
  // Together with the award ceiling of 500,000 on "two-strong" this makes the $1,500,000 expected
  // on the dashboard.
  teamOnly.ProgramFunding = 1000000;
  Opportunity twoStrong = openOpportunity(
      "two-strong", "2026-12-13",
      {match("f1", "d1", 80), match("f3", "d1", 70), match("f2", "d2", 40), match("f9", "d2", 99)});
  twoStrong.Priority = true;
  twoStrong.AwardCeiling = 500000;
  twoStrong.Sponsor = "NIH";
  // Due in three days, yet it must not appear in any deadline count, because rolling opportunities
  // have no deadline to meet.
  Opportunity rolling = openOpportunity("rolling", "2026-12-16", {match("f1", "d1", 90)});
  rolling.Rolling = true;
  Opportunity undated = openOpportunity("undated", "", {});
  undated.Sponsor = "";
  // Holds the highest score of an enabled person, 95, so it would lead the lists if closed
  // opportunities were let in.
  Opportunity closed = openOpportunity("closed", "2026-12-20", {match("f1", "d1", 95)});
  closed.Status = "Closed";
  s.Opportunities = {teamOnly,
                     twoStrong,
                     openOpportunity("due-five", "2026-12-18", {match("f2", "d2", 65)}),
                     openOpportunity("due-six", "2026-12-19", {}),
                     rolling,
                     undated,
                     closed};
  s.MatchingStatus = "Current";
  // Two entries, which the matching sheet reports as a count of 2. The signal part is left empty
  // and reports 0.
  s.MatchingBaseline.Faculty = StringTable{{"f1", "x"}, {"f2", "y"}};
  // The projection removes what belongs to disabled people, so tests built on this state see f1 to
  // f4 and never f9.
  return projectStateForSelection(s);
}

class SummaryWorkbooks : public testing::Test {
 protected:
  // "Due within" figures depend on today's date in Chicago, so both the time and, through tz, the
  // zone are pinned.
  void SetUp() override { clock::setFixed(kNoon); }
  void TearDown() override { clock::clearFixed(); }
  ScopedTZ tz{"America/Chicago"};
};

TEST_F(SummaryWorkbooks, DashboardCountsAndLists) {
  const State state = dashboardState();
  auto sheets = dashboardExportSheets(state, {}, "m");
  const auto& summary = sheets[0];
  // Six of the seven opportunities are open. Strong ones are rolling (90), two-strong (80),
  // team-only (70) and due-five (65). Counted from December 13, two-strong is 0 days off, due-five
  // 5 and due-six 6, which gives 2 within five days and 3 within ten. Team-only is 400 days off
  // and falls outside even the year.
  struct Case {
    const char* label;
    const char* want;
  } cases[] = {
      {"Open/current opportunities", "6"},
      // The team-only one counts; the closed one and the disabled 99 do not.
      {"Strong-match opportunities", "4"},
      {"Strong-match threshold", "60"},
      {"Priority opportunities", "1"},
      // Today and in exactly 5 days count everywhere; rolling and undated nowhere.
      {"Due within 5 days", "2"},
      {"Due within 10 days", "3"},
      {"Due within 30 days", "3"},
      {"Due within 1 year", "3"},
      {"Known opportunity funding/value", "$1,500,000"},
      {"Enabled faculty/researchers", "4"},
      {"Matching status", "Current"},
      {"Matching pending", "No"},
      {"Last scoring run", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(metric(summary, c.label), c.want) << c.label;
  // Pins the number of rows as well, since the table above checks 13 of the 18.
  EXPECT_EQ(summary.Rows.size(), 18u);

  // Best fit first; equal fits by next-action date, the undated one first.
  EXPECT_EQ(column(sheets[1], 0), (std::vector<std::string>{"rolling", "two-strong", "team-only",
                                                            "due-five", "undated", "due-six"}));
  // Rolling and closed ones left out; the undated one first.
  EXPECT_EQ(column(sheets[2], 0), (std::vector<std::string>{"undated", "two-strong", "due-five",
                                                            "due-six", "team-only"}));
  // Equal counts in byte order of the sponsor, the empty one included.
  EXPECT_EQ(column(sheets[3], 0), (std::vector<std::string>{"NSF", "", "NIH"}));
  // NSF has team-only, due-five, due-six and rolling. The closed one is also from NSF and is not
  // counted.
  EXPECT_EQ(column(sheets[3], 1), (std::vector<std::string>{"4", "1", "1"}));
  // d1 once for two strong matches on one opportunity, once more for the
  // rolling one; d3 has only the team-only opportunity's weak match.
  EXPECT_EQ(column(sheets[4], 0), (std::vector<std::string>{"Dept d1", "Dept d2"}));
  // Dept d2 gets its one from due-five, where f2 scores 65; the 40 of the same person on
  // two-strong is too low.
  EXPECT_EQ(column(sheets[4], 1), (std::vector<std::string>{"2", "1"}));
}

// A state without records must still give complete sheets: metric rows stay and show zeros, and
// the five areas of the refresh sheet are listed. Only the audit, which has one row per match, is
// empty.
TEST_F(SummaryWorkbooks, EmptyStateKeepsEveryMetricRow) {
  State empty;
  auto dashboard = dashboardExportSheets(empty, {}, "m");
  EXPECT_EQ(metric(dashboard[0], "Known opportunity funding/value"), "$0");
  EXPECT_EQ(metric(dashboard[0], "Open/current opportunities"), "0");
  auto sources = sourcesExportSheets(empty, "m");
  EXPECT_EQ(sources[2].Rows.size(), 17u);
  EXPECT_EQ(metric(sources[2], "Canonical NSF"), "0");
  EXPECT_EQ(column(sources[3], 0),
            (std::vector<std::string>{"Opportunities", "Funded projects", "Faculty directories",
                                      "Scholarly evidence", "Matching"}));
  auto matching = matchingExportSheets(empty, "m");
  EXPECT_EQ(metric(matching[0], "Faculty baseline fingerprints"), "0");
  EXPECT_TRUE(sheetRows(matching[1]).empty());
}

TEST_F(SummaryWorkbooks, TopOpportunitiesKeepFiftyAndPutUndatedFirst) {
  State s;
  // The dates run through nine months, so o0, o9, o18 and so on share January 1. With all scores
  // at zero the date orders them, and equal dates keep the order of the state, which puts o0 in
  // front.
  for (int i = 0; i < 55; ++i) {
    s.Opportunities.push_back(
        openOpportunity("o" + std::to_string(i), "2027-0" + std::to_string(1 + i % 9) + "-01", {}));
  }
  s.Opportunities.push_back(openOpportunity("late-undated", "", {}));
  // Added last and with the latest date, so only its score of 70 can bring it to the top. With it
  // the state has 57 opportunities for 50 rows.
  s.Opportunities.push_back(openOpportunity("best", "2027-09-01", {match("f", "d", 70)}));
  auto top = sheetRows(dashboardExportSheets(s, {}, "m")[1]);
  ASSERT_EQ(top.size(), 50u);
  EXPECT_EQ(text(top[0][0]), "best");
  EXPECT_EQ(text(top[1][0]), "late-undated");
  EXPECT_EQ(text(top[2][0]), "o0");
}

TEST_F(SummaryWorkbooks, SourcesAndMatchingShowStoredValues) {
  State s = dashboardState();
  s.NSFCoverage.GrantsGovXMLNSF = 12;
  s.NSFCoverage.GrantsGovXMLSource = "hidden.zip";
  s.NSFCoverage.Strategy = "sitemap+api";
  s.LastFacultyRefresh = "2026-12-01T10:00:00Z";
  s.MatchingPendingReason = "New people";
  auto sources = sourcesExportSheets(s, "m");
  EXPECT_EQ(metric(sources[2], "XML extract NSF"), "12");
  EXPECT_EQ(metric(sources[2], "Strategy"), "sitemap+api");
  // The name of the XML source is stored with the coverage figures but must not show up as a value
  // on the sheet.
  for (const auto& row : sources[2].Rows) EXPECT_NE(text(row[1]), "hidden.zip");
  // Row 2 is "Faculty directories". It has a refresh time and nothing else, so the other cells
  // must be empty and not filled from a neighbouring area.
  const xlsxRow& faculty = sources[3].Rows[2];
  EXPECT_EQ(
      text(faculty[1]) + "|" + text(faculty[2]) + "|" + text(faculty[3]) + "|" + text(faculty[4]),
      "|2026-12-01T10:00:00Z||");
  EXPECT_EQ(text(sources[3].Rows[4][4]), "New people");

  auto matching = matchingExportSheets(s, "m");
  // This sheet shows the threshold as stored, 0, where the dashboard shows the 60 that is used in
  // its place.
  EXPECT_EQ(metric(matching[0], "Strong-match threshold"), "0");
  EXPECT_EQ(metric(matching[0], "Faculty baseline fingerprints"), "2");
  EXPECT_EQ(metric(matching[0], "Signal baseline fingerprints"), "0");
  // The closed opportunity's match is audited; the disabled person's is gone.
  const auto& audit = matching[1];
  // One row per match in the order of the state, not by score. Two-strong keeps three of its four
  // matches, and opportunities without matches have no row.
  EXPECT_EQ(column(audit, 0),
            (std::vector<std::string>{"team-only", "two-strong", "two-strong", "two-strong",
                                      "due-five", "rolling", "closed"}));
  const auto auditRows = sheetRows(audit);
  for (const auto& row : auditRows) EXPECT_NE(text(row[3]), "Name of f9");
  EXPECT_EQ(text(auditRows.at(1)[4]), "Dept d1");
  // The cell holds the word itself; a flag would read "flag:no" here.
  EXPECT_EQ(text(auditRows.at(1)[18]), "No");
}

// An opportunity with three references, two teams and nothing else, a closed
// historical one with a disabled person's match, and a person whose college
// is gone.
State storedState() {
  // Not projected, unlike dashboardState: the complete datasets list what is stored, including
  // records that the tabs would hide.
  State s;
  s.Institutions = {Institution{.ID = "i1", .Name = "North U", .Enabled = true}};
  s.Colleges = {College{.ID = "c1", .InstitutionID = "i1", .Name = "Science", .Enabled = true}};
  s.Departments = {Department{.ID = "d1", .CollegeID = "c1", .Name = "Physics", .Enabled = true}};
  Faculty ada{.ID = "f1", .CollegeID = "c1", .DepartmentID = "d1", .Name = "Ada", .Enabled = true};
  // 0.25 is exact in binary, so the test can compare the exported weight for equality.
  ada.Expertise.Topics.push_back(ExpertiseTopic{.ID = "t1", .Name = "Optics", .Weight = 0.25});
  ada.Expertise.Publications.push_back(PublicationEvidence{.ID = "p1", .Year = 2024});
  // The college is missing while the department exists, and Enabled keeps its default, which the
  // raw sheet shows as "flag:no".
  Faculty bo{.ID = "f2", .CollegeID = "gone", .DepartmentID = "d1", .Name = "Bo"};
  s.Faculty = {ada, bo};
  Opportunity refs{.ID = "o1", .Title = "Refs", .Number = "N-1", .Rolling = true};
  for (const char* src : {"grants", "nsf", "rss"}) refs.SourceRefs.push_back({.Source = src});
  for (std::int64_t rank : {1, 2}) refs.Teams.push_back(TeamRecommendation{.Rank = rank});
  Opportunity old{.ID = "o2", .Title = "Old", .Status = "Closed", .Historical = true};
  old.Matches.push_back(FacultyMatch{.FacultyID = "f2", .Name = "Bo", .DepartmentID = "d1"});
  s.Opportunities = {refs, old};
  FundedProject award{.ID = "a1", .Title = "Award", .Source = "NSF", .SourceExternalID = "123"};
  award.Faculty.push_back({.FacultyID = "f1", .FacultyName = "Ada"});
  // No person with this ID is stored. The name kept in the role is all there is, so the export
  // cannot look up a department.
  award.Faculty.push_back({.FacultyID = "left", .FacultyName = "Cy"});
  award.FiscalAmounts.push_back({.FiscalYear = 2025, .Amount = 10});
  s.FundedProjects = {award};
  return s;
}

TEST(CompleteDatasets, OpportunityDetailRowsAndCounts) {
  const State stored = storedState();
  auto sheets = rawOpportunityExportSheets(stored, "m");
  const auto main = sheetRows(sheets[0]);
  // An assertion, because the checks below index the first two rows.
  ASSERT_EQ(column(sheets[0], 0), (std::vector<std::string>{"o1", "o2"}));
  std::vector<std::string> counts;
  // Columns 40 to 43 count the detail records in the order of the sheets that follow: references,
  // matches, teams and past recipients. For o1 that is 3, 0, 2 and 0.
  for (std::size_t c = 40; c < 44; ++c) counts.push_back(text(main[0][c]));
  EXPECT_EQ(counts, (std::vector<std::string>{"3", "0", "2", "0"}));
  EXPECT_EQ(text(main[0][19]), "flag:yes");  // Rolling, a flag of its own
  EXPECT_EQ(text(main[1][38]), "flag:yes");  // Historical
  EXPECT_EQ(column(sheets[1], 3), (std::vector<std::string>{"grants", "nsf", "rss"}));
  // The opportunity's number is repeated on every reference row, so a row can be understood
  // without going back to the main sheet.
  EXPECT_EQ(column(sheets[1], 2), (std::vector<std::string>{"N-1", "N-1", "N-1"}));
  // The closed opportunity's match of a disabled person is stored, so listed.
  EXPECT_EQ(column(sheets[2], 0), (std::vector<std::string>{"o2"}));
  EXPECT_EQ(column(sheets[3], 3), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(sheetRows(sheets[4]).empty());
}

TEST(CompleteDatasets, PeopleAndHierarchy) {
  const State stored = storedState();
  auto sheets = rawFacultyExportSheets(stored, "m");
  ASSERT_EQ(sheets.size(), 7u);
  const auto people = sheetRows(sheets[0]);
  const xlsxRow& bo = people[1];
  // College gone: no institution, and the college id stands for its name.
  EXPECT_EQ(text(bo[1]) + "|" + text(bo[2]) + "|" + text(bo[3]) + "|" + text(bo[4]), "||gone|gone");
  EXPECT_EQ(text(bo[13]), "flag:no");
  const xlsxRow& ada = people[0];
  EXPECT_EQ(text(ada[1]) + "|" + text(ada[2]) + "|" + text(ada[6]), "i1|North U|Physics");
  // Three counts read side by side: one topic, no override and one publication, in the order of
  // the sheets for them.
  EXPECT_EQ(text(ada[46]) + text(ada[47]) + text(ada[48]), "101");
  const auto topics = sheetRows(sheets[1]);
  ASSERT_EQ(topics.size(), 1u);
  // Takes the double out of the cell, since its text form would be "0.250000". The get throws if
  // the cell is of another kind, so this checks the type too.
  EXPECT_EQ(std::get<double>(topics[0][9].v), 0.25);
  EXPECT_EQ(text(topics[0][3]), "Physics");
  EXPECT_EQ(text(sheetRows(sheets[3]).at(0)[6]), "2024");
  EXPECT_EQ(column(sheets[4], 2), (std::vector<std::string>{"North U"}));
  EXPECT_EQ(column(sheets[5], 2), (std::vector<std::string>{"North U"}));
  EXPECT_EQ(column(sheets[6], 3), (std::vector<std::string>{"flag:yes"}));
}

TEST(CompleteDatasets, AwardsRolesAndEmptyLists) {
  const State stored = storedState();
  auto sheets = rawFundedProjectExportSheets(stored, "m");
  ASSERT_EQ(sheets.size(), 6u);
  const auto awards = sheetRows(sheets[0]);
  // Two roles and one fiscal year, read together as "21". The role of the person who is no longer
  // stored is counted as well.
  EXPECT_EQ(text(awards.at(0)[25]) + text(awards.at(0)[26]), "21");
  // A role whose person is no longer stored has no department.
  EXPECT_EQ(column(sheets[1], 6), (std::vector<std::string>{"d1", ""}));
  EXPECT_EQ(column(sheets[1], 7), (std::vector<std::string>{"Physics", ""}));
  EXPECT_EQ(column(sheets[1], 3), (std::vector<std::string>{"123", "123"}));
  EXPECT_EQ(column(sheets[2], 4), (std::vector<std::string>{"2025"}));
  // Sheets without rows must keep their columns, so that the file always has the same layout and
  // headers.
  for (std::size_t i = 3; i < 6; ++i) {
    EXPECT_TRUE(sheets[i].Rows.empty()) << sheets[i].Name;
    EXPECT_FALSE(sheets[i].Columns.empty()) << sheets[i].Name;
  }
  EXPECT_EQ(sheets[5].Columns[0].Header, "Deleted key");
}

// These words are written in the golden list, so renaming one means changing that file. The switch
// has no default, which lets compilers that check enum switches point out a kind added later.
const char* kindName(xlsxFormat kind) {
  switch (kind) {
    case xlsxText:
      return "text";
    case xlsxInteger:
      return "integer";
    case xlsxNumber:
      return "number";
    case xlsxMoney:
      return "money";
    case xlsxDate:
      return "date";
    case xlsxDateTime:
      return "date-time";
    case xlsxScore:
      return "score";
    case xlsxYesNo:
      return "yes/no";
  }
  return "?";
}

// Every workbook of these tabs, built from the same state.
std::vector<std::pair<std::string, TabWorkbook>> everyWorkbook(const State& s) {
  // The order here is relied on: the tests with outside readers pair the workbooks with their
  // expected texts by position.
  struct Tab {
    const char* tab;
    const char* mode;
  } tabs[] = {{"dashboard", ""},        {"sources", ""},   {"matching-guide", ""},
              {"opportunities", "raw"}, {"people", "raw"}, {"funded-projects", "raw"}};
  std::vector<std::pair<std::string, TabWorkbook>> books;
  for (const Tab& t : tabs) {
    auto book = buildTabWorkbook(t.tab, ExportQuery{{"mode", t.mode}}, s, kNoon);
    // An EXPECT, as GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    // A workbook that could not be built is reported and left out.
    EXPECT_TRUE(book) << t.tab;
    if (book) books.emplace_back(t.tab, std::move(*book));
  }
  return books;
}

// Header, kind and width of every column, and the labels of the metric
// sheets, of every sheet these workbooks have of their own.
TEST(DatasetColumns, MatchTheGoldenList) {
  ScopedTZ tz("America/Chicago");
  std::set<std::string> shared = {"Top Opportunities", "Upcoming Deadlines", "Source Health",
                                  "Funding Sources"};
  std::string got;
  // An empty state is enough, because the columns and the metric labels do not depend on stored
  // records.
  for (const auto& [tab, book] : everyWorkbook(State{})) {
    for (const auto& sheet : book.sheets) {
      if (shared.contains(sheet.Name)) continue;
      got += "# " + sheet.Name + "\n";
      for (const auto& c : sheet.Columns) {
        got += fmt::format("{}|{}|{}\n", c.Header, kindName(c.Format), c.Width);
      }
      // A sheet of two columns is taken for a metric sheet, whose first column is a fixed set of
      // labels. The sponsor and department sheets also have two, but their first column is data,
      // so they are excluded by header.
      if (sheet.Columns.size() == 2 && sheet.Columns[0].Header != "Sponsor" &&
          sheet.Columns[0].Header != "Department") {
        for (const auto& row : sheetRows(sheet)) got += "row: " + text(row[0]) + "\n";
      }
    }
  }
  std::string want = test_support::readFile(std::string(ORVANTA_SOURCE_DIR) +
                                            "/tests/reports/golden/dataset_columns.txt");
  // Compared as one text, so the order of sheets and columns and the line ends count too. A column
  // line looks like "Deleted key|text|" followed by the width.
  EXPECT_EQ(got, want);
}

TEST(DatasetColumns, SheetNamesTitlesAndMeta) {
  ScopedTZ tz("America/Chicago");
  std::map<std::string, std::string> got;
  for (const auto& [tab, book] : everyWorkbook(State{})) {
    // The key joins tab and label, as in "dashboard Dashboard", so a changed label shows up as a
    // missing key and not merely as different text.
    std::string& line = got[tab + " " + book.label];
    for (const auto& sheet : book.sheets) {
      line += sheet.Name + " = " + sheet.Title + "\n";
      // Compares two truth values, which checks both directions: a complete dataset must say that
      // it ignores the filters, and another workbook must not say so.
      EXPECT_EQ(sheet.Meta.ends_with("(not limited by current UI filters)"),
                book.label.ends_with("Complete_Dataset"))
          << sheet.Name;
    }
  }
  std::map<std::string, std::string> want = {
      {"dashboard Dashboard",
       "Dashboard Summary = ORVANTA Funding Intelligence Dashboard\n"
       "Top Opportunities = Highest-priority opportunities\n"
       "Upcoming Deadlines = Upcoming Opportunity Deadlines\n"
       "Sponsor Mix = Sponsor Opportunity Mix\n"
       "Department Coverage = Department Opportunity Coverage\n"
       "Source Health = Opportunity Source Health\n"},
      {"sources Sources_Coverage",
       "Source Health = Opportunity Source Health\n"
       "Funding Sources = Funded-Project Source Health\n"
       "NSF Coverage = NSF Full-Catalog Coverage Audit\n"
       "Refresh Status = Refresh & Matching Status\n"},
      {"matching-guide Matching_Methodology",
       "Configuration = Matching Configuration\n"
       "Match Audit = Opportunity ↔ Faculty Matching Audit\n"},
      {"opportunities Opportunities_Complete_Dataset",
       "Raw Opportunities = Raw Opportunity Records\n"
       "Raw Source Refs = Raw Opportunity Source References\n"
       "Raw Faculty Matches = Raw Opportunity Faculty Match Records\n"
       "Raw Teams = Raw Opportunity Team Recommendation Records\n"
       "Raw Past Recipients = Raw Past Recipient Linkage Records\n"},
      {"people Faculty_Complete_Dataset",
       "Raw Faculty = Raw Faculty & Researcher Records\n"
       "Raw Expertise Topics = Raw Expertise Topic Records\n"
       "Raw Topic Overrides = Raw Expertise Topic Override Records\n"
       "Raw Publications = Raw Publication Evidence Records\n"
       "Raw Departments = Raw Department Records\n"
       "Raw Colleges = Raw College Records\n"
       "Raw Institutions = Raw Institution Records\n"},
      {"funded-projects Funded_Projects_Complete_Dataset",
       "Raw Funded Projects = Raw Funded Project Records\n"
       "Raw Award Faculty = Raw Award Faculty Association Records\n"
       "Raw Fiscal Amounts = Raw Fiscal-Year Funding Records\n"
       "Raw Funding Sources = Raw Funding Source Health Records\n"
       "Raw Rejected Matches = Raw Rejected Award-to-Faculty Matches\n"
       "Raw Deleted Keys = Raw Deleted Funded-Project Keys\n"},
  };
  EXPECT_EQ(got, want);
}

// The sheet part of the written workbook, as XML text.
std::string sheetXML(const std::string& workbook, int sheetNumber) {
  // Sheets are numbered from 1 in the package, so number 1 is the first sheet written. An entry
  // that is not found gives an empty text.
  auto archive = ZipArchive::open(workbook, 256 << 20);
  std::string name = "xl/worksheets/sheet" + std::to_string(sheetNumber) + ".xml";
  for (std::size_t i = 0; i < archive->entryCount(); ++i) {
    if (archive->entryName(i) == name) return readZipEntryLimited({&*archive, i}, 64 << 20).value();
  }
  return "";
}

TEST(CompleteDatasets, FlagsAreWrittenAsYesOrNoText) {
  State s = storedState();
  auto book = writeXLSXToString(rawOpportunityExportSheets(s, "m"));
  ASSERT_TRUE(book);
  std::string xml = sheetXML(*book, 1);
  // These two checks also show that the sheet was found, since an empty text would satisfy the
  // three absences below.
  EXPECT_NE(xml.find(">Yes<"), std::string::npos);
  EXPECT_NE(xml.find(">No<"), std::string::npos);
  // t="b" is how the spreadsheet format marks a boolean cell. Programs show such cells as TRUE or
  // FALSE, so flags have to be written as text.
  EXPECT_EQ(xml.find("t=\"b\""), std::string::npos);
  EXPECT_EQ(xml.find(">true<"), std::string::npos);
  EXPECT_EQ(xml.find(">false<"), std::string::npos);
}

class OutsideReaders : public SummaryWorkbooks {
 protected:
  std::vector<std::pair<std::string, std::string>> writtenWorkbooks() {
    State s = storedState();
    State view = dashboardState();
    // The opportunities come from one state and the people and departments from the other.
    // Department d1 is "Physics" here, so two-strong and rolling, both matched to f1, give the
    // "Physics" count of 2.
    s.Opportunities = view.Opportunities;  // summaries and datasets alike have rows
    // Gives the last raw sheet a row, so its contents can be checked and not just its header.
    s.DeletedFundedProjectKeys = strings({"nsf|999"});
    std::vector<std::pair<std::string, std::string>> files;
    for (auto& [tab, book] : everyWorkbook(s)) {
      auto bytes = writeXLSXToString(book.sheets);
      EXPECT_TRUE(bytes) << tab;
      // A failed write still takes a place in the list, which keeps the later files beside their
      // own expectations.
      files.emplace_back(tab, bytes ? *bytes : "");
    }
    return files;
  }
};

TEST_F(OutsideReaders, EveryWorkbookOpensInOpenpyxl) {
  struct Case {
    const char* tab;
    std::vector<const char*> lines;
  } cases[] = {
      {"dashboard",
       {"# Dashboard Summary\n[\"Metric\", \"Value\"]\n[\"Open/current opportunities\", \"6\"]",
        "# Sponsor Mix\n[\"Sponsor\", \"Open opportunities\"]\n[\"NSF\", 4]",
        "# Department Coverage\n[\"Department\", \"Strong-match opportunities\"]\n"
        "[\"Physics\", 2]"}},
      {"sources",
       {"# NSF Coverage\n[\"Metric\", \"Value\"]\n[\"Canonical NSF\", \"0\"]",
        "# Refresh Status\n[\"Area\", \"Status\", \"Last refresh\""}},
      {"matching-guide", {"[\"Matching pending\", \"No\"]", "# Match Audit\n[\"Opportunity\""}},
      {"opportunities",
       {"# Raw Opportunities\n[\"ID\", \"Title\"", "\"2026-12-16 00:00:00\", \"\", \"Yes\""}},
      {"people",
       {"# Raw Faculty\n[\"ID\", \"Institution ID\"",
        "[\"f1\", \"i1\", \"North U\", \"c1\", \"Science\", \"d1\", \"Physics\", \"Ada\"",
        "# Raw Institutions"}},
      {"funded-projects", {"# Raw Deleted Keys\n[\"Deleted key\"]\n[\"nsf|999\"]"}},
  };
  // cases[i] goes with files[i] by position alone, so the table above must follow the order of
  // everyWorkbook. Its texts are fragments that may run over several rows, such as a sheet name,
  // its header and the first row.
  auto files = writtenWorkbooks();
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string read = export_test::readWithOpenpyxl(files[i].second);
    // Python prints boolean cells as True and False, so these words would betray a flag written as
    // a boolean.
    EXPECT_EQ(read.find("True"), std::string::npos) << files[i].first;
    EXPECT_EQ(read.find("False"), std::string::npos) << files[i].first;
    for (const char* line : cases[i].lines) {
      EXPECT_NE(read.find(line), std::string::npos) << files[i].first << ": " << line << "\n"
                                                    << read;
    }
  }
}

TEST_F(OutsideReaders, SlowLibreOfficeConvertsEveryWorkbook) {
  // The titles stand in the order of everyWorkbook. The comma at the end makes sure that the first
  // cell holds the title and nothing more.
  const char* firstCells[] = {"ORVANTA Funding Intelligence Dashboard,",
                              "Opportunity Source Health,",
                              "Matching Configuration,",
                              "Raw Opportunity Records,",
                              "Raw Faculty & Researcher Records,",
                              "Raw Funded Project Records,"};
  auto csv = export_test::convertWithLibreOffice(writtenWorkbooks());
  // Stops here when a file was not converted, since the loop and the last check index by position.
  ASSERT_EQ(csv.size(), 6u);
  for (std::size_t i = 0; i < csv.size(); ++i) {
    EXPECT_TRUE(csv[i].starts_with(firstCells[i])) << csv[i];
  }
  // The amount contains commas, so the CSV puts it in quotes. It arrives as formatted text and not
  // as a bare number.
  EXPECT_NE(csv[0].find("Known opportunity funding/value,\"$1,500,000\""), std::string::npos)
      << csv[0];
}

// Every stored time of the records the exports read, set to one text.
State timedState(const std::string& t) {
  State s = storedState();
  s.Departments[0].LastRefresh = t;
  for (Faculty& f : s.Faculty) {
    f.UpdatedAt = f.DirectoryLastSeen = t;
    ExpertiseProfile& x = f.Expertise;
    x.UpdatedAt = x.ValidatedAt = x.OpenAlexValidatedAt = x.CrossrefValidatedAt = t;
    x.OpenAlexLastAttemptAt = x.CrossrefLastAttemptAt = t;
    // storedState has no overrides, so one is added to bring their time column into the test.
    x.TopicOverrides.push_back(
        ExpertiseTopicOverride{.Key = "k", .Name = "Optics", .UpdatedAt = t});
  }
  for (Opportunity& o : s.Opportunities) {
    // The second opportunity is closed and historical in storedState. It is opened so that the
    // ordinary tabs, and not just the raw ones, have a chance to show its times.
    o.Status = "Posted";
    o.Historical = false;
    o.PostedDate = o.FullDeadline = o.PreliminaryDeadline = o.NextActionDate = t;
    o.LastSeen = o.FirstSeen = o.ChangedAt = o.PriorityAt = o.VerifiedAt = t;
    for (SourceRef& ref : o.SourceRefs) ref.RetrievedAt = t;
  }
  for (FundedProject& p : s.FundedProjects) {
    p.StartDate = p.EndDate = p.SourceVerifiedAt = p.CreatedAt = p.UpdatedAt = t;
  }
  // The source, rejection and news lists are empty in storedState. One record in each gives their
  // sheets a time to write.
  s.FundedProjectSources.push_back(
      {.ID = "nsf", .Name = "NSF", .LastChecked = t, .LastSuccess = t});
  s.RejectedFundedProjectMatches.push_back({.Source = "NSF", .FacultyID = "f1", .RejectedAt = t});
  s.Sources.push_back({.ID = "grants", .Name = "Grants.gov", .LastChecked = t, .LastSuccess = t});
  s.News.push_back({.ID = "n1", .Title = "Signal", .PublishedDate = t});
  s.LastOpportunityRefresh = s.LastOpportunityCompleteRefresh = t;
  s.LastFundedProjectRefresh = s.LastFundedProjectCompleteRefresh = t;
  s.LastFacultyRefresh = s.LastExpertiseRefresh = s.LastNewsRefresh = t;
  return projectStateForSelection(s);
}

// Every cell of the workbooks that openpyxl reads as a date and time, per
// workbook, as "sheet!cell yyyy-mm-dd hh:mm:ss" (rounded to the second).
std::vector<std::vector<std::string>> timeCells(const std::vector<std::string>& workbooks) {
  // One Python process reads all the workbooks and prints "#" before each, which is how the output
  // is split again. Half a second is added before the fraction is dropped, so times are rounded
  // and not cut: a spreadsheet keeps a time as a fraction of a day and can land slightly below the
  // whole second.
  std::istringstream lines(export_test::runOnWorkbooks(
      workbooks,
      "import sys, datetime, openpyxl\n"
      "for book in sys.argv[1:]:\n"
      "    print('#')\n"
      "    for ws in openpyxl.load_workbook(book).worksheets:\n"
      "        for row in ws.iter_rows():\n"
      "            for c in row:\n"
      "                if isinstance(c.value, datetime.datetime):\n"
      "                    v = (c.value + "
      "datetime.timedelta(microseconds=500000)).replace(microsecond=0)\n"
      "                    print(ws.title + '!' + c.coordinate, v)\n"));
  std::vector<std::vector<std::string>> cells;
  for (std::string line; std::getline(lines, line);) {
    // Each "#" opens a new list, and lines before the first one are ignored.
    if (line == "#") {
      cells.emplace_back();
    } else if (!cells.empty()) {
      cells.back().push_back(line);
    }
  }
  EXPECT_EQ(cells.size(), workbooks.size());
  // Callers index this result by workbook, so it is brought to the right length even when the
  // count was wrong and has been reported.
  cells.resize(workbooks.size());
  return cells;
}

// A stored time reaches every workbook as the wall-clock it was stored with,
// whatever its offset, so it agrees with the header and the page, and a
// deadline late or early in the day keeps its day.
TEST_F(SummaryWorkbooks, EveryExportedTimeIsTheStoredWallClock) {
  // The first row is already March 16 in UTC and the one with +14:00 still March 14, so any
  // conversion would move the day. Fractions are there because they are rounded: .25 stays on the
  // second, while .6 and .75 go up to the next.
  struct Case {
    const char* stored;
    const char* wallClock;
  } cases[] = {
      {"2027-03-15T23:30:00-10:00", "2027-03-15 23:30:00"},
      {"2027-03-15T23:30:00.25-10:00", "2027-03-15 23:30:00"},
      {"2027-03-15T07:12:22-06:00", "2027-03-15 07:12:22"},
      {"2027-03-15T07:12:22.123456789-06:00", "2027-03-15 07:12:22"},
      {"2027-03-15T12:00:00+00:00", "2027-03-15 12:00:00"},
      {"2027-03-15T12:00:00.6Z", "2027-03-15 12:00:01"},
      {"2027-03-15T04:15:00+05:30", "2027-03-15 04:15:00"},
      {"2027-03-15T04:15:00.75+05:30", "2027-03-15 04:15:01"},
      {"2027-03-15T00:30:00+14:00", "2027-03-15 00:30:00"},
      {"2027-03-15T00:30:00.001+14:00", "2027-03-15 00:30:00"},
      {"2027-03-15", "2027-03-15 00:00:00"},
  };
  struct Tab {
    const char* tab;
    const char* mode;
  } tabs[] = {{"opportunities", ""},   {"people", ""},
              {"funded-projects", ""}, {"news", ""},
              {"sources", ""},         {"opportunities", "raw"},
              {"people", "raw"},       {"funded-projects", "raw"}};
  // Three lists that run in step: entry i of each belongs to the same workbook. The 11 times and 8
  // tabs make 88 files, collected first so that Python has to start only once.
  std::vector<std::string> names, workbooks;
  std::vector<const char*> wallClocks;
  for (const Case& c : cases) {
    const State s = timedState(c.stored);
    for (const Tab& t : tabs) {
      names.push_back(std::string(t.tab) + " " + t.mode + " " + c.stored);
      auto book = buildTabWorkbook(t.tab, ExportQuery{{"mode", t.mode}}, s, kNoon);
      ASSERT_TRUE(book) << names.back();
      auto bytes = writeXLSXToString(book->sheets);
      ASSERT_TRUE(bytes) << names.back();
      workbooks.push_back(std::move(*bytes));
      wallClocks.push_back(c.wallClock);
    }
  }
  const std::vector<std::vector<std::string>> cells = timeCells(workbooks);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Without this check a workbook with no date cells at all would pass, as the loop below would
    // have nothing to look at.
    EXPECT_FALSE(cells[i].empty()) << names[i];
    for (const std::string& cell : cells[i])
      EXPECT_TRUE(cell.ends_with(std::string(" ") + wallClocks[i])) << names[i] << ": " << cell;
    // Every row of the table fills the same cells of a tab's workbook.
    const std::size_t sameTab = i % std::size(tabs);
    // The remainder finds the same tab in the first case: with 8 tabs, workbook 13 is compared
    // with workbook 5. A spelling that was not understood as a time would leave text in its cells
    // and make the count smaller.
    EXPECT_EQ(cells[i].size(), cells[sameTab].size()) << names[i];
  }
}

}  // namespace
}  // namespace orvanta
