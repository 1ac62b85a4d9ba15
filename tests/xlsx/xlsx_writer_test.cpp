/*
 * Writes complete workbooks and checks them at three levels: the zip records, the text of single
 * parts, and the cell values after a round trip through the workbook reader. The fixture holds the
 * clock at one moment so that the creation stamp can be compared as text. Most tests collect the
 * archive in a string, while those on failure pass their own sink to count calls and return
 * errors.
 */
#include "xlsx/xlsx_writer.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/clock.hpp"
#include "support/zip_fixture.hpp"
#include "xlsx/xlsx_reader.hpp"
#include "xlsx/zip_reader.hpp"

namespace orvanta {
namespace {

using namespace std::chrono;

// The fixed time is set outside the fixture object, so TearDown has to clear it or it would carry
// over into later tests.
class WriteXLSX : public ::testing::Test {
 protected:
  void SetUp() override { clock::setFixed(sys_days{2026y / March / 5} + 14h + 7min + 9s); }
  void TearDown() override { clock::clearFixed(); }
};

xlsxSheetData sampleSheet(std::string name) {
  xlsxSheetData sheet{.Name = std::move(name), .Title = "Opportunities", .Meta = "2 rows"};
  sheet.Columns = {{"Title", xlsxText, 0},     {"Amount", xlsxMoney, 0},
                   {"Due", xlsxDate, 0},       {"Updated", xlsxDateTime, 0},
                   {"Priority", xlsxYesNo, 0}, {"Score", xlsxScore, 0}};
  // The first row holds values that convert to their column's format. The second holds ones that
  // do not, plus an absent value and text with a leading space and XML markup characters.
  sheet.Rows = {
      {"Cancer research", "1,500,000", "2025-03-01", "2025-03-01T10:00:00-05:00", true, 0.85},
      {" R&D <pilot>", "$20", "soon", xlsxValue(), false, "NaN"},
  };
  return sheet;
}

std::string entryText(const std::string& zip, std::string_view name) {
  auto archive = ZipArchive::open(zip, 1 << 30);
  EXPECT_TRUE(archive);
  for (std::size_t i = 0; i < archive->entryCount(); ++i) {
    if (archive->entryName(i) == name) return readZipEntryLimited({&*archive, i}, 1 << 20).value();
  }
  // FAIL() would not compile here, as it returns from a void function. This records the failure
  // and lets the empty string go back to the caller.
  ADD_FAILURE() << "no part " << name;
  return {};
}

// The list is checked before the sink is first called, so a caller writing to a file gets the
// error without any partial output.
TEST_F(WriteXLSX, EmptyListFailsBeforeWritingAnything) {
  std::size_t calls = 0;
  auto st = writeXLSX(
      [&](std::string_view) -> Status {
        ++calls;
        return {};
      },
      {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "no sheets to export");
  EXPECT_EQ(calls, 0u);
}

TEST_F(WriteXLSX, WritesThePartsInOrderDeflatedWithoutTimesOrExtraFields) {
  auto zip = writeXLSXToString({sampleSheet("A"), sampleSheet("B")});
  ASSERT_TRUE(zip);
  std::vector<std::string> names;
  for (const auto& e : testing_zip::centralEntries(*zip)) {
    names.push_back(e.name);
    // Method 8 is deflate in the zip format.
    EXPECT_EQ(e.method, 8) << e.name;
    EXPECT_EQ(e.time, 0) << e.name;
    EXPECT_EQ(e.date, 0) << e.name;
    EXPECT_EQ(e.extraLength, 0) << e.name;
    // The local header carries no time and no extra field either.
    EXPECT_EQ(zip->substr(e.localOffset + 10, 4), std::string(4, '\0')) << e.name;
    // In a local header the two bytes at offset 28 give the length of the extra field; the four at
    // offset 10, checked above, are the time and date.
    EXPECT_EQ(zip->substr(e.localOffset + 28, 2), std::string(2, '\0')) << e.name;
  }
  // The parts that occur once come first and the worksheets last, in the order of the sheets
  // passed in.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
                       "docProps/app.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                       "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}));
}

