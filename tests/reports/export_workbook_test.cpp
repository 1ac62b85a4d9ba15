/*
 * Tests the Excel export from the text helpers up to the HTTP route. Lower tests hand a hand-built
 * State to the sheet builders or to buildTabWorkbook and read cells back through sheetRows; route
 * tests dispatch a Request into an in-memory Router and pass the reply body to openpyxl or
 * LibreOffice. Expected texts hold local times, so a test that checks one pins the time zone, and
 * the route and package tests pin the global clock as well and release it afterwards. Cells are
 * addressed by column position, so a column added or moved in a sheet shifts the indexes here.
 */
#include "reports/export_workbook.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/router.hpp"
#include "core/url.hpp"
#include "matching/projection.hpp"
#include "reports/export_fixture.hpp"
#include "reports/export_sheets.hpp"
#include "support/scoped_tz.hpp"
#include "xlsx/xlsx_worksheet.hpp"
#include "xlsx/xlsx_writer.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using export_test::convertWithLibreOffice;
using export_test::readWithOpenpyxl;
using test_support::ScopedTZ;

// 2026-12-14 06:05:09 UTC: 00:05:09 in Chicago (the "12 AM" hour).
const TimePoint kMidnight =
    std::chrono::sys_days{std::chrono::December / 14 / 2026} + 6h + 5min + 9s;
// 2026-12-13 18:14 UTC: 12:14 in Chicago (the "12 PM" hour).
const TimePoint kNoon = std::chrono::sys_days{std::chrono::December / 13 / 2026} + 18h + 14min;

// Lets a table row or a call spell a query inline as key and value pairs; q({}) is the empty
// query.
ExportQuery q(std::initializer_list<std::pair<const std::string, std::string>> pairs) {
  return ExportQuery(pairs);
}

// Flattens a cell for comparison: strings as they are, integers in decimal. A cell of another kind
// gives "?", so a column that changes its type fails the comparison instead of throwing.
std::string text(const xlsxValue& v) {
  if (auto* s = std::get_if<std::string>(&v.v)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&v.v)) return std::to_string(*i);
  return "?";
}

// Chicago is six hours behind UTC in December, so 06:05:09 UTC prints as 12:05 AM in the meta line
// and as 000509, on the 24-hour clock, in the file name. The two times guard both ends of the
// 12-hour clock, where hour 0 and hour 12 must each print as 12. The file name also lowers the
// label's case and turns its underscores into dashes.
TEST(ExportWorkbook, MetaLineAndFileNameInLocalTime) {
  ScopedTZ tz("America/Chicago");
  EXPECT_EQ(exportMetaLine(kMidnight), "Generated December 14, 2026 12:05 AM · Orvanta v2.2.86");
  EXPECT_EQ(exportMetaLine(kNoon), "Generated December 13, 2026 12:14 PM · Orvanta v2.2.86");
  EXPECT_EQ(exportFileName("Faculty_Complete_Dataset", kMidnight),
            "ORVANTA_faculty-complete-dataset_2026-12-14_000509.xlsx");
}

