// Reading the faculty import workbook: the template, header aliases, rows and
// every problem a workbook can have.

#include "roster/faculty_import.hpp"

#include <gtest/gtest.h>

#include "roster/faculty_import_template.hpp"
#include "support/faculty_workbook.hpp"
#include "xlsx/xlsx_cells.hpp"
#include "xlsx/xlsx_writer.hpp"

namespace orvanta {
namespace {

using test_support::facultyImportWorkbook;
using test_support::importRow;
using test_support::WorkbookPerson;
using Texts = std::vector<std::string>;

// The order matters as much as the wording: the widths, the instruction rows and personTexts are
// all matched to this list by position.
const Texts kTemplateHeaders = {"Institution Name",
                                "Institution Website URL",
                                "College Name",
                                "College Website URL",
                                "Department Name",
                                "Department Directory URL",
                                "Department Research URL",
                                "Faculty Name",
                                "Faculty Title / Role",
                                "Faculty Email",
                                "Faculty Profile URL",
                                "Research Expertise",
                                "Include in Matching (Yes/No)"};

// A row record of inline strings from column A on; r = 0 leaves out the row
// number and the cell references.
rawXLSXRow rawRow(std::int64_t r, const Texts& texts) {
  rawXLSXRow row;
  row.R = r;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    rawXLSXCell cell;
    // Column numbers start at 1 while i starts at 0, so the first cell of row 5 is "A5" and the
    // third is "C5".
    if (r > 0) cell.Ref = columnLetters(static_cast<int>(i) + 1) + std::to_string(r);
    cell.Type = "inlineStr";
    cell.Inline.Text = texts[i];
    row.Cells.push_back(cell);
  }
  return row;
}

// Lists the fields in the order of kTemplateHeaders. A swap here would put values under the wrong
// header without any compile error, since all of them are strings.
Texts personTexts(const WorkbookPerson& p) {
  return {p.institution,  p.institutionURL, p.college, p.collegeURL, p.department,
          p.directoryURL, p.researchURL,    p.name,    p.title,      p.email,
          p.profileURL,   p.research,       p.enabled};
}

// A sheet with the template's header on row 1 and the people below it.
rawXLSXWorksheet sheetOf(const std::vector<WorkbookPerson>& people) {
  rawXLSXWorksheet sheet;
  sheet.Rows.push_back(rawRow(1, kTemplateHeaders));
  for (const auto& p : people) {
    // The header is already in the list when the size is read, so the first person gets row 2 and
    // person number n gets row n + 1.
    sheet.Rows.push_back(rawRow(static_cast<std::int64_t>(sheet.Rows.size()) + 1, personTexts(p)));
  }
  return sheet;
}

// A person who is valid with nothing but a name added: the defaults supply the other required
// cells. Tests then spoil single fields.
WorkbookPerson person(std::string name) {
  WorkbookPerson p;
  p.name = std::move(name);
  return p;
}

TEST(FacultyImportTemplate, SheetsCarryTheColumnsAndOneInstructionPerColumn) {
  auto sheets = facultyImportTemplateSheets();
  ASSERT_EQ(sheets.size(), 2u);
  const xlsxSheetData& import = sheets[0];
  EXPECT_EQ(import.Name, "Faculty Import");
  EXPECT_EQ(import.Title, "ORVANTA Faculty & Researcher Import Template");
  EXPECT_TRUE(import.Rows.empty());
  Texts headers;
  std::vector<double> widths;
  for (const auto& c : import.Columns) {
    headers.push_back(c.Header);
    widths.push_back(c.Width);
    EXPECT_EQ(c.Format, xlsxText);
  }
  // Compared as whole lists, so a column that is added, dropped or moved fails as surely as one
  // that is reworded.
  EXPECT_EQ(headers, kTemplateHeaders);
  EXPECT_EQ(widths, (std::vector<double>{32, 48, 34, 48, 36, 52, 52, 28, 28, 30, 52, 70, 24}));

  const xlsxSheetData& help = sheets[1];
  EXPECT_EQ(help.Name, "Instructions");
  ASSERT_EQ(help.Columns.size(), 3u);
  EXPECT_EQ(help.Columns[2].Header, "Validation / behavior");
  EXPECT_EQ(help.Columns[2].Width, 90);
  ASSERT_EQ(help.Rows.size(), 13u);
  Texts required;
  for (std::size_t i = 0; i < help.Rows.size(); ++i) {
    EXPECT_EQ(std::get<std::string>(help.Rows[i][0].v), kTemplateHeaders[i]);
    required.push_back(std::get<std::string>(help.Rows[i][1].v));
  }
  // The five "Yes" entries are the institution, college, department, faculty name and research
  // columns, the same five that the row check reports when they are blank.
  EXPECT_EQ(required, (Texts{"Yes", "No", "Yes", "No", "Yes", "No", "No", "Yes", "No", "No", "No",
                             "Yes", "No"}));
  EXPECT_EQ(std::get<std::string>(help.Rows[12][2].v),
            "Blank defaults to Yes. Accepted: yes/no, true/false, 1/0.");
}

TEST(FacultyImportTemplate, HeadersMapThroughNormToTheirKeys) {
  // Pairs of a header as typed and the key expected for it. Case, hyphens, punctuation and outer
  // spaces must not matter, and several wordings share a key. An unknown header such as "Full
  // Name" gives an empty key, not a guess at the nearest one.
  const std::pair<const char*, const char*> cases[] = {
      {"Institution Name", "institution"},
      {"UNIVERSITY", "institution"},
      {" University Website-URL ", "institutionurl"},
      {"Division Name", "department"},
      {"Faculty Directory URL", "departmenturl"},
      {"Research URL", "departmentresearchurl"},
      {"Researcher Name", "faculty"},
      {"name", "faculty"},
      {"Faculty Title / Role", "title"},
      {"Role", "title"},
      {"E-mail", "email"},
      {"Faculty URL", "profileurl"},
      {"Research Areas", "research"},
      {"Include in Matching (Yes/No)", "enabled"},
      {"Enabled?", "enabled"},
      {"Full Name", ""},
      {"", ""},
  };
  for (const auto& [header, key] : cases) {
    EXPECT_EQ(canonicalFacultyImportHeader(header), key) << header;
  }
  // A template header without a key would mean that a freshly downloaded template could not be
  // read back in full.
  for (const auto& header : kTemplateHeaders) {
    EXPECT_NE(canonicalFacultyImportHeader(header), "") << header;
  }
}

TEST(FacultyImport, YesNoWords) {
  for (const char* yes : {"yes", " YES ", "y", "True", "1", "enabled", "Include"}) {
    EXPECT_EQ(parseImportBool(yes), true) << yes;
  }
  for (const char* no : {"no", "N", "FALSE", "0", "Disabled", "exclude"}) {
    EXPECT_EQ(parseImportBool(no), false) << no;
  }
  // Unknown words and the blank cell both give no value here. That a blank means Yes is decided by
  // the row check, as its "valid" case shows.
  for (const char* other : {"maybe", "", "2", "yes please", "oui"}) {
    EXPECT_EQ(parseImportBool(other), std::nullopt) << other;
  }
}

TEST(FacultyImport, RowMessagesComeInTheirOrder) {
  struct Case {
    const char* name;
    WorkbookPerson row;
    // Kept apart from the row because the check needs the text as typed, while the row itself
    // holds only a yes or no value.
    std::string enabled;
    Texts messages;
  };
  WorkbookPerson blank;
  // The title is blanked too but is optional, so no message for it is expected.
  blank.institution = blank.college = blank.department = blank.research = blank.title = "";
  WorkbookPerson badAddresses = person("Ada");
  badAddresses.institutionURL = "quarry.edu";
  // This address is absolute but has the wrong scheme, so it gets a message of its own. The ones
  // without a scheme or a host get the "absolute" message.
  badAddresses.collegeURL = "ftp://arts.quarry.edu";
  badAddresses.directoryURL = "mailto:office@quarry.edu";
  // The one good address among the bad ones; no message for the research URL may appear between
  // the others.
  badAddresses.researchURL = "https://quarry.edu/research";
  badAddresses.profileURL = "//quarry.edu/ada";
  // A display name around an address is refused, although the part in angle brackets would be
  // valid alone.
  badAddresses.email = "ada lovelace <ada@quarry.edu>";
  const Case cases[] = {
      {"valid", person("Ada"), "", {}},
      {"all blank",
       blank,
       "maybe",
       {"Institution Name is required", "College Name is required", "Department Name is required",
        "Faculty Name is required", "Research Expertise is required",
        "Include in Matching must be Yes/No, True/False, or 1/0"}},
      {"addresses then e-mail",
       badAddresses,
       "",
       {"Institution Website URL must be an absolute http(s) URL",
        "College Website URL must use http or https",
        "Department Directory URL must be an absolute http(s) URL",
        "Faculty Profile URL must be an absolute http(s) URL",
        "Faculty Email must be a valid email address"}},
  };
  for (const auto& c : cases) {
    facultyImportRow row{.InstitutionName = c.row.institution,
                         .InstitutionURL = c.row.institutionURL,
                         .CollegeName = c.row.college,
                         .CollegeURL = c.row.collegeURL,
                         .DepartmentName = c.row.department,
                         .DepartmentDirectoryURL = c.row.directoryURL,
                         .DepartmentResearchURL = c.row.researchURL,
                         .FacultyName = c.row.name,
                         .FacultyTitle = c.row.title,
                         .FacultyEmail = c.row.email,
                         .FacultyProfileURL = c.row.profileURL,
                         .ResearchExpertise = c.row.research};
    // Compares the whole list, so a missing message, an extra one or a changed order each fail.
    EXPECT_EQ(validateFacultyImportRow(row, c.enabled), c.messages) << c.name;
    // Holds for "maybe" as well: an unreadable word is reported but not taken as No.
    EXPECT_TRUE(row.Enabled) << c.name;
  }
}

TEST(FacultyImport, AliasHeaderBelowTitleRowsGivesTrimmedRowsWithTheirNumbers) {
  rawXLSXWorksheet sheet;
  // Two title records stand above the header, which shows that the header is searched for and not
  // assumed to be on the first row.
  sheet.Rows.push_back(rawRow(1, {"Roster of the Arts college"}));
  sheet.Rows.push_back(rawRow(3, {"Exported by hand"}));
  // Columns in another order, one unknown, and a repeated research column.
  sheet.Rows.push_back(
      rawRow(5, {"Researcher Name", "University", "College", "Notes", "Division Name", "E-Mail",
                 "Research Areas", "Enabled", "Expertise"}));
  // Nine cells for nine headers. The "n/a" falls under the unknown Notes column and must be
  // dropped, and the last cell falls under the second research column.
  sheet.Rows.push_back(rawRow(6, {"  Ada Stone ", "Quarry Ridge", "Arts", "n/a", "History",
                                  " Ada.Stone@Quarry.EDU ", "Coastal maps", "Exclude", "ignored"}));
  sheet.Rows.push_back(rawRow(7, {" ", "", "  "}));  // blank: skipped
  // Without row numbers: the row's position among the records stands in.
  sheet.Rows.push_back(rawRow(0, {"Ben Fern", "Quarry Ridge", "Arts", "", "Botany", "", "Ferns"}));
  sheet.Rows.push_back(
      rawRow(9, {"Cleo Moss", "Quarry Ridge", "Arts", "", "Botany", "", "Moss", ""}));

  // The second argument is the shared string list; it can be empty because these cells carry their
  // text inline.
  FacultySheetRows read = facultyRowsFromSheet(sheet, {});
  EXPECT_TRUE(read.HeaderFound);
  EXPECT_TRUE(read.Problems.empty()) << read.Problems.front();
  ASSERT_EQ(read.Rows.size(), 3u);
  const facultyImportRow& ada = read.Rows[0];
  EXPECT_EQ(ada.ExcelRow, 6);
  EXPECT_EQ(ada.FacultyName, "Ada Stone");
  EXPECT_EQ(ada.InstitutionName, "Quarry Ridge");
  EXPECT_EQ(ada.DepartmentName, "History");
  EXPECT_EQ(ada.FacultyEmail, "ada.stone@quarry.edu");
  EXPECT_EQ(ada.ResearchExpertise, "Coastal maps") << "the leftmost research column wins";
  // This header has no title column, which leaves the field empty and is not a problem.
  EXPECT_EQ(ada.FacultyTitle, "");
  EXPECT_FALSE(ada.Enabled);
  // The stated row numbers and the counted position are independent, so Ben gets the same number 6
  // that Ada's record states.
  EXPECT_EQ(read.Rows[1].ExcelRow, 6) << "the sixth row record";
  EXPECT_EQ(read.Rows[1].FacultyName, "Ben Fern");
  EXPECT_EQ(read.Rows[2].ExcelRow, 9);
  EXPECT_TRUE(read.Rows[2].Enabled);
}

TEST(FacultyImport, HeaderSearchCoversTheFirstTwentyRowRecords) {
  Texts header = kTemplateHeaders;
  // With 19 records above it the header is the 20th and is still found; with 20 it is the 21st and
  // is missed.
  for (std::size_t records : {19u, 20u}) {
    rawXLSXWorksheet sheet;
    // Rows numbered far apart: only records present in the sheet count.
    for (std::size_t i = 0; i < records; ++i) {
      // The nineteenth record is numbered 18 * 3 + 1 = 55, so a search limited by row number
      // instead of by record would miss the header in both rounds.
      sheet.Rows.push_back(rawRow(static_cast<std::int64_t>(i) * 3 + 1, {"cover"}));
    }
    sheet.Rows.push_back(rawRow(100, header));
    sheet.Rows.push_back(rawRow(101, personTexts(person("Ada"))));
    FacultySheetRows read = facultyRowsFromSheet(sheet, {});
    EXPECT_EQ(read.HeaderFound, records == 19) << records << " records above the header";
    EXPECT_EQ(read.Rows.size(), records == 19 ? 1u : 0u);
    // A missing header is not a problem at this level, because another sheet of the workbook may
    // have it. The workbook parser reports it once no sheet does.
    EXPECT_TRUE(read.Problems.empty());
  }
}

TEST(FacultyImport, HeaderWithoutResearchGivesTheOneProblem) {
  rawXLSXWorksheet sheet;
  sheet.Rows.push_back(rawRow(1, {"Institution", "College", "Department", "Name", "Email"}));
  // The bad e-mail must not show up: with a required column missing, the rows are not read at all.
  sheet.Rows.push_back(rawRow(2, {"Quarry Ridge", "Arts", "History", "Ada", "bad"}));
  FacultySheetRows read = facultyRowsFromSheet(sheet, {});
  EXPECT_TRUE(read.HeaderFound);
  EXPECT_TRUE(read.Rows.empty());
  EXPECT_EQ(read.Problems, Texts{"Required column(s) missing: Research Expertise"});
}

TEST(FacultyImport, RepeatedPeopleAreReportedAgainstTheFirstRow) {
  WorkbookPerson first = person("Ada O'Neil, Ph.D.");
  first.email = "ada@quarry.edu";
  WorkbookPerson again = person("ada  oneil");  // another spelling, another e-mail
  again.college = "ARTS";
  again.email = "stone@quarry.edu";
  // This is the name both repeats carry. It must give the same identity as "Ada O'Neil, Ph.D.", so
  // case, the apostrophe and the degree cannot count, and the differing e-mail does not separate
  // them.
  again.name = "ADA O NEIL";
  WorkbookPerson other = person("Ben Fern");
  // Rows naming nothing are reported as incomplete, never as repeats.
  WorkbookPerson nameless;
  nameless.institution = nameless.college = nameless.department = "";
  // The people land on rows 2 to 7 in this order, with the repeats on rows 4 and 7 and the
  // nameless ones on 5 and 6.
  rawXLSXWorksheet sheet = sheetOf({first, other, again, nameless, nameless, again});
  FacultySheetRows read = facultyRowsFromSheet(sheet, {});
  // Rows with problems are still returned, so a caller has to look at the problems before using
  // the rows.
  EXPECT_EQ(read.Rows.size(), 6u);
  Texts expected = {"Row 4 duplicates faculty/hierarchy row 2"};
  for (int row : {5, 6}) {
    for (const char* m : {"Institution Name is required", "College Name is required",
                          "Department Name is required", "Faculty Name is required"}) {
      expected.push_back("Row " + std::to_string(row) + ": " + m);
    }
  }
  // The second repeat also points to row 2, not to the nearer row 4.
  expected.push_back("Row 7 duplicates faculty/hierarchy row 2");
  EXPECT_EQ(read.Problems, expected);
}

TEST(FacultyImport, ProblemsBeyondAHundredAreCounted) {
  std::vector<WorkbookPerson> people;
  for (int i = 0; i < 150; ++i) {
    WorkbookPerson p = person("Person " + std::to_string(i));
    p.enabled = "maybe";
    people.push_back(p);
  }
  FacultySheetRows read = facultyRowsFromSheet(sheetOf(people), {});
  EXPECT_EQ(read.Rows.size(), 150u);
  // The first hundred problems and one closing line that gives the full count.
  ASSERT_EQ(read.Problems.size(), 101u);
  EXPECT_EQ(read.Problems[0], "Row 2: Include in Matching must be Yes/No, True/False, or 1/0");
  // Person i stands on row i + 2, so the hundredth problem, with i = 99, belongs to row 101.
  EXPECT_EQ(read.Problems[99], "Row 101: Include in Matching must be Yes/No, True/False, or 1/0");
  EXPECT_EQ(read.Problems[100], "Additional validation errors omitted (150 total)");
}

TEST(FacultyImport, SharedStringCellsAreRead) {
  rawXLSXWorksheet sheet;
  rawXLSXRow header = rawRow(1, {});
  for (int i = 0; i < 5; ++i) {
    rawXLSXCell cell;
    cell.Ref = columnLetters(i + 1) + "1";
    cell.Type = "s";
    // A cell of type "s" holds no text, only a position counted from 0 in the shared string list:
    // "0" is "Institution" and "4" is "Research".
    cell.Value = std::to_string(i);
    header.Cells.push_back(cell);
  }
  sheet.Rows.push_back(header);
  // This row uses inline text, so both kinds of cell must work within one sheet.
  sheet.Rows.push_back(rawRow(2, {"Quarry Ridge", "Arts", "History", "Ada", "Maps"}));
  FacultySheetRows read = facultyRowsFromSheet(
      sheet, {"Institution", "College", "Department", "Faculty Name", "Research"});
  ASSERT_EQ(read.Rows.size(), 1u);
  EXPECT_EQ(read.Rows[0].ResearchExpertise, "Maps");
}

// Whole workbooks, written by the program's own writer.
TEST(FacultyImportWorkbook, TheTemplateHasTheHeaderAndNoRows) {
  // An empty template is not an error: the header is found and there is nothing below it.
  FacultyImportParse parse = parseFacultyImportWorkbook(facultyImportWorkbook({}));
  EXPECT_TRUE(parse.Rows.empty());
  EXPECT_TRUE(parse.Problems.empty());
}

TEST(FacultyImportWorkbook, ReadsTheFirstSheetByPartNameThatHasTheHeader) {
  // A cover sheet first; then sheets 2 to 10, of which sheet10.xml sorts
  // before sheet2.xml and so decides.
  std::vector<xlsxSheetData> sheets;
  // "Faculty Name" and "Institution" stand below each other here, in separate rows, so they must
  // not be taken for a header.
  sheets.push_back(xlsxSheetData{
      .Name = "Cover", .Columns = {{"About"}}, .Rows = {{"Faculty Name"}, {"Institution"}}});
  // The cover takes the first part, which makes the loop number the same as the sheet's part
  // number.
  for (int i = 2; i <= 10; ++i) {
    xlsxSheetData sheet{.Name = "S" + std::to_string(i), .Columns = {{"Notes"}}};
    if (i == 2 || i == 10) {
      sheet.Columns.clear();
      for (const auto& h : kTemplateHeaders) sheet.Columns.push_back({h});
      sheet.Rows.push_back(importRow(person("From sheet " + std::to_string(i))));
    }
    sheets.push_back(sheet);
  }
  auto bytes = writeXLSXToString(sheets);
  ASSERT_TRUE(bytes.has_value());
  FacultyImportParse parse = parseFacultyImportWorkbook(*bytes);
  EXPECT_TRUE(parse.Problems.empty());
  ASSERT_EQ(parse.Rows.size(), 1u);
  EXPECT_EQ(parse.Rows[0].FacultyName, "From sheet 10");
  // The only person is on row 4, so the lines the writer puts above the data count in the row
  // number.
  EXPECT_EQ(parse.Rows[0].ExcelRow, 4);
}

TEST(FacultyImportWorkbook, UnreadableOrHeaderlessWorkbooksGiveOneProblem) {
  FacultyImportParse parse = parseFacultyImportWorkbook("not a zip at all");
  ASSERT_EQ(parse.Problems.size(), 1u);
  EXPECT_TRUE(parse.Problems[0].starts_with("The file is not a readable .xlsx workbook: "))
      << parse.Problems[0];

  // "Name" is a known header for the person, but alone it does not make a header row. Five columns
  // with only research missing do, and give a different message.
  auto cover = writeXLSXToString({xlsxSheetData{.Name = "Cover", .Columns = {{"Name"}}}});
  ASSERT_TRUE(cover.has_value());
  parse = parseFacultyImportWorkbook(*cover);
  EXPECT_EQ(parse.Problems,
            Texts{"Could not find the Faculty Import header row. Download a fresh ORVANTA "
                  "template and keep the column headers unchanged."});
}

}  // namespace
}  // namespace orvanta