TEST_F(WriteXLSX, StampsPropertiesWithTheClockAndCountsSheets) {
  auto zip = writeXLSXToString({sampleSheet("A"), sampleSheet("B"), sampleSheet("C")});
  ASSERT_TRUE(zip);
  std::string core = entryText(*zip, "docProps/core.xml");
  EXPECT_NE(core.find("<dcterms:created xsi:type=\"dcterms:W3CDTF\">2026-03-05T14:07:09Z"
                      "</dcterms:created>"),
            std::string::npos);
  EXPECT_NE(core.find("<dc:creator>Orvanta</dc:creator><cp:lastModifiedBy>Orvanta"),
            std::string::npos);
  EXPECT_NE(entryText(*zip, "docProps/app.xml").find("<vt:i4>3</vt:i4>"), std::string::npos);
  std::string types = entryText(*zip, "[Content_Types].xml");
  EXPECT_NE(types.find("/xl/worksheets/sheet3.xml"), std::string::npos);
  EXPECT_EQ(types.find("/xl/worksheets/sheet4.xml"), std::string::npos);
}

TEST_F(WriteXLSX, StylesheetUsesTheBrandColours) {
  xlsxStyleSettings brand{.PrimaryColor = "FF112233", .SecondaryColor = "FF445566"};
  auto zip = writeXLSXToString({sampleSheet("A")}, brand);
  ASSERT_TRUE(zip);
  std::string styles = entryText(*zip, "xl/styles.xml");
  EXPECT_NE(styles.find("<font><b/><sz val=\"10\"/><color rgb=\"FF112233\"/>"), std::string::npos);
  EXPECT_NE(styles.find("<fgColor rgb=\"FF112233\"/>"), std::string::npos);
  EXPECT_NE(styles.find("<fgColor rgb=\"FF445566\"/>"), std::string::npos);
  // The s attribute of a cell is a zero-based index into this list, so twelve entries allow styles
  // 0 to 11.
  EXPECT_NE(styles.find("<cellXfs count=\"12\">"), std::string::npos);
  EXPECT_NE(styles.find("formatCode=\"$#,##0;[Red]-$#,##0\""), std::string::npos);
}

TEST_F(WriteXLSX, ReturnsTheSinksFirstErrorAndStops) {
  std::size_t written = 0, callsAfterFailure = 0;
  auto sink = [&](std::string_view chunk) -> Status {
    // The total is tested before the chunk is added, so the call that passes 500 bytes still
    // succeeds and the next one fails. The counter includes that failing call, which is why
    // exactly 1 shows that the writer stopped.
    if (written > 500) {
      ++callsAfterFailure;
      return fail("disk full");
    }
    written += chunk.size();
    return {};
  };
  auto st = writeXLSX(sink, {sampleSheet("A")});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "disk full");
  EXPECT_EQ(callsAfterFailure, 1u);
}

// The written workbook as the workbook reader reads it back.
SPAWorkbookSheets writtenAndReadBack(const std::vector<xlsxSheetData>& sheets) {
  auto zip = writeXLSXToString(sheets);
  EXPECT_TRUE(zip);
  // The expectation above does not end the function, so this return keeps a failed result from
  // being dereferenced.
  if (!zip) return {};
  SPAWorkbookSheets book = readSPAWorkbookSheets(*zip);
  // The streamed message is evaluated only when the check fails, which is when Messages has a
  // first element.
  EXPECT_TRUE(book.Messages.empty()) << book.Messages.front();
  return book;
}