// An empty wantError marks a row that must succeed. Several tabs share a label, as people and
// faculty do, and raw mode swaps the label for the complete dataset or is refused. The " RAW " row
// shows that the mode is matched without regard to case or outer blanks, and the last row that a
// quote inside a tab name comes back escaped in the message.
TEST(ExportWorkbook, TabTableAndErrors) {
  State s;
  struct Case {
    const char* tab;
    ExportQuery query;
    const char* wantLabel;
    const char* wantError;
  } cases[] = {
      {"opportunities", {}, "Opportunities_Current_View", ""},
      {"people", {}, "Faculty_Current_View", ""},
      {"faculty", {}, "Faculty_Current_View", ""},
      {"funded-projects", {}, "Funded_Projects_Current_View", ""},
      {"news", {}, "Signals", ""},
      {"dashboard", {}, "Dashboard", ""},
      {"sources", {}, "Sources_Coverage", ""},
      {"matching-guide", {}, "Matching_Methodology", ""},
      {"matching", {}, "Matching_Methodology", ""},
      {"opportunities", q({{"mode", "raw"}}), "Opportunities_Complete_Dataset", ""},
      {"people", q({{"mode", "raw"}}), "Faculty_Complete_Dataset", ""},
      {"funded-projects", q({{"mode", "raw"}}), "Funded_Projects_Complete_Dataset", ""},
      {"news", q({{"mode", "raw"}}), "",
       "raw Excel export is available only for Opportunities, Faculty, and Funded Projects"},
      {"dashboard", q({{"mode", " RAW "}}), "",
       "raw Excel export is available only for Opportunities, Faculty, and Funded Projects"},
      {"calendar", {}, "", "Excel export is not available for tab \"calendar\""},
      {"a\"b", {}, "", "Excel export is not available for tab \"a\\\"b\""},
  };
  for (const Case& c : cases) {
    auto book = buildTabWorkbook(c.tab, c.query, s, kNoon);
    // Tests the first character, so the empty string takes the success branch. The ASSERT in
    // either branch comes before the result is opened, because reading an error from a success, or
    // a book from a failure, is not valid.
    if (*c.wantError) {
      ASSERT_FALSE(book) << c.tab;
      EXPECT_EQ(book.error().text(), c.wantError);
    } else {
      ASSERT_TRUE(book) << c.tab;
      EXPECT_EQ(book->label, c.wantLabel);
    }
  }
}

// A State without records must still give the full set of sheets in this order, with titles and
// columns but no rows, so a reader of the workbook finds the same tabs whatever the data.
TEST(ExportSheets, EmptyStateGivesEverySheetWithItsHeaders) {
  State s;
  struct Case {
    const char* tab;
    std::vector<std::string> names;
  } cases[] = {
      {"opportunities",
       {"Opportunities", "Faculty Matches", "Teams", "Past Recipients", "Source Provenance"}},
      {"people", {"Faculty Profiles", "Expertise Topics", "Publications", "Departments"}},
      {"funded", {"Funded Projects", "Award Faculty", "Fiscal Amounts", "Funding Sources"}},
      {"signals", {"Signals", "Signal Faculty Matches"}},
  };
  for (const Case& c : cases) {
    auto book = buildTabWorkbook(c.tab, q({{"sort", "fit"}}), s, kNoon);
    ASSERT_TRUE(book);
    std::vector<std::string> names;
    for (const auto& sheet : book->sheets) {
      names.push_back(sheet.Name);
      EXPECT_FALSE(sheet.Columns.empty());
      EXPECT_EQ(sheetRowCount(sheet), 0u);
      EXPECT_FALSE(sheet.Title.empty());
    }
    EXPECT_EQ(names, c.names);
    // The query's sort=fit is added to the meta line of the first sheet; the second sheet, which
    // holds detail rows, must not carry it.
    EXPECT_TRUE(book->sheets[0].Meta.ends_with(" · Filters: sort=fit")) << c.tab;
    EXPECT_FALSE(book->sheets[1].Meta.ends_with(" · Filters: sort=fit")) << c.tab;
  }
}

