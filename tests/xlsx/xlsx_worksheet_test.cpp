/*
 * Pins the XML text produced for worksheets and the workbook, along with automatic column widths
 * and sheet names. Small builders make an xlsxSheetData, and the tests compare the resulting
 * string whole or look for fragments in it. One row layout runs through the expectations: rows 1
 * to 3 hold title, note and headers, so data row i, counted from zero, is sheet row i + 4. Rows
 * come either from a stored table or from a Source that pushes them into a sink, and both ways
 * have to give the same text.
 */
#include "xlsx/xlsx_worksheet.hpp"

#include <gtest/gtest.h>

#include <string>

#include "xlsx/xlsx_parts.hpp"

namespace orvanta {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Columns get the headers H0, H1 and so on with a fixed width of 12, so automatic width plays no
// part unless a test sets Width to 0. The rows are created empty: they count towards the sheet's
// ranges but hold no cells.
xlsxSheetData sheetWithColumns(int count, std::size_t rows) {
  xlsxSheetData sheet{.Name = "S", .Title = "T", .Meta = "M"};
  for (int i = 0; i < count; ++i) sheet.Columns.push_back({"H" + std::to_string(i), xlsxText, 12});
  sheet.Rows.resize(rows);
  return sheet;
}

// Compares the whole part, so a changed element order or attribute shows up here even where the
// fragment tests would miss it. With no columns the sheet falls back to a single one headed Data,
// 24 wide, and the value x still lands in A4.
TEST(WorksheetXML, SheetWithoutColumnsGetsOneDataColumnAndNoMerges) {
  xlsxSheetData sheet{.Name = "S", .Title = "Title", .Meta = "Meta"};
  sheet.Rows = {{xlsxValue("x")}};
  EXPECT_EQ(worksheetXML(sheet),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<dimension ref=\"A1:A4\"/><sheetViews><sheetView workbookViewId=\"0\">"
            "<pane ySplit=\"3\" topLeftCell=\"A4\" activePane=\"bottomLeft\" state=\"frozen\"/>"
            "<selection pane=\"bottomLeft\" activeCell=\"A4\" sqref=\"A4\"/></sheetView>"
            "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>"
            "<cols><col min=\"1\" max=\"1\" width=\"24.0\" customWidth=\"1\"/></cols><sheetData>"
            "<row r=\"1\" ht=\"25\" customHeight=\"1\"><c r=\"A1\" s=\"1\" t=\"inlineStr\"><is>"
            "<t>Title</t></is></c></row>"
            "<row r=\"2\" ht=\"18\" customHeight=\"1\"><c r=\"A2\" s=\"2\" t=\"inlineStr\"><is>"
            "<t>Meta</t></is></c></row>"
            "<row r=\"3\" ht=\"30\" customHeight=\"1\"><c r=\"A3\" s=\"3\" t=\"inlineStr\"><is>"
            "<t>Data</t></is></c></row>"
            "<row r=\"4\"><c r=\"A4\" s=\"4\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
            "</sheetData><autoFilter ref=\"A3:A4\"/>"
            "<pageMargins left=\"0.25\" right=\"0.25\" top=\"0.5\" bottom=\"0.5\" header=\"0.2\" "
            "footer=\"0.2\"/><pageSetup orientation=\"landscape\" fitToWidth=\"1\" "
            "fitToHeight=\"0\"/></worksheet>");
}

TEST(WorksheetXML, MergesTitleAndNoteAcrossTwoOrMoreColumns) {
  EXPECT_FALSE(contains(worksheetXML(sheetWithColumns(1, 0)), "mergeCells"));
  std::string wide = worksheetXML(sheetWithColumns(30, 2));
  // Thirty columns run past the single letters: 26 end at Z and the other four are AA to AD. Two
  // rows below the three at the top make row 5 the last.
  EXPECT_TRUE(contains(wide, "<dimension ref=\"A1:AD5\"/>"));
  EXPECT_TRUE(contains(wide, "<autoFilter ref=\"A3:AD5\"/>"));
  EXPECT_TRUE(contains(wide,
                       "<mergeCells count=\"2\"><mergeCell ref=\"A1:AD1\"/>"
                       "<mergeCell ref=\"A2:AD2\"/></mergeCells>"));
  EXPECT_TRUE(contains(wide, R"(<c r="AD3" s="3" t="inlineStr"><is><t>H29</t></is></c>)"));
}

// With no data the ranges shrink to the header row, so the filter does not reach into a row 4 that
// is not written.
TEST(WorksheetXML, SheetWithoutRowsEndsAtRowThree) {
  std::string xml = worksheetXML(sheetWithColumns(2, 0));
  EXPECT_TRUE(contains(xml, "<dimension ref=\"A1:B3\"/>"));
  EXPECT_TRUE(contains(xml, "<autoFilter ref=\"A3:B3\"/>"));
  EXPECT_FALSE(contains(xml, "<row r=\"4\""));
}

TEST(WorksheetXML, WritesPresentValuesOnlyAndKeepsEmptyRows) {
  xlsxSheetData sheet = sheetWithColumns(2, 0);
  // The format decides style and cell form: the integer column gets style 5 and a bare number, the
  // text column style 4 and an inline string.
  sheet.Columns[1].Format = xlsxInteger;
  // The rows are in turn too long, missing their first value, empty and too short. A5 is left out
  // while B5 keeps its own reference, and row 6 is written without cells so that the last row
  // stays number 7.
  sheet.Rows = {{xlsxValue("a"), xlsxValue(1), xlsxValue("beyond")},
                {xlsxValue(), xlsxValue(2)},
                {},
                {xlsxValue("short row")}};
  std::string xml = worksheetXML(sheet);
  EXPECT_TRUE(contains(xml,
                       "<row r=\"4\"><c r=\"A4\" s=\"4\" t=\"inlineStr\"><is><t>a</t></is></c>"
                       "<c r=\"B4\" s=\"5\"><v>1</v></c></row>"
                       "<row r=\"5\"><c r=\"B5\" s=\"5\"><v>2</v></c></row>"
                       "<row r=\"6\"></row>"
                       "<row r=\"7\"><c r=\"A7\" s=\"4\" t=\"inlineStr\"><is><t>short row</t></is>"
                       "</c></row></sheetData>"));
  EXPECT_FALSE(contains(xml, "beyond"));
  EXPECT_TRUE(contains(xml, "<dimension ref=\"A1:B7\"/>"));
}

TEST(WorksheetXML, WritesWidthsWithOneDecimal) {
  xlsxSheetData sheet = sheetWithColumns(2, 0);
  // 18.25 is an exact tie in binary, and the expected 18.2 takes the even digit; rounding half up
  // would give 18.3.
  sheet.Columns[0].Width = 18.25;
  sheet.Columns[1].Width = 0;  // automatic: "H1" + 2 raised to 10, plus 1
  std::string xml = worksheetXML(sheet);
  EXPECT_TRUE(contains(xml,
                       "<col min=\"1\" max=\"1\" width=\"18.2\" customWidth=\"1\"/>"
                       "<col min=\"2\" max=\"2\" width=\"11.0\" customWidth=\"1\"/>"));
}

// The expected widths follow one sum: the largest of 10, the header's bytes plus 2 and the longest
// value's characters, capped by format, then plus 1. Eight letters and one accented letter are 10
// bytes, giving 10 + 2 + 1 = 13, where counting characters would give 12. The text column stops at
// 60 + 1 and the date column at 42 + 1.
TEST(AutoColumnWidth, MeasuresHeaderBytesAndValueCharactersWithinCaps) {
  const std::string accented = "\xC3\xA9";  // two bytes, one character
  struct Case {
    const char* name;
    xlsxColumn column;
    std::vector<xlsxRow> rows;
    double width;
  } cases[] = {
      {"floor", {"Id", xlsxText, 0}, {{xlsxValue("x")}}, 11},
      {"header bytes", {std::string(8, 'h') + accented, xlsxText, 0}, {}, 13},
      {"value characters", {"H", xlsxText, 0}, {{xlsxValue(std::string(15, 'v'))}}, 16},
      {"value characters not bytes",
       {"H", xlsxText, 0},
       {{xlsxValue([&] {
         std::string s;
         // Fifteen accented letters take 30 bytes, so measuring bytes would give 31 instead of 16.
         for (int i = 0; i < 15; ++i) s += accented;
         return s;
       }())}},
       16},
      {"number text form", {"H", xlsxMoney, 0}, {{xlsxValue(1234567.5)}}, 14},  // 1.2345675e+06
      {"text cap", {"H", xlsxText, 0}, {{xlsxValue(std::string(100, 'v'))}}, 61},
      {"other cap", {"H", xlsxDate, 0}, {{xlsxValue(std::string(100, 'v'))}}, 43},
      {"absent and short rows ignored", {"H", xlsxText, 0}, {{}, {xlsxValue()}}, 11},
  };
  for (const auto& c : cases) EXPECT_EQ(autoColumnWidth(c.column, 0, c.rows), c.width) << c.name;
}

TEST(AutoColumnWidth, LooksAtTheFirst200RowsOnly) {
  std::vector<xlsxRow> rows(200, xlsxRow{xlsxValue("short")});
  // This is row 201, so its 50 characters are ignored and the width stays at 10 + 1.
  rows.push_back({xlsxValue(std::string(50, 'w'))});
  EXPECT_EQ(autoColumnWidth({"H", xlsxText, 0}, 0, rows), 11);
  // Index 199 is the last row still measured, giving 50 + 1. The two checks pin the limit from
  // both sides.
  rows[199] = {xlsxValue(std::string(50, 'w'))};
  EXPECT_EQ(autoColumnWidth({"H", xlsxText, 0}, 0, rows), 51);
}

// A sheet whose rows come from a source walking the given rows, announcing count of them.
xlsxSheetData streamed(xlsxSheetData sheet, std::size_t count) {
  // The sheet arrives by value, so the caller's table keeps its rows. The lambda below holds its
  // own copy of them, which lets Source be called after this function has returned.
  auto rows = std::move(sheet.Rows);
  // A moved-from vector has unspecified content; clearing it leaves Source as the one place rows
  // can come from.
  sheet.Rows.clear();
  // The count is passed on without being compared with the rows, so a test can announce fewer than
  // the source will push.
  sheet.Source = {count, [rows](const xlsxRowSink& sink) {
                    for (const xlsxRow& row : rows) {
                      if (!sink(row)) return;
                    }
                  }};
  return sheet;
}

TEST(RowSource, WritesWhatTheSameTableWrites) {
  xlsxSheetData table = sheetWithColumns(3, 0);
  table.Columns[1] = {"Auto", xlsxInteger, 0};  // the automatic width reads the first 200 rows
  table.Columns[2] = {"Auto text", xlsxText, 0};
  // Index 230 puts 40 characters in an automatic column, past the rows that are measured. Both
  // forms must therefore size that column from its header, 9 + 2 + 1 = 12; measuring every row of
  // the source would give 41.
  for (int i = 0; i < 250; ++i) {
    table.Rows.push_back({xlsxValue("r" + std::to_string(i)), xlsxValue(i * 1000),
                          i == 230 ? xlsxValue(std::string(40, 'w')) : xlsxValue()});
  }
  table.Rows.push_back({});
  EXPECT_EQ(worksheetXML(streamed(table, table.Rows.size())), worksheetXML(table));
  EXPECT_EQ(worksheetXML(streamed(sheetWithColumns(2, 0), 0)),
            worksheetXML(sheetWithColumns(2, 0)));
}

TEST(RowSource, RowsBeyondTheAnnouncedCountAreLeftOut) {
  xlsxSheetData table = sheetWithColumns(1, 0);
  table.Rows = {{xlsxValue("a")}, {xlsxValue("b")}, {xlsxValue("c")}};
  xlsxSheetData cut = table;
  cut.Rows.pop_back();
  // The dimension and filter still cover exactly the rows written.
  EXPECT_EQ(worksheetXML(streamed(table, 2)), worksheetXML(cut));
  EXPECT_EQ(sheetRows(streamed(table, 3), 2).size(), 2u);
  EXPECT_EQ(sheetRowCount(streamed(table, 3)), 3u);
}

// Brackets become parentheses, slashes and colons become hyphens, and * and ? are dropped; if
// nothing remains, the name is Sheet. The limit of 31 counts characters, not bytes: 32 accented
// letters are cut to 31, which is 62 bytes.
TEST(SafeSheetName, MakesLegalNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"  Summary  ", "Summary"},
      {"[Draft] a/b\\c:d", "(Draft) a-b-c-d"},
      {"Sum*mary?", "Summary"},
      {"*?*", "Sheet"},
      {"", "Sheet"},
      {"1234567890123456789012345678901234567890", "1234567890123456789012345678901"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9"},
      {"Bad\x01Name", "BadName"},  // would make the workbook part ill-formed XML
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safeSheetName(in), out) << in;
}

