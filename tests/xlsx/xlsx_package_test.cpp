/*
 * Feeds zip packages built in memory to the two workbook readers and to the zip layer below them,
 * and checks what they accept and the exact message when they refuse. Packages are built first and
 * then damaged in place, by corrupting a stream, changing a declared size or pointing two entries
 * at one stream, so every such change comes before the archive is opened. readSPAWorkbookSheets
 * finds its sheets through the workbook's metadata and gives up with a single message.
 * readFacultyWorkbookSheets goes through the worksheet parts by name, offers each to a callback
 * until that claims the header, and can collect problems of single sheets along the way.
 */
#include <gtest/gtest.h>

#include "support/zip_fixture.hpp"
#include "xlsx/xlsx_reader.hpp"
#include "xlsx/zip_directory.hpp"

namespace orvanta {
namespace {

using testing_zip::buildZip;
using testing_zip::Parts;
using testing_zip::WorkbookFixture;
using testing_zip::worksheetPart;

// The limits that the messages give in MB are counted in this unit, so 50 MB means 50 * 1024 *
// 1024 bytes.
constexpr std::uint64_t kMiB = 1024 * 1024;

const std::string kOneCellSheet = worksheetPart("<row r=\"1\"><c r=\"A1\"><v>v</v></c></row>");

// An XML document of exactly size bytes: a root element padded with a
// comment.
std::string xmlOfSize(std::string_view root, std::size_t size) {
  // For the root "workbook" head and tail take 14 bytes each, so a document of 2 MiB (2097152
  // bytes) gets 2097124 bytes of padding. The size must be at least the length of both, or the
  // unsigned subtraction wraps around.
  std::string head = "<" + std::string(root) + "><!--";
  std::string tail = "--></" + std::string(root) + ">";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

std::string firstValue(const SPAWorkbookSheets& book, const std::string& sheet) {
  // Each at() throws when the sheet, row or cell is missing, so a wrong result fails the test
  // instead of reading out of bounds.
  return book.Sheets.at(sheet).Rows.at(0).Cells.at(0).Value;
}

TEST(ReadZipEntryLimited, ReadsUpToTheLimitExactly) {
  std::string zip = buildZip({{"a", std::string(100, 'a')}});
  // The archive-wide limit is far above the content here, which leaves the limit passed with each
  // read as the one being tested.
  auto archive = ZipArchive::open(zip, 1 << 30);
  ASSERT_TRUE(archive);
  // The index follows the order in which the entries were given to buildZip. The limit is
  // inclusive: 100 bytes pass with a limit of 100 and fail with 99.
  EXPECT_EQ(readZipEntryLimited({&*archive, 0}, 100).value(), std::string(100, 'a'));
  auto over = readZipEntryLimited({&*archive, 0}, 99);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "entry exceeds safety limit");
}

TEST(ReadZipEntryLimited, ReportsCorruptStreamsAndUnderstatedSizes) {
  std::string zip =
      buildZip({{"broken", std::string(1000, 'b')}, {"lying", std::string(5000, 'l')}});
  // Both helpers edit the bytes of the finished zip, so they have to run before open reads its
  // directory.
  testing_zip::corruptStream(zip, "broken");
  testing_zip::setDeclaredSize(zip, "lying", 10);
  auto archive = ZipArchive::open(zip, 1 << 30);
  ASSERT_TRUE(archive);
  auto broken = readZipEntryLimited({&*archive, 0}, 1 << 20);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text(), "Zlib error: data error");
  // A part that expands beyond its declaration is still stopped by the cap.
  auto lying = readZipEntryLimited({&*archive, 1}, 100);
  ASSERT_FALSE(lying);
  EXPECT_EQ(lying.error().text(), "entry exceeds safety limit");
}

TEST(ReadSPAWorkbookSheets, FindsSheetsThroughEveryFormOfTarget) {
  WorkbookFixture fx;
  // Each pair is a sheet name and its relationship target. The last two sheets, one without a
  // relationship and one whose part does not exist, are left out of the result without any
  // message, which is why four sheets are expected from six.
  fx.sheets = {{"Relative", "worksheets/sheet1.xml"},
               {"Backslashes", "worksheets\\sheet2.xml"},
               {"Absolute", "/xl/worksheets/sheet3.xml"},
               {"Parent", "../worksheets/sheet4.xml"},
               {"No relationship", ""},
               {"No part", "worksheets/sheet9.xml"}};
  // Each part holds its own number as its one cell value, so the value read back tells which part
  // a target led to. The parts exist under xl/worksheets alone, so even the target starting with
  // "../" has to end up there.
  for (int i = 1; i <= 4; ++i) {
    fx.parts.push_back({"xl/worksheets/sheet" + std::to_string(i) + ".xml",
                        worksheetPart("<row><c><v>" + std::to_string(i) + "</v></c></row>")});
  }
  SPAWorkbookSheets book = readSPAWorkbookSheets(fx.build());
  ASSERT_TRUE(book.Messages.empty()) << book.Messages.front();
  EXPECT_TRUE(book.SharedStrings.empty());  // the package has no shared strings
  ASSERT_EQ(book.Sheets.size(), 4u);
  EXPECT_EQ(firstValue(book, "Relative"), "1");
  EXPECT_EQ(firstValue(book, "Backslashes"), "2");
  EXPECT_EQ(firstValue(book, "Absolute"), "3");
  EXPECT_EQ(firstValue(book, "Parent"), "4");
}

TEST(ReadSPAWorkbookSheets, ReadsSharedStringsAndLetsLaterEntriesWin) {
  WorkbookFixture fx;
  // Two rules meet here. Of the two zip entries named sheet2.xml the second is read, giving
  // "late", and of the two sheets named "2025" the second replaces the first, so the "v" from
  // sheet1.xml is lost and one sheet remains.
  fx.sheets = {{"2025", "worksheets/sheet1.xml"}, {"2025", "worksheets/sheet2.xml"}};
  // The second item is split into the runs "t" and "wo", which have to be joined into one string
  // to keep the item count right.
  fx.sharedStringsXml = "<sst><si><t>one</t></si><si><r><t>t</t></r><r><t>wo</t></r></si></sst>";
  fx.parts = {{"xl/worksheets/sheet1.xml", kOneCellSheet},
              {"xl/worksheets/sheet2.xml", worksheetPart("<row><c><v>early</v></c></row>")},
              {"xl/worksheets/sheet2.xml", worksheetPart("<row><c><v>late</v></c></row>")}};
  SPAWorkbookSheets book = readSPAWorkbookSheets(fx.build());
  ASSERT_TRUE(book.Messages.empty()) << book.Messages.front();
  EXPECT_EQ(book.SharedStrings, (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(book.Sheets.size(), 1u);
  EXPECT_EQ(firstValue(book, "2025"), "late");  // later sheet of the same name, later entry
}

TEST(ReadSPAWorkbookSheets, AllowsFiveHundredEntries) {
  WorkbookFixture fx;
  // The fixture adds the workbook part and its relationships itself, so 498 fillers make exactly
  // 500 entries. The one pushed next makes 501 in the same fixture, the first count to be refused.
  for (int i = 0; i < 498; ++i) fx.parts.push_back({"pad/" + std::to_string(i), ""});
  EXPECT_TRUE(readSPAWorkbookSheets(fx.build()).Messages.empty());
  fx.parts.push_back({"pad/one-more", ""});
  EXPECT_EQ(readSPAWorkbookSheets(fx.build()).Messages,
            std::vector<std::string>{"The workbook contains too many ZIP entries"});
}

TEST(ReadSPAWorkbookSheets, AcceptsMetadataOfExactlyTheLimit) {
  WorkbookFixture fx;
  // The padding is an XML comment, so the document stays well formed at any size and the size
  // limit alone decides. One more byte in the second package turns acceptance into an error.
  std::string atLimit = buildZip({{"xl/workbook.xml", xmlOfSize("workbook", 2 * kMiB)},
                                  {"xl/_rels/workbook.xml.rels", "<Relationships/>"}});
  EXPECT_TRUE(readSPAWorkbookSheets(atLimit).Messages.empty());
  std::string over = buildZip({{"xl/workbook.xml", xmlOfSize("workbook", 2 * kMiB + 1)},
                               {"xl/_rels/workbook.xml.rels", "<Relationships/>"}});
  EXPECT_EQ(
      readSPAWorkbookSheets(over).Messages,
      std::vector<std::string>{"Could not read workbook metadata: entry exceeds safety limit"});
}

struct FailureCase {
  const char* name;
  // A function rather than finished bytes, so a case can build its zip and then damage it, and the
  // package exists just while its case runs.
  std::function<std::string()> package;
  const char* message;
};

// The name is a parameter because the messages quote it; the cases below pass one with quotes and
// a line break to see it escaped.
std::string withSheet(std::string sheetXml, std::string_view sheetName = "Data") {
  WorkbookFixture fx;
  fx.sheets = {{std::string(sheetName), "worksheets/sheet1.xml"}};
  fx.parts = {{"xl/worksheets/sheet1.xml", std::move(sheetXml)}};
  return fx.build();
}

// Whatever stage fails, the result holds one message and neither sheets nor shared strings, so a
// caller never gets half a workbook along with an error.
TEST(ReadSPAWorkbookSheets, ReportsTheFirstFailureAlone) {
  const FailureCase cases[] = {
      {"not a zip", [] { return std::string("plain text, not a zip archive"); },
       "The file is not a readable .xlsx workbook: Not a zip archive"},
      {"declared expansion",
       [] {
         std::string zip = withSheet(kOneCellSheet);
         // The sheet declares 150 MiB by itself and the metadata parts come on top, which takes
         // the sum over the limit. The real content is tiny, so the refusal rests on the declared
         // sizes.
         testing_zip::setDeclaredSize(zip, "xl/worksheets/sheet1.xml", 150 * kMiB);
         return zip;
       },
       "The workbook expands beyond the 150 MB safety limit"},
      {"shared strings unreadable",
       [] {
         WorkbookFixture fx;
         fx.sharedStringsXml = "<sst><si><t>x</t></si></sst>";
         std::string zip = fx.build();
         testing_zip::corruptStream(zip, "xl/sharedStrings.xml");
         return zip;
       },
       "Could not read Excel shared strings: Zlib error: data error"},
      {"shared strings malformed",
       [] {
         WorkbookFixture fx;
         fx.sharedStringsXml = "<sst><si></sst>";
         return fx.build();
       },
       "Could not parse Excel shared strings: XML syntax error on line 1: Opening and ending tag "
       "mismatch: si line 1 and sst"},
      {"metadata missing",
       [] {
         // The workbook part is there but its relationships are not, and without them no sheet
         // could be traced to its part.
         return buildZip({{"xl/workbook.xml", "<workbook/>"}});
       },
       "Workbook metadata is incomplete"},
      {"sheet list malformed",
       [] {
         return buildZip({{"xl/workbook.xml", "<workbook>"},
                          {"xl/_rels/workbook.xml.rels", "<Relationships/>"}});
       },
       "Could not parse workbook sheet list: XML syntax error on line 1: Extra content at the end "
       "of the document"},
      {"relationships malformed",
       [] {
         return buildZip({{"xl/workbook.xml", "<workbook/>"},
                          {"xl/_rels/workbook.xml.rels", "<Relationships"}});
       },
       "Could not parse workbook relationships: XML syntax error on line 1: Couldn't find end of "
       "Start Tag Relationships"},
      {"sheet unreadable",
       [] {
         // Quotes and the line break in the sheet name must come out escaped in the message, as \"
         // and \n, so the message stays on one line and its quoting stays clear.
         std::string zip = withSheet(kOneCellSheet, "FY \"25\"\n");
         testing_zip::corruptStream(zip, "xl/worksheets/sheet1.xml");
         return zip;
       },
       "Could not read sheet \"FY \\\"25\\\"\\n\": Zlib error: data error"},
      {"row number not whole", [] { return withSheet(worksheetPart("<row r=\"2a\"/>"), "2025"); },
       "Could not parse sheet \"2025\": row number \"2a\" is not a whole number"},
  };
  for (const auto& c : cases) {
    SPAWorkbookSheets book = readSPAWorkbookSheets(c.package());
    EXPECT_EQ(book.Messages, std::vector<std::string>{c.message}) << c.name;
    EXPECT_TRUE(book.Sheets.empty()) << c.name;
    EXPECT_TRUE(book.SharedStrings.empty()) << c.name;
  }
}

// A sheet part of about `size` bytes that deflates to almost nothing.
std::string largeSheet(std::size_t size) {
  // The filler sits in an XML comment after the row, so however large the part is, it still parses
  // to one cell with the value "big".
  return worksheetPart("<row><c><v>big</v></c></row><!--" + std::string(size, 'x') + "-->");
}

// Each listed sheet would parse its part again: a small upload naming one
// large part many times grew to gigabytes. Every spelling of a target that
// finds the same part counts as the same part.
TEST(ReadSPAWorkbookSheets, RefusesSheetsThatShareAPart) {
  // The message names the first two sheets in workbook order that lead to the same part, and gives
  // the part's full name in the zip rather than the target as written. In the last case "Data"
  // comes first but has a part of its own, so it is not mentioned.
  struct Case {
    const char* name;
    std::vector<WorkbookFixture::Sheet> sheets;
    const char* message;
  } cases[] = {
      {"eight sheets on one part",
       {{"S1", "worksheets/sheet1.xml"},
        {"S2", "worksheets/sheet1.xml"},
        {"S3", "worksheets/sheet1.xml"},
        {"S4", "worksheets/sheet1.xml"},
        {"S5", "worksheets/sheet1.xml"},
        {"S6", "worksheets/sheet1.xml"},
        {"S7", "worksheets/sheet1.xml"},
        {"S8", "worksheets/sheet1.xml"}},
       "The workbook's sheets \"S1\" and \"S2\" share the part xl/worksheets/sheet1.xml"},
      {"one name listed twice",
       {{"2025", "worksheets/sheet1.xml"}, {"2025", "worksheets/sheet1.xml"}},
       "The workbook's sheets \"2025\" and \"2025\" share the part xl/worksheets/sheet1.xml"},
      {"other spellings of the target",
       {{"Data", "worksheets/sheet2.xml"},
        {"Relative", "worksheets/sheet1.xml"},
        {"Absolute", "/xl/worksheets/sheet1.xml"},
        {"Parent", "..\\worksheets\\sheet1.xml"}},
       "The workbook's sheets \"Relative\" and \"Absolute\" share the part "
       "xl/worksheets/sheet1.xml"},
  };
  for (const Case& c : cases) {
    WorkbookFixture fx;
    fx.sheets = c.sheets;
    // One part of 20 MiB stays well below the 150 MB limit on the package, so the size check
    // cannot be what refuses it; eight parses of it would come to 160 MiB.
    fx.parts = {{"xl/worksheets/sheet1.xml", largeSheet(20 * kMiB)},
                {"xl/worksheets/sheet2.xml", kOneCellSheet}};
    SPAWorkbookSheets book = readSPAWorkbookSheets(fx.build());
    EXPECT_EQ(book.Messages, std::vector<std::string>{c.message}) << c.name;
    EXPECT_TRUE(book.Sheets.empty()) << c.name;
  }
}

// Records the first cell value of each sheet offered, and claims the header
// in the sheet whose first value is "HEADER".
struct HeaderSearch {
  std::vector<std::string> seen;
  // Returning true ends the search, so later sheets are not offered. A sheet without rows counts
  // as an empty first value, but a row without cells makes at() throw.
  bool operator()(const rawXLSXWorksheet& sheet, const std::vector<std::string>&) {
    std::string first = sheet.Rows.empty() ? "" : sheet.Rows[0].Cells.at(0).Value;
    seen.push_back(first);
    return first == "HEADER";
  }
};

std::string sheetHolding(std::string_view value) {
  return worksheetPart("<row><c><v>" + std::string(value) + "</v></c></row>");
}

TEST(ReadFacultyWorkbookSheets, ReadsSheetPartsInByteOrderUntilTheHeader) {
  // Names are compared byte by byte, not by number: '.' sorts before '0' and '1' before '2', which
  // gives sheet1.xml, sheet10.xml, sheet2.xml. The order of the zip entries plays no part. The
  // header in sheet2.xml ends the search before sheet3.xml, and the .rels file is not taken for a
  // sheet.
  std::string zip = buildZip({{"xl/worksheets/sheet2.xml", sheetHolding("HEADER")},
                              {"xl/worksheets/sheet10.xml", sheetHolding("ten")},
                              {"xl/worksheets/sheet1.xml", sheetHolding("one")},
                              {"xl/worksheets/sheet3.xml", sheetHolding("never read")},
                              {"xl/worksheets/_rels/sheet1.xml.rels", "<Relationships/>"}});
  HeaderSearch search;
  // std::ref lets the reader call this very object; if it were copied, search.seen would stay
  // empty here.
  FacultyWorkbookRead read = readFacultyWorkbookSheets(zip, std::ref(search));
  EXPECT_TRUE(read.HeaderFound);
  EXPECT_TRUE(read.Problems.empty());
  EXPECT_EQ(search.seen, (std::vector<std::string>{"one", "ten", "HEADER"}));
}

TEST(ReadFacultyWorkbookSheets, ReadsAWorkbookWhoseOnlySheetIsSheet2) {
  HeaderSearch search;
  auto read = readFacultyWorkbookSheets(
      buildZip({{"xl/worksheets/sheet2.xml", sheetHolding("HEADER")}}), std::ref(search));
  EXPECT_TRUE(read.HeaderFound);
}

TEST(ReadFacultyWorkbookSheets, CollectsSheetProblemsAndGoesOn) {
  // The first part has a corrupt stream, the second is cut-off XML, and the third is readable but
  // has no header. The reader reports both problems in order and still offers the third; it does
  // not add the message about a missing header row to them.
  std::string zip = buildZip({{"xl/worksheets/sheet1.xml", sheetHolding("x")},
                              {"xl/worksheets/sheet2.xml", "<worksheet>"},
                              {"xl/worksheets/sheet3.xml", sheetHolding("y")}});
  testing_zip::corruptStream(zip, "xl/worksheets/sheet1.xml");
  HeaderSearch search;
  auto read = readFacultyWorkbookSheets(zip, std::ref(search));
  EXPECT_FALSE(read.HeaderFound);
  EXPECT_EQ(read.Problems,
            (std::vector<std::string>{
                "Could not read xl/worksheets/sheet1.xml: Zlib error: data error",
                "Could not parse xl/worksheets/sheet2.xml: XML syntax error on line 1: Extra "
                "content at the end of the document"}));
  EXPECT_EQ(search.seen, std::vector<std::string>{"y"});
}

TEST(ReadFacultyWorkbookSheets, FailsWithOneMessage) {
  // These cases end with exactly one message. The missing-header text appears when the sheets
  // could be read but none was claimed; the other three concern the package as a whole.
  const std::pair<std::function<std::string()>, const char*> cases[] = {
      {[] {
         return buildZip({{"xl/worksheets/sheet1.xml", sheetHolding("no header")}});
       },
       "Could not find the Faculty Import header row. Download a fresh ORVANTA template and keep "
       "the column headers unchanged."},
      {[] {
         Parts parts;
         // 251 entries are one more than this reader allows, half of what the other reader takes.
         for (int i = 0; i < 251; ++i) parts.push_back({"p" + std::to_string(i), ""});
         return buildZip(parts);
       },
       "The workbook contains too many ZIP entries"},
      {[] {
         std::string zip = buildZip({{"a", "x"}, {"b", "y"}});
         // The declared sizes are added up: 25 MiB and 25 MiB plus one byte pass the 50 MB limit
         // by a single byte, though neither entry does so alone.
         testing_zip::setDeclaredSize(zip, "a", 25 * kMiB);
         testing_zip::setDeclaredSize(zip, "b", 25 * kMiB + 1);
         return zip;
       },
       "The workbook expands beyond the 50 MB safety limit"},
      {[] {
         // Unlike the other reader's message, this one carries no detail from the XML parser.
         return buildZip({{"xl/sharedStrings.xml", "<sst><si>"}});
       },
       "Could not parse Excel shared strings"},
  };
  for (const auto& [package, message] : cases) {
    HeaderSearch search;
    auto read = readFacultyWorkbookSheets(package(), std::ref(search));
    EXPECT_FALSE(read.HeaderFound);
    EXPECT_EQ(read.Problems, std::vector<std::string>{message});
  }
}

// Declared sizes can lie: what the parts actually inflate to counts, over
// every part read, whichever parts they are.
TEST(ReadFacultyWorkbookSheets, CountsTheExpansionOverEveryPartRead) {
  Parts parts;
  for (int i = 1; i <= 6; ++i) {
    // Five parts inflate to a little over 45 MiB and the sixth takes the total past 50 MiB.
    parts.push_back({"xl/worksheets/sheet" + std::to_string(i) + ".xml", largeSheet(9 * kMiB)});
  }
  std::string zip = buildZip(parts);
  for (int i = 1; i <= 6; ++i) {
    // With 100 bytes declared for each part the declared sum is 600, so the check on declared
    // sizes lets the package through and the count of bytes really inflated has to stop it.
    testing_zip::setDeclaredSize(zip, "xl/worksheets/sheet" + std::to_string(i) + ".xml", 100);
  }
  HeaderSearch search;
  auto read = readFacultyWorkbookSheets(zip, std::ref(search));
  EXPECT_FALSE(read.HeaderFound);
  // Passing the limit ends the read with this one message, although five sheets had already been
  // offered.
  EXPECT_EQ(read.Problems,
            std::vector<std::string>{"The workbook expands beyond the 50 MB safety limit"});
  EXPECT_EQ(search.seen.size(), 5u) << "five sheets of 9 MiB fit, the sixth passes the cap";
}

// A 0.78 MB upload whose 11 entries pointed at one 12.4 MB compressed sheet
// took the program from 22 MB to 800 MB: two entries on one stream of data
// are refused before any is read, whatever their names and declared sizes.
TEST(ZipArchive, RefusesEntriesThatShareTheirData) {
  Parts parts = {{"xl/worksheets/sheet1.xml", largeSheet(kMiB)},
                 {"xl/worksheets/sheet2.xml", ""},
                 {"xl/worksheets/sheet3.xml", ""}};
  std::string zip = buildZip(parts);
  // The two entries that now share data are not neighbours in the package; sheet2.xml lies between
  // them, so comparing entries in listed order would not be enough.
  testing_zip::shareEntryData(zip, "xl/worksheets/sheet3.xml", "xl/worksheets/sheet1.xml", 100);
  const std::string refusal =
      "The file is not a readable .xlsx workbook: the zip entries \"xl/worksheets/sheet1.xml\" "
      "and \"xl/worksheets/sheet3.xml\" share their data";
  HeaderSearch search;
  // Both readers must give the same refusal, and the empty search.seen shows that no sheet was
  // offered before it.
  EXPECT_EQ(readFacultyWorkbookSheets(zip, std::ref(search)).Problems,
            std::vector<std::string>{refusal});
  EXPECT_TRUE(search.seen.empty());
  EXPECT_EQ(readSPAWorkbookSheets(zip).Messages, std::vector<std::string>{refusal});
  // The limit of 1 MiB is smaller than the first part, yet open succeeds: the limit is charged
  // when entries are read, not when the archive is opened.
  EXPECT_TRUE(ZipArchive::open(buildZip(parts), kMiB)) << "the same entries apart are read";
}

TEST(ZipArchive, EntriesApartOnlyWhenNoSpansOverlap) {
  // A span runs from its first byte up to but not including its end. So 0-100 and 100-180 lie side
  // by side, while 0-100 and 99-150 share byte 99.
  struct Case {
    const char* name;
    std::vector<ZipEntrySpan> spans;
    const char* refusal;  // null: apart
  } cases[] = {
      {"side by side, in any order", {{"b", 100, 180}, {"a", 0, 100}, {"c", 180, 181}}, nullptr},
      {"same start",
       {{"a", 0, 100}, {"b", 50, 90}, {"c", 0, 40}},
       "the zip entries \"a\" and \"c\" share their data"},
      {"one inside another's data",
       {{"a", 0, 100}, {"b", 60, 90}},
       "the zip entries \"a\" and \"b\" share their data"},
      {"overlapping ends",
       {{"a", 0, 100}, {"b", 99, 150}},
       "the zip entries \"a\" and \"b\" share their data"},
  };
  for (const Case& c : cases) {
    // The spans come in any order, and the refusal names one pair. In the "same start" case that
    // pair is "a" and "c", which both begin at 0, although "b" lies inside "a" too.
    Status apart = checkEntriesApart(c.spans);
    if (!c.refusal) {
      EXPECT_TRUE(apart) << c.name;
    } else {
      ASSERT_FALSE(apart) << c.name;
      EXPECT_EQ(apart.error().text(), c.refusal) << c.name;
    }
  }
}

TEST(ZipArchive, EveryReadCountsAgainstTheArchivesInflateLimit) {
  std::string zip = buildZip({{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}});
  // The limit belongs to the archive object and shrinks with each read: 1000 minus the 600 bytes
  // of "a" leaves 400.
  auto archive = ZipArchive::open(zip, 1000);
  ASSERT_TRUE(archive);
  EXPECT_EQ(readZipEntryLimited({&*archive, 0}, 700).value(), std::string(600, 'a'));
  EXPECT_EQ(archive->inflateLeft(), 400u);
  // Reading the same entry again counts again.
  auto again = readZipEntryLimited({&*archive, 0}, 700);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "archive expands beyond its safety limit");
  EXPECT_EQ(archive->inflateLeft(), 0u);
  // Entry "b" has not been read before, but nothing is left for it.
  EXPECT_FALSE(readZipEntryLimited({&*archive, 1}, 700));
}

TEST(ReadFacultyWorkbookSheets, AllowsTwoHundredFiftyEntries) {
  Parts parts = {{"xl/worksheets/sheet1.xml", sheetHolding("HEADER")}};
  // One sheet and 249 fillers make exactly 250 entries, the largest count accepted.
  for (int i = 0; i < 249; ++i) parts.push_back({"p" + std::to_string(i), ""});
  HeaderSearch search;
  EXPECT_TRUE(readFacultyWorkbookSheets(buildZip(parts), std::ref(search)).HeaderFound);
}

}  // namespace
}  // namespace orvanta