// Pins the layout by position: 32 columns, so the last index is 31. Lists are folded into one cell
// with "; " between the items, and a match is written as its name and score, so scores 80 and 7
// give "Ada (80); Bo (7)".
TEST(ExportSheets, OpportunityCoreColumns) {
  Opportunity o{.Title = "T",
                .Matches = {{FacultyMatch{.Name = "Ada", .Score = 80},
                             FacultyMatch{.Name = "Bo", .Score = 7}}},
                .Tags = {{std::string("a"), std::string("b")}}};
  // The sheet is built from a pointer to o, so o has to outlive the reading of the rows below.
  xlsxSheetData sheet = opportunityCoreSheet("Opportunities", "Funding Opportunities", "m", {&o});
  // An ASSERT, since the lines below index up to column 31 and must not run on a shorter list.
  ASSERT_EQ(sheet.Columns.size(), 32u);
  EXPECT_EQ(sheet.Columns[0].Header, "Title");
  EXPECT_EQ(sheet.Columns[0].Width, 60);
  EXPECT_EQ(sheet.Columns[18].Header, "Top faculty fit");
  EXPECT_EQ(sheet.Columns[18].Format, xlsxScore);
  EXPECT_EQ(sheet.Columns[27].Format, xlsxDateTime);
  EXPECT_EQ(sheet.Columns[31].Header, "Official URL");
  EXPECT_EQ(sheet.Columns[31].Width, 55);
  ASSERT_EQ(sheetRowCount(sheet), 1u);
  EXPECT_EQ(text(sheetRows(sheet)[0][21]), "a; b");
  EXPECT_EQ(text(sheetRows(sheet)[0][22]), "Ada (80); Bo (7)");
  // Nothing in o sets this column; a flag left at its default reads "No" and not an empty cell.
  EXPECT_EQ(text(sheetRows(sheet)[0][9]), "No");
}

// The roster, ledger and signals of the sheet tests: one enabled person and
// one disabled one in a department that is on.
State rosterState() {
  State s;
  s.Institutions = {Institution{.ID = "i1", .Name = "North U", .Enabled = true}};
  s.Colleges = {College{.ID = "c1", .InstitutionID = "i1", .Name = "Engineering", .Enabled = true}};
  s.Departments = {Department{.ID = "d1", .CollegeID = "c1", .Name = "Physics", .Enabled = true}};
  // The ID chain f1, d1, c1, i1 resolves to Physics, Engineering and North U. The topic is marked
  // deleted so that a test can show it is still listed.
  Faculty ada{.ID = "f1", .CollegeID = "c1", .DepartmentID = "d1", .Name = "Ada", .Enabled = true};
  ada.Expertise.Topics = {{ExpertiseTopic{.Name = "Optics", .Deleted = true}}};
  // No Department has the ID dx, so the sheets show the ID where a name would stand. College c1
  // does exist, which is how a search for "north" still finds Bo.
  Faculty bo{.ID = "f2", .CollegeID = "c1", .DepartmentID = "dx", .Name = "Bo", .Enabled = false};
  s.Faculty = {ada, bo};
  // MatchScore equals the higher of the two matches, Bo's 90. A view without Bo is left with Ada's
  // 60.
  s.Opportunities = {Opportunity{
      .ID = "o1",
      .Title = "Light",
      .Status = "Posted",
      .MatchScore = 90,
      .Matches = {
          {FacultyMatch{.FacultyID = "f2", .Name = "Bo", .DepartmentID = "dx", .Score = 90},
           FacultyMatch{.FacultyID = "f1", .Name = "Ada", .DepartmentID = "d1", .Score = 60}}}}};
  // An NSF award, as the sponsor view lists.
  s.FundedProjects = {
      FundedProject{.ID = "p1", .Title = "Lonely award", .Source = "NSF Award Search"}};
  return s;
}

// The route over an App holding the roster state, with a pinned clock.
class ExportRoute : public testing::Test {
 protected:
  // The clock is global to the process, so TearDown has to release it. The time zone is already
  // set here, because tz is a member and is constructed before SetUp runs.
  void SetUp() override {
    clock::setFixed(kMidnight);
    app.state = rosterState();
    registerRoutes(app, router, [] {});
  }
  void TearDown() override { clock::clearFixed(); }

  // Dispatches straight into the router without a socket. The query goes through parseQuery, so
  // escapes such as %20 reach the handler decoded.
  Reply get(std::string_view query, std::string method = "GET") {
    Request req;
    req.method = std::move(method);
    req.path = "/api/export-xlsx";
    for (auto& [k, v] : parseQuery(query)) req.query.emplace(k, v);
    Reply reply;
    router.dispatch(req, reply);
    return reply;
  }