std::vector<std::string> namesOf(std::vector<std::string> raw) {
  std::vector<xlsxSheetData> sheets;
  for (auto& n : raw) sheets.push_back({.Name = n});
  return workbookSheetNames(sheets);
}

// Names are cleaned before they are compared, so Sum*mary counts as a third Summary. A suffix must
// fit within 31 characters, hence the cut to 29 before " 2" is added. The number rises until the
// result is free, and sheets are named in order: a literal "A 2" that follows a generated one
// becomes "A 2 2".
TEST(WorkbookSheetNames, NumbersRepeatsAndKeepsNamesDistinct) {
  const std::string long30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  const std::string long40 = long30 + "0123456789";
  struct Case {
    const char* name;
    std::vector<std::string> in, out;
  } cases[] = {
      {"alike names", {"Summary", "Summary", "Sum*mary"}, {"Summary", "Summary 2", "Summary 3"}},
      {"long names cut before the suffix",
       {long40, long40, long40},
       {long30 + "0", long30.substr(0, 29) + " 2", long30.substr(0, 29) + " 3"}},
      {"suffix already taken", {"A", "A 2", "A"}, {"A", "A 2", "A 3"}},
      {"taken by a later literal name", {"A", "A", "A 2"}, {"A", "A 2", "A 2 2"}},
      {"case does not make names distinct", {"Data", "DATA"}, {"Data", "DATA 2"}},
      {"ten and more",
       {"X", "X", "X", "X", "X", "X", "X", "X", "X", "X"},
       {"X", "X 2", "X 3", "X 4", "X 5", "X 6", "X 7", "X 8", "X 9", "X 10"}},
  };
  for (const auto& c : cases) EXPECT_EQ(namesOf(c.in), c.out) << c.name;
}

// The rId ties a sheet to its part, so rId2 in the workbook list must be the relationship that
// targets sheet2.xml. The stylesheet takes the id after the last sheet: rId3 for two sheets.
TEST(WorkbookXML, ListsEscapedNamesWithIdsAndRelationships) {
  std::vector<xlsxSheetData> sheets = {{.Name = "R&D"}, {.Name = "R&D"}};
  std::string xml = workbookXML(sheets);
  EXPECT_TRUE(contains(xml,
                       "<sheets><sheet name=\"R&amp;D\" sheetId=\"1\" r:id=\"rId1\"/>"
                       "<sheet name=\"R&amp;D 2\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"));
  std::string rels = workbookRelsXML(2);
  EXPECT_TRUE(contains(rels,
                       "Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/"
                       "officeDocument/2006/relationships/worksheet\" "
                       "Target=\"worksheets/sheet2.xml\"/>"));
  EXPECT_TRUE(contains(rels,
                       "Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/"
                       "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"));
}

}  // namespace
}  // namespace orvanta
