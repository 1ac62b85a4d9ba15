/*
 * Checks how worksheet, workbook and shared-string XML is turned into plain structures and how a
 * row of parsed cells becomes a map from column number to text. The parse functions work on one
 * XML string each and return either the structure or an error text, while xlsxRowValues afterwards
 * needs both the row and the list of shared strings. Most cases concern input that spreadsheets
 * leave out or write loosely, such as missing references, spaces around numbers and foreign
 * namespaces. Two tests cover entity declarations, which must neither blow up in size nor pull in
 * a file.
 */
#include "xlsx/xlsx_reader.hpp"

#include <gtest/gtest.h>

#include "support/zip_fixture.hpp"

namespace orvanta {
namespace {

using testing_zip::buildZip;
using testing_zip::WorkbookFixture;
using testing_zip::worksheetPart;
using Values = std::map<int, std::string>;

// Inline stays empty here; a test that needs an inline string sets it on the cell afterwards.
rawXLSXCell cell(std::string ref, std::string type, std::string value) {
  rawXLSXCell c;
  c.Ref = std::move(ref);
  c.Type = std::move(type);
  c.Value = std::move(value);
  return c;
}

// Letters count in base 26 with A as 1, in either case: AA is 26 + 1 = 27 and XFD is 24 * 676 + 6
// * 26 + 4 = 16384. Anything beyond stays at 16384, and the long run of Z shows that the sum may
// not overflow. 0 means that the reference does not begin with a letter, as in "$A$1".
TEST(XlsxRefColumn, ReadsLeadingLettersUpToTheLastColumn) {
  const std::pair<const char*, int> cases[] = {
      {"B7", 2},       {"AA3", 27},     {"c5", 3},
      {"XFD1", 16384}, {"XFE1", 16384}, {"ZZZZZZZZZZZZZZZZZZZZ1", 16384},
      {"7", 0},        {"", 0},         {"$A$1", 0},
  };
  for (const auto& [ref, column] : cases) EXPECT_EQ(xlsxRefColumn(ref), column) << ref;
}

TEST(XlsxRowValues, PlacesCellsByReferenceOrAfterThePreviousCell) {
  const std::vector<std::string> shared = {"s0", "s1", "s2", "s3", "s4"};
  rawXLSXRichText runs;
  runs.Runs = {{"Ri"}, {"ch"}};
  // When an inline string has both a text of its own and runs, the text is used and the runs are
  // dropped.
  rawXLSXRichText textAndRuns;
  textAndRuns.Text = "plain";
  textAndRuns.Runs = {{"ignored"}};
  // The expected map is keyed by column number starting at 1. A cell without a usable column goes
  // one past the cell before it, so a cell following D1 lands in 5, and "9" after A1 lands in 2. A
  // shared index that is no number or lies outside the list leaves the raw text in place instead
  // of failing.
  struct Case {
    const char* name;
    std::vector<rawXLSXCell> cells;
    Values expected;
  } cases[] = {
      {"references",
       {cell("B7", "", "b"), cell("AA3", "", "aa"), cell("c5", "", "c")},
       {{2, "b"}, {27, "aa"}, {3, "c"}}},
      {"no references",
       {cell("", "", "1"), cell("", "", "2"), cell("", "", "3")},
       {{1, "1"}, {2, "2"}, {3, "3"}}},
      {"after column D", {cell("D1", "", "d"), cell("", "", "e")}, {{4, "d"}, {5, "e"}}},
      {"digits only keep the running column",
       {cell("A1", "", "a"), cell("9", "", "b")},
       {{1, "a"}, {2, "b"}}},
      {"later cell wins", {cell("B2", "", "first"), cell("B2", "", "second")}, {{2, "second"}}},
      {"shared string", {cell("A1", "s", " 3 ")}, {{1, "s3"}}},
      {"shared index out of range", {cell("A1", "s", "7")}, {{1, "7"}}},
      {"shared index negative", {cell("A1", "s", "-1")}, {{1, "-1"}}},
      {"shared index not a number", {cell("A1", "s", "x1")}, {{1, "x1"}}},
      {"type is case-sensitive", {cell("A1", "S", "1")}, {{1, "1"}}},
      {"blank text stored empty", {cell("A1", "", " \t ")}, {{1, ""}}},
      {"numbers and formulas raw",
       {cell("A1", "n", " 45717.5 "), cell("B1", "str", "=x")},
       {{1, "45717.5"}, {2, "=x"}}},
  };
  for (const auto& c : cases) {
    rawXLSXRow row;
    row.Cells = c.cells;
    EXPECT_EQ(xlsxRowValues(row, shared), c.expected) << c.name;
  }
  rawXLSXRow inlineRow;
  // Both cells also carry the plain value "raw", which must lose to the inline string because of
  // their type.
  inlineRow.Cells = {cell("A1", "inlineStr", "raw"), cell("B1", "inlineStr", "raw")};
  inlineRow.Cells[0].Inline = runs;
  inlineRow.Cells[1].Inline = textAndRuns;
  EXPECT_EQ(xlsxRowValues(inlineRow, shared), (Values{{1, "Rich"}, {2, "plain"}}));
}

TEST(ParseSharedStrings, ReadsPlainAndRichItems) {
  // Runs are joined with their spaces kept, CDATA is taken as text, and the phonetic reading is
  // left out. Elements match by local name in any namespace. The empty item must stay in the list,
  // since cells refer to shared strings by position and dropping it would shift the later ones.
  auto parsed = parseSharedStrings(
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<si><t>plain</t></si>"
      "<si><r><rPr><b/></rPr><t>Bold</t></r><r><t xml:space=\"preserve\"> and </t></r>"
      "<r><t><![CDATA[<cdata>]]></t></r><rPh><t>phonetic</t></rPh></si>"
      "<si><t/></si>"
      "<x:si xmlns:x=\"urn:other\"><x:t>any &amp; namespace</x:t></x:si>"
      "</sst>");
  ASSERT_TRUE(parsed) << parsed.error().text();
  std::vector<std::string> texts;
  for (const auto& item : parsed->Items) texts.push_back(item.String());
  EXPECT_EQ(texts, (std::vector<std::string>{"plain", "Bold and <cdata>", "", "any & namespace"}));
}

TEST(ParseWorksheet, ReadsRowsCellsAndInlineStrings) {
  // The row numbers cover the three ways they can come: given, absent, which reads as 0, and
  // padded with spaces, which are trimmed. For the formula cell it is the stored result that
  // becomes the value, not the formula's text.
  auto sheet = parseWorksheet(worksheetPart(
      "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c><c r=\"B3\" t=\"inlineStr\"><is><t>in</t></is>"
      "</c><c r=\"C3\"><f>SUM(1)</f><v>1</v></c></row><row><c><v>x</v></c></row>"
      "<row r=\" 12 \"/>"));
  ASSERT_TRUE(sheet) << sheet.error().text();
  ASSERT_EQ(sheet->Rows.size(), 3u);
  EXPECT_EQ(sheet->Rows[0].R, 3);
  EXPECT_EQ(sheet->Rows[1].R, 0);
  EXPECT_EQ(sheet->Rows[2].R, 12);
  ASSERT_EQ(sheet->Rows[0].Cells.size(), 3u);
  EXPECT_EQ(sheet->Rows[0].Cells[0].Type, "s");
  EXPECT_EQ(sheet->Rows[0].Cells[1].Inline.Text, "in");
  EXPECT_EQ(sheet->Rows[0].Cells[2].Value, "1");
  EXPECT_EQ(sheet->Rows[1].Cells[0].Ref, "");
}

TEST(ParseWorksheet, FailsOnBadRowNumbersAndBrokenXml) {
  // A number too large for an integer gets the same message as text that is no number, so it is
  // neither wrapped nor clamped. An empty string has an error of its own.
  const std::pair<std::string, std::string> cases[] = {
      {worksheetPart("<row r=\"1.5\"/>"), "row number \"1.5\" is not a whole number"},
      {worksheetPart("<row r=\"x\"/>"), "row number \"x\" is not a whole number"},
      {worksheetPart("<row r=\"99999999999999999999\"/>"),
       "row number \"99999999999999999999\" is not a whole number"},
      {"<worksheet><sheetData><row></sheetData></worksheet>",
       "XML syntax error on line 1: Opening and ending tag mismatch: row line 1 and sheetData"},
      {"", "empty XML document"},
  };
  for (const auto& [xml, message] : cases) {
    auto sheet = parseWorksheet(xml);
    ASSERT_FALSE(sheet) << xml;
    EXPECT_EQ(sheet.error().text(), message);
  }
}

TEST(ParseWorksheet, RefusesEntityBombs) {
  // Each level refers ten times to the one below, starting from ten letters, so &a9; would expand
  // to 10^10 characters from a document of a few hundred bytes. Parsing has to fail before that
  // memory is taken.
  std::string entities = "<!ENTITY a0 \"aaaaaaaaaa\">";
  for (int level = 1; level <= 9; ++level) {
    std::string ref = "&a" + std::to_string(level - 1) + ";";
    std::string body;
    for (int k = 0; k < 10; ++k) body += ref;
    entities += "<!ENTITY a" + std::to_string(level) + " \"" + body + "\">";
  }
  auto sheet = parseWorksheet("<?xml version=\"1.0\"?><!DOCTYPE w [" + entities +
                              "]><worksheet><sheetData><row><c><v>&a9;</v></c></row></sheetData>"
                              "</worksheet>");
  ASSERT_FALSE(sheet);
  EXPECT_EQ(sheet.error().text(), "XML syntax error on line 1: Detected an entity reference loop");
}

TEST(ParseWorksheet, NeverLoadsExternalEntities) {
  auto sheet = parseWorksheet(
      "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]>"
      "<worksheet><sheetData><row><c><v>&ext;</v></c></row></sheetData></worksheet>");
  // The document still parses: the reference to the outside file adds nothing, and the cell is
  // left with an empty value rather than the file's content.
  ASSERT_TRUE(sheet) << sheet.error().text();
  ASSERT_EQ(sheet->Rows.size(), 1u);
  EXPECT_EQ(sheet->Rows[0].Cells[0].Value, "");
}

TEST(ParseWorkbook, ReadsSheetsAndRelationships) {
  // The relationship id counts only in the officeDocument namespace, whatever other prefix offers
  // an attribute called id. The second sheet is kept in the list with an empty RelID, so dropping
  // it is left to later steps.
  auto book = parseWorkbook(
      "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
      " xmlns:o=\"urn:other\"><sheets><sheet name=\"2025\" r:id=\"rId1\"/>"
      "<sheet name=\"Other ns\" o:id=\"rId9\"/></sheets></workbook>");
  ASSERT_TRUE(book) << book.error().text();
  ASSERT_EQ(book->Sheets.size(), 2u);
  EXPECT_EQ(book->Sheets[0].Name, "2025");
  EXPECT_EQ(book->Sheets[0].RelID, "rId1");
  EXPECT_EQ(book->Sheets[1].RelID, "");
  auto rels = parseWorkbookRelationships(
      "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
      "</Relationships>");
  ASSERT_TRUE(rels) << rels.error().text();
  ASSERT_EQ(rels->Items.size(), 1u);
  EXPECT_EQ(rels->Items[0].Target, "worksheets/sheet1.xml");
}

}  // namespace
}  // namespace orvanta