  ScopedTZ tz{"America/Chicago"};
  // Tests may change app.state after the routes are registered; the handlers see the change at the
  // next request.
  App app;
  Router router;
};

// A tab of blanks counts as missing, a POST is refused even with a valid tab, and the messages of
// buildTabWorkbook come back as the body of a 400 with a newline added.
TEST_F(ExportRoute, RefusesBadRequestsWithTheirTexts) {
  struct Case {
    const char* query;
    const char* method;
    int status;
    const char* body;
  } cases[] = {
      {"", "GET", 400, "tab is required\n"},
      {"tab=%20%20", "GET", 400, "tab is required\n"},
      {"tab=opportunities", "POST", 405, "GET required\n"},
      {"tab=dashboard&mode=RAW", "GET", 400,
       "raw Excel export is available only for Opportunities, Faculty, and Funded Projects\n"},
      {"tab=calendar", "GET", 400, "Excel export is not available for tab \"calendar\"\n"},
  };
  for (const Case& c : cases) {
    Reply reply = get(c.query, c.method);
    EXPECT_EQ(reply.status, c.status) << c.query;
    EXPECT_EQ(reply.body, c.body) << c.query;
  }
}

// The tab is given with a capital and a trailing blank, and must still be recognised.
TEST_F(ExportRoute, SendsTheWorkbookWithItsHeadersOnce) {
  Reply reply = get("tab=Opportunities%20");
  ASSERT_EQ(reply.status, 200) << reply.body;
  std::vector<std::pair<std::string, std::string>> want = {
      {"Content-Type", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"Content-Disposition",
       "attachment; filename=\"ORVANTA_opportunities-current-view_2026-12-14_000509.xlsx\""},
      {"Content-Length", std::to_string(reply.body.size())},
      {"Cache-Control", "no-store"},
  };
  // Gathers the reply headers whose names are in want, in the order sent. A header sent twice adds
  // an extra entry, so the comparison catches duplicates, missing headers and a changed order,
  // while headers of other names are ignored.
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& h : reply.headers) {
    for (const auto& w : want) {
      if (h.first == w.first) got.push_back(h);
    }
  }
  EXPECT_EQ(got, want);
  // An xlsx file is a ZIP package, and its first entry begins with the bytes "PK".
  EXPECT_TRUE(reply.body.starts_with("PK"));
}

// readWithOpenpyxl prints from row 3 on, so the first JSON line of each sheet is its header row.
// Only the start is compared, which leaves later columns free to change.
TEST_F(ExportRoute, EveryViewOpensInOpenpyxl) {
  struct Case {
    const char* query;
    const char* firstLines;
  } cases[] = {
      {"tab=opportunities", "# Opportunities\n[\"Title\", \"Sponsor\", \"Agency\""},
      {"tab=people&q=north", "# Faculty Profiles\n[\"Name\", \"Institution\""},
      {"tab=funded-projects", "# Funded Projects\n[\"Source\", \"Project title\""},
      {"tab=news", "# Signals\n[\"Title\", \"Source\", \"Category\""},
  };
  for (const Case& c : cases) {
    Reply reply = get(c.query);
    ASSERT_EQ(reply.status, 200) << c.query << reply.body;
    std::string read = readWithOpenpyxl(reply.body);
    EXPECT_TRUE(read.starts_with(c.firstLines)) << read;
  }
  std::string people = readWithOpenpyxl(get("tab=people&q=north").body);
  // Found by institution name; the disabled person is listed and marked.
  EXPECT_NE(people.find("[\"Bo\", \"North U\", \"Engineering\", \"dx\", \"\", \"\", \"No\","),
            std::string::npos)
      << people;
}

