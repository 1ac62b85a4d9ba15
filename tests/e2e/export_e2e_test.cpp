// The built program serving a fixture state answers each view's export with
// a workbook that a spreadsheet library opens.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <string>

#include "e2e/offline_program.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using test_support::Program;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

// One record for each exported view; the faculty row relies on adaInPhysics supplying Ada Byron.
// The titles here are repeated in the expected texts of the test below and must change with them.
State exportFixtureState() {
  State s = e2e::adaInPhysics();
  s.Opportunities = {
      Opportunity{.ID = "o1", .Title = "Light and Matter", .Status = "Posted", .Rolling = true}};
  s.FundedProjects = {FundedProject{
      .ID = "p1", .Title = "Optics Award", .StartDate = "2024-01-01", .Status = "Active"}};
  s.News = {NewsItem{.ID = "n1", .Title = "New optics call"}};
  return s;
}

// The sheet names and the first data row of the first sheet.
std::string openWorkbook(const std::string& bytes) {
  TempDir dir;
  writeFile(dir.path() / "book.xlsx", bytes);
  // Prints the list of sheet names on one line and the cell at row 4, column 1 on the next, which
  // is the layout the expected texts follow.
  writeFile(dir.path() / "read.py",
            "import sys, openpyxl\n"
            "wb = openpyxl.load_workbook(sys.argv[1])\n"
            "print(wb.sheetnames)\n"
            "print(wb.worksheets[0].cell(row=4, column=1).value)\n");
  // Sending stderr to the same file puts a Python traceback into the returned text, where the
  // caller prints it on a mismatch. The machine needs python3 at this path with openpyxl
  // installed.
  std::string command = "/usr/bin/python3 " + (dir.path() / "read.py").string() + " " +
                        (dir.path() / "book.xlsx").string() + " > " +
                        (dir.path() / "out.txt").string() + " 2>&1";
  // EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a function
  // that returns a string.
  EXPECT_EQ(std::system(command.c_str()), 0);
  return readFile(dir.path() / "out.txt");
}

TEST(ExportE2E, EveryViewDownloadsAWorkbook) {
  Program program;
  // No outside service is reachable: the exports need none.
  int port = e2e::serveOffline(program, exportFixtureState());
  ASSERT_NE(port, 0);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  // The file and opened members are prefixes: the rest of the file name is left open, and the
  // funded-projects row checks the sheet names but not the first cell.
  struct Case {
    const char* tab;
    const char* file;
    const char* opened;
  } cases[] = {
      {"opportunities", "ORVANTA_opportunities-current-view_",
       "['Opportunities', 'Faculty Matches', 'Teams', 'Past Recipients', 'Source Provenance']\n"
       "Light and Matter\n"},
      {"people", "ORVANTA_faculty-current-view_",
       "['Faculty Profiles', 'Expertise Topics', 'Publications', 'Departments']\nAda Byron\n"},
      {"funded-projects", "ORVANTA_funded-projects-current-view_",
       "['Funded Projects', 'Award Faculty', 'Fiscal Amounts', 'Funding Sources']\n"},
      {"news", "ORVANTA_signals_", "['Signals', 'Signal Faculty Matches']\nNew optics call\n"},
  };
  for (const Case& c : cases) {
    auto reply = client.Get(std::string("/api/export-xlsx?tab=") + c.tab);
    // The reply must be tested first, since a failed request leaves no response to dereference.
    ASSERT_TRUE(reply) << c.tab;
    ASSERT_EQ(reply->status, 200) << c.tab << reply->body;
    EXPECT_EQ(reply->get_header_value("Content-Type"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    // A repeated Content-Length would go unnoticed by the value check below, which reads one
    // header.
    EXPECT_EQ(reply->get_header_value_count("Content-Length"), 1u);
    EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(reply->body.size()));
    EXPECT_EQ(reply->get_header_value("Cache-Control"), "no-store");
    std::string disposition = reply->get_header_value("Content-Disposition");
    EXPECT_TRUE(disposition.starts_with(std::string("attachment; filename=\"") + c.file))
        << disposition;
    EXPECT_TRUE(disposition.ends_with(".xlsx\"")) << disposition;
    std::string opened = openWorkbook(reply->body);
    EXPECT_TRUE(opened.starts_with(c.opened)) << c.tab << "\n" << opened;
  }
  // Runs after the last download, as the client can reach the program only while it is up.
  EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
}

}  // namespace
}  // namespace orvanta