TEST_F(WriteXLSX, ReadsBackThroughTheWorkbookReader) {
  SPAWorkbookSheets book =
      writtenAndReadBack({sampleSheet("Open [calls]"), sampleSheet("Open [calls]")});
  ASSERT_EQ(book.Sheets.size(), 2u);
  ASSERT_TRUE(book.Sheets.contains("Open (calls) 2"));
  const auto& rows = book.Sheets.at("Open (calls)").Rows;
  ASSERT_EQ(rows.size(), 5u);
  using Values = std::map<int, std::string>;
  // The title is merged across the columns, yet only its first cell holds a value.
  EXPECT_EQ(xlsxRowValues(rows[0], book.SharedStrings), (Values{{1, "Opportunities"}}));
  EXPECT_EQ(
      xlsxRowValues(rows[2], book.SharedStrings),
      (Values{
          {1, "Title"}, {2, "Amount"}, {3, "Due"}, {4, "Updated"}, {5, "Priority"}, {6, "Score"}}));
  // Serial 45717 is 2025-03-01. The timestamp keeps its local clock time: 10:00 is 10 / 24 =
  // 0.41666667, whereas converting the -05:00 offset to UTC would give 15:00, or 0.625.
  EXPECT_EQ(xlsxRowValues(rows[3], book.SharedStrings), (Values{{1, "Cancer research"},
                                                                {2, "1500000"},
                                                                {3, "45717.00000000"},
                                                                {4, "45717.41666667"},
                                                                {5, "Yes"},
                                                                {6, "0.85"}}));
  // Values that do not convert stay as text, so "$20" keeps its sign. Column 4 is missing from the
  // map because an absent value writes no cell.
  EXPECT_EQ(xlsxRowValues(rows[4], book.SharedStrings),
            (Values{{1, "R&D <pilot>"}, {2, "$20"}, {3, "soon"}, {5, "No"}, {6, "NaN"}}));
  EXPECT_EQ(rows[4].Cells[0].Inline.Text, " R&D <pilot>");  // kept untrimmed in the part
}

// Spreadsheet programs count a 29 February 1900 that never was, so serials
// before 1900-03-01 read a day off there (or not at all): such dates, and the
// ledger's "0000-01-01" for no date, come back as the text they were.
TEST_F(WriteXLSX, DatesBeforeMarch1900ReadBackAsTheirText) {
  // Meta is left unset, but its row is still written, so data starts at index 3 as elsewhere.
  xlsxSheetData sheet{.Name = "Awards", .Title = "Awards"};
  sheet.Columns = {{"Start", xlsxDate, 0}, {"Updated", xlsxDateTime, 0}};
  sheet.Rows = {{"1899-06-30", "1899-12-31T12:00:00Z"},
                {"1900-02-28", "0000-01-01"},
                {"1900-03-01", "1900-03-01 06:00"}};
  SPAWorkbookSheets book = writtenAndReadBack({sheet});
  ASSERT_TRUE(book.Sheets.contains("Awards"));
  const auto& rows = book.Sheets.at("Awards").Rows;
  ASSERT_EQ(rows.size(), 6u);
  using Values = std::map<int, std::string>;
  EXPECT_EQ(xlsxRowValues(rows[3], book.SharedStrings),
            (Values{{1, "1899-06-30"}, {2, "1899-12-31T12:00:00Z"}}));
  EXPECT_EQ(xlsxRowValues(rows[4], book.SharedStrings),
            (Values{{1, "1900-02-28"}, {2, "0000-01-01"}}));
  // 1900-03-01 is the first date stored as a number, serial 61, and 06:00 adds a quarter of a day.
  // The day before would count as 60, the serial those programs show as 29 February.
  EXPECT_EQ(xlsxRowValues(rows[5], book.SharedStrings),
            (Values{{1, "61.00000000"}, {2, "61.25000000"}}));
  // The cell type tells the two forms apart: text is marked inlineStr, while a number carries no
  // type.
  EXPECT_EQ(rows[4].Cells[0].Type, "inlineStr");
  EXPECT_TRUE(rows[5].Cells[0].Type.empty());
}

TEST_F(WriteXLSX, StreamsLargeSheetsInManyChunks) {
  xlsxSheetData sheet{.Name = "Large", .Columns = {{"Id", xlsxInteger, 0}, {"Text", xlsxText, 0}}};
  for (int i = 0; i < 30000; ++i) sheet.Rows.push_back({i, "row " + std::to_string(i)});
  SPAWorkbookSheets book = writtenAndReadBack({sheet});
  ASSERT_TRUE(book.Sheets.contains("Large"));
  const auto& rows = book.Sheets.at("Large").Rows;
  ASSERT_EQ(rows.size(), 30003u);
  // R counts from 1 and the last value is 29999, so its row is 29999 + 4 = 30003, equal to the
  // number of rows read; no row was lost or doubled on the way.
  EXPECT_EQ(rows.back().R, 30003);
  EXPECT_EQ(xlsxRowValues(rows.back(), book.SharedStrings),
            (std::map<int, std::string>{{1, "29999"}, {2, "row 29999"}}));
}

}  // namespace
}  // namespace orvanta