TEST_F(ExportRoute, CurrentViewLeavesOutDisabledPeopleRawKeepsThem) {
  // The reader prints all the sheets, so this search shows that Bo is gone from the match details
  // as well as from the summary cell.
  std::string view = readWithOpenpyxl(get("tab=opportunities").body);
  EXPECT_EQ(view.find("Bo"), std::string::npos) << view;
  EXPECT_NE(view.find("Ada (60)"), std::string::npos) << view;
  std::string raw = readWithOpenpyxl(get("tab=opportunities&mode=raw").body);
  // The raw match row keeps Bo with the score 90. The value dx stands twice, since there is no
  // Department record to supply a name.
  EXPECT_NE(raw.find("[\"o1\", \"Light\", \"\", \"f2\", \"Bo\", \"\", \"\", \"dx\", \"dx\", 90,"),
            std::string::npos)
      << raw;
}

// The sheets of a snapshot already limited to enabled people.
TEST(ExportSheets, DetailRowsFollowTheirParents) {
  State s = rosterState();
  // The builder is called directly here, so Bo's match is removed by hand, and MatchScore is then
  // set to Ada's 60 to agree with what is left.
  s.Opportunities[0].Matches.erase(s.Opportunities[0].Matches.begin());
  s.Opportunities[0].MatchScore = 60;
  auto opp = opportunityExportSheets(s, {}, "m");
  ASSERT_EQ(sheetRowCount(opp[1]), 1u);
  EXPECT_EQ(text(sheetRows(opp[0])[0][18]), "60");
  EXPECT_EQ(text(sheetRows(opp[0])[0][22]), "Ada (60)");
  EXPECT_EQ(text(sheetRows(opp[1])[0][4]), "Physics");

  auto people = facultyExportSheets(s, {}, "m");
  // Unlike the match list, the roster keeps disabled people: Bo is the second row and is marked
  // "No".
  ASSERT_EQ(sheetRowCount(people[0]), 2u);
  EXPECT_EQ(text(sheetRows(people[0])[1][3]), "dx");
  EXPECT_EQ(text(sheetRows(people[0])[1][6]), "No");
  ASSERT_EQ(sheetRowCount(people[1]), 1u);
  EXPECT_EQ(text(sheetRows(people[1])[0][12]), "Yes");  // a deleted topic is still listed
  EXPECT_EQ(sheetRowCount(people[3]), 1u);

  // The award has no faculty and no fiscal amounts. Its two cells must hold empty text, and the
  // Award Faculty sheet has no rows.
  auto funded = fundedProjectExportSheets(s, {}, "m");
  ASSERT_EQ(sheetRowCount(funded[0]), 1u);
  EXPECT_EQ(text(sheetRows(funded[0])[0][15]), "");
  EXPECT_EQ(text(sheetRows(funded[0])[0][16]), "");
  EXPECT_TRUE(sheetRowCount(funded[1]) == 0);
}

