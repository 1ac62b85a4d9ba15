// Opens written workbooks with real spreadsheet programs: openpyxl and
// LibreOffice (headless).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"
#include "xlsx/xlsx_writer.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;

using test_support::readFile;
using test_support::TempDir;

// ASSERT_TRUE leaves the function with a plain return, so this helper has to stay void, and a
// failure here does not end the calling test. The temporary stream is destroyed at the end of its
// statement, which flushes and closes the file before another program opens it.
void writeWorkbook(const fs::path& p, const std::vector<xlsxSheetData>& sheets) {
  auto bytes = writeXLSXToString(sheets);
  ASSERT_TRUE(bytes) << bytes.error().text();
  std::ofstream(p, std::ios::binary) << *bytes;
}

// Both sheets are called "Calls", and a workbook can't hold two sheets of one name, so the writer
// has to rename the second; openpyxl reports it as "Calls 2".
std::vector<xlsxSheetData> clientSheets() {
  xlsxSheetData sheet{.Name = "Calls", .Title = "Open calls & <notes>", .Meta = "2 rows"};
  sheet.Columns = {{"Title", xlsxText, 0}, {"Amount", xlsxMoney, 0},     {"Count", xlsxInteger, 0},
                   {"Due", xlsxDate, 0},   {"Updated", xlsxDateTime, 0}, {"Priority", xlsxYesNo, 0},
                   {"Score", xlsxScore, 0}};
  // The first row holds values that fit their column kinds, so they come back as numbers, dates
  // and "Yes". The second row holds ones that do not: "$20", "NaN" and "March 1" stay text, the
  // absent value becomes an empty cell, and the NaN score is written as the text "NaN".
  sheet.Rows = {
      {"Cancer \xE2\x80\x94 pilot", "1,500,000", 12, "2025-03-01", "2025-03-01T10:00:00-05:00",
       true, 0.85},
      {" two\nlines ", "$20", "NaN", "March 1", xlsxValue(), false, std::nan("")},
  };
  // With no columns and no rows, the sheet still gets a title row, an empty second row and one
  // header cell, "Data".
  xlsxSheetData second{.Name = "Calls", .Title = "Second"};
  return {sheet, second};
}

TEST(RealClients, OpenpyxlReadsTheWorkbook) {
  TempDir dir;
  fs::path book = dir.path() / "book.xlsx";
  writeWorkbook(book, clientSheets());
  fs::path out = dir.path() / "out.txt";
  std::string script =
      "import json, sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "for ws in wb.worksheets:\n"
      "    print(ws.title, ws.freeze_panes, ws.auto_filter.ref,\n"
      "          sorted(str(r) for r in ws.merged_cells.ranges))\n"
      "    for row in ws.iter_rows(values_only=True):\n"
      "        print(json.dumps(row, default=str))\n";
  fs::path scriptFile = dir.path() / "read.py";
  std::ofstream(scriptFile) << script;
  // Standard error goes to the same file as the output, so a Python traceback or a missing module
  // shows up in the assertion message.
  std::string command = "/usr/bin/python3 " + scriptFile.string() + " " + book.string() + " > " +
                        out.string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << readFile(out);
  // Seven columns make the merged ranges and the filter end at G, and the freeze at A4 keeps
  // title, meta line and header in view. The time written with offset -05:00 comes back as 10:00,
  // its own wall clock, without a shift to UTC.
  EXPECT_EQ(readFile(out),
            "Calls A4 A3:G5 ['A1:G1', 'A2:G2']\n"
            "[\"Open calls & <notes>\", null, null, null, null, null, null]\n"
            "[\"2 rows\", null, null, null, null, null, null]\n"
            "[\"Title\", \"Amount\", \"Count\", \"Due\", \"Updated\", \"Priority\", \"Score\"]\n"
            "[\"Cancer \\u2014 pilot\", 1500000, 12, \"2025-03-01 00:00:00\", "
            "\"2025-03-01 10:00:00\", \"Yes\", 0.85]\n"
            "[\" two\\nlines \", \"$20\", \"NaN\", \"March 1\", null, \"No\", \"NaN\"]\n"
            "Calls 2 A4 A3:A3 []\n"
            "[\"Second\"]\n"
            "[\"\"]\n"
            "[\"Data\"]\n");
}

// The CSV shows the values as formatted, so it also checks the number formats.
TEST(SlowRealClients, LibreOfficeConvertsTheWorkbookToCsv) {
  TempDir dir;
  fs::path book = dir.path() / "book.xlsx";
  writeWorkbook(book, clientSheets());
  fs::path log = dir.path() / "soffice.log";
  // The profile directory inside the temporary directory keeps the run apart from the user's own
  // settings and from an instance already open. In the filter options, 44 and 34 are the character
  // codes of the comma and the double quote.
  std::string command =
      "soffice --headless -env:UserInstallation=file://" + (dir.path() / "profile").string() +
      " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " +
      (dir.path() / "csv").string() + " " + book.string() + " > " + log.string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << readFile(log);
  // The amount is quoted because its formatted text contains commas, and the title because it
  // contains a line break. The second sheet does not appear in this output.
  EXPECT_EQ(readFile(dir.path() / "csv" / "book.csv"),
            "Open calls & <notes>,,,,,,\n"
            "2 rows,,,,,,\n"
            "Title,Amount,Count,Due,Updated,Priority,Score\n"
            "Cancer \xE2\x80\x94 pilot,\"$1,500,000\",12,3/1/2025,3/1/2025 10:00 AM,Yes,0.85\n"
            "\" two\nlines \",$20,NaN,March 1,,No,NaN\n")
      << readFile(log);
}

}  // namespace
}  // namespace orvanta