// The current views make their rows while the workbook is written; the same
// rows given as whole tables must give the very same package.
TEST(ExportSheets, StreamedSheetsWriteTheBytesOfTheirTables) {
  State s = rosterState();
  // The lines below fill the detail lists so that each streamed sheet has at least one row to
  // compare.
  Opportunity& o = s.Opportunities[0];
  o.Teams = {{TeamRecommendation{.Rank = 1, .Score = 70, .FacultyNames = {{std::string("Ada")}}}}};
  o.PastRecipients = {{PastAwardRecipient{.FacultyName = "Ada", .Amount = 1200}}};
  o.SourceRefs = {{SourceRef{.Source = "Grants", .RetrievedAt = "2026-12-01T10:00:00Z"}}};
  o.SourceRefs.push_back(SourceRef{.Source = "NSF"});
  s.Faculty[0].Expertise.Publications = {{PublicationEvidence{.Title = "Lenses", .Year = 2024}}};
  s.Faculty[0].Expertise.TopicOverrides = {{ExpertiseTopicOverride{.Key = "k", .Name = "Optics"}}};
  s.FundedProjects[0].Faculty = {{FundedProjectFacultyRole{.FacultyID = "f1", .Role = "PI"}}};
  s.FundedProjects[0].FiscalAmounts = {{FiscalAmount{.FiscalYear = 2025, .Amount = 90}}};
  s.News = {{NewsItem{.ID = "n1", .Title = "Call", .FacultyMatches = o.Matches}}};
  // A second opportunity without details covers a parent that adds no rows to the detail sheets.
  s.Opportunities.push_back(Opportunity{.ID = "o2", .Title = "Sound", .Status = "Posted"});

  struct Book {
    std::string_view tab;
    ExportQuery query;
  };
  for (const Book& b :
       {Book{"opportunities", q({{"closed", "all"}})}, Book{"people", q({{"closed", "all"}})},
        Book{"funded", q({{"closed", "all"}})}, Book{"signals", q({{"closed", "all"}})},
        Book{"matching", q({})}, Book{"opportunities", q({{"mode", "raw"}})},
        Book{"people", q({{"mode", "raw"}})}, Book{"funded", q({{"mode", "raw"}})}}) {
    // A label for failure messages: the tab and its first query value, such as "people raw", or
    // the tab alone when the query is empty.
    std::string tab = std::string(b.tab) + (b.query.empty() ? "" : " " + b.query.begin()->second);
    auto book = buildTabWorkbook(b.tab, b.query, s, kNoon);
    ASSERT_TRUE(book) << tab;
    // A copy, so that book->sheets keeps its row sources for the streamed write.
    std::vector<xlsxSheetData> tables = book->sheets;
    for (xlsxSheetData& sheet : tables) {
      // A sheet without a Walk already holds its rows as a table and is the same in both packages.
      if (!sheet.Source.Walk) continue;
      EXPECT_GT(sheet.Source.Count, 0u) << tab << " " << sheet.Name;
      // The rows must be drawn before Source is cleared, because sheetRows walks that source. Once
      // it is empty, the writer has only Rows to go by.
      sheet.Rows = sheetRows(sheet);
      sheet.Source = {};
    }
    clock::setFixed(kNoon);  // the package's creation time
    auto streamed = writeXLSXToString(book->sheets);
    auto whole = writeXLSXToString(tables);
    // Released before the ASSERT, which returns from the test on failure and would otherwise leave
    // the clock pinned for later tests.
    clock::clearFixed();
    ASSERT_TRUE(streamed && whole) << tab;
    // Comparing inside EXPECT_TRUE makes a failure print the tab and not two binary packages.
    EXPECT_TRUE(*streamed == *whole) << tab;
  }
}

TEST_F(ExportRoute, SlowLibreOfficeConvertsTheSignalsWorkbook) {
  // Of the two departments, d1 exists and "gone" does not. Neither may show up in the row, as the
  // signal has no faculty matches.
  app.state.News = {NewsItem{.Title = "Call",
                             .Source = "NSF",
                             .SignalStrength = 70,
                             .DepartmentIDs = {{std::string("d1"), std::string("gone")}}}};
  Reply reply = get("tab=news&filter=funding");
  ASSERT_EQ(reply.status, 200) << reply.body;
  std::string csv = convertWithLibreOffice({{"signals", reply.body}})[0];
  EXPECT_TRUE(csv.starts_with("Funding News & Signals,")) << csv;
  // The bytes C2 B7 are the UTF-8 form of the middle dot between the parts of the meta line.
  EXPECT_NE(csv.find("Generated December 14, 2026 12:05 AM \xC2\xB7 Orvanta v2.2.86 \xC2\xB7 "
                     "Filters: filter=funding"),
            std::string::npos)
      << csv;
  // The current view names only the departments of kept matches; this signal has none.
  EXPECT_NE(csv.find("Call,NSF,,,70,No,No,,,,,"), std::string::npos) << csv;
}

}  // namespace
}  // namespace orvanta
