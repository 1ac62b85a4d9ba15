/*
 * Turns the sheets of an import workbook into rows and messages. Each sheet is offered to
 * facultyRowsFromSheet, which looks for a header row, maps the known columns once, and reads every
 * later cell through that map. Each non-blank row is then filled, validated and compared with the
 * rows above it. A row with problems is still returned, so a caller has to look at Problems before
 * it uses Rows.
 */
#include "roster/faculty_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

#include "core/input_limits.hpp"
#include "core/text.hpp"
#include "roster/faculty_identity.hpp"
#include "roster/faculty_import_template.hpp"
#include "roster/roster_checks.hpp"
#include "xlsx/xlsx_reader.hpp"

namespace orvanta {
namespace {

constexpr std::size_t kHeaderSearchRows = 20;
// A cut list holds 101 entries: these 100 and the closing line with the total.
constexpr std::size_t kMaxProblems = 100;

using Cells = std::map<int, std::string>;                       // column -> trimmed text
using HeaderColumns = std::map<std::string, int, std::less<>>;  // canonical key -> column

// The row member each text column fills, with the label its messages use
// and the limits the roster routes apply to the same field.
struct TextField {
  // Must be a key that canonicalFacultyImportHeader returns: cellOf gives empty text for an
  // unknown key, so a misspelt one leaves the member blank without any error.
  std::string_view key;
  std::string facultyImportRow::*member;
  std::string_view label;
  TextKind kind;
};
// The order here is the order of the text messages. Include in Matching has no entry because it
// fills a bool; readRows passes its cell on separately. The size must match the entries: a larger
// one would add an element with a null member pointer, which rowFromCells would then use.
constexpr std::array<TextField, 12> kTextFields{{
    {"institution", &facultyImportRow::InstitutionName, "Institution Name", TextKind::Name},
    {"institutionurl", &facultyImportRow::InstitutionURL, "Institution Website URL",
     TextKind::Line},
    {"college", &facultyImportRow::CollegeName, "College Name", TextKind::Name},
    {"collegeurl", &facultyImportRow::CollegeURL, "College Website URL", TextKind::Line},
    {"department", &facultyImportRow::DepartmentName, "Department Name", TextKind::Name},
    {"departmenturl", &facultyImportRow::DepartmentDirectoryURL, "Department Directory URL",
     TextKind::Line},
    {"departmentresearchurl", &facultyImportRow::DepartmentResearchURL, "Department Research URL",
     TextKind::Line},
    {"faculty", &facultyImportRow::FacultyName, "Faculty Name", TextKind::Name},
    {"title", &facultyImportRow::FacultyTitle, "Faculty Title / Role", TextKind::Line},
    {"email", &facultyImportRow::FacultyEmail, "Faculty Email", TextKind::Line},
    {"profileurl", &facultyImportRow::FacultyProfileURL, "Faculty Profile URL", TextKind::Line},
    {"research", &facultyImportRow::ResearchExpertise, "Research Expertise", TextKind::Long},
}};

// A required text, with the label its message uses.
struct Required {
  std::string facultyImportRow::*member;
  std::string_view message;
};
constexpr std::array<Required, 5> kRequired{{
    {&facultyImportRow::InstitutionName, "Institution Name is required"},
    {&facultyImportRow::CollegeName, "College Name is required"},
    {&facultyImportRow::DepartmentName, "Department Name is required"},
    {&facultyImportRow::FacultyName, "Faculty Name is required"},
    {&facultyImportRow::ResearchExpertise, "Research Expertise is required"},
}};

struct Address {
  std::string facultyImportRow::*member;
  std::string_view label;
};
constexpr std::array<Address, 5> kAddresses{{
    {&facultyImportRow::InstitutionURL, "Institution Website URL"},
    {&facultyImportRow::CollegeURL, "College Website URL"},
    {&facultyImportRow::DepartmentDirectoryURL, "Department Directory URL"},
    {&facultyImportRow::DepartmentResearchURL, "Department Research URL"},
    {&facultyImportRow::FacultyProfileURL, "Faculty Profile URL"},
}};

// The columns a header row names; a key met twice keeps its leftmost column.
HeaderColumns headerColumns(const Cells& cells) {
  HeaderColumns columns;
  for (const auto& [column, text] : cells) {
    std::string key = canonicalFacultyImportHeader(text);
    // Cells is ordered by column and emplace leaves an existing entry alone, so the leftmost
    // column wins. Headings without a canonical key are ignored.
    if (!key.empty()) columns.emplace(std::move(key), column);
  }
  return columns;
}

// These four are enough to recognise a header. Other required columns are checked afterwards, so
// that a header lacking one gets a message naming it instead of the sheet being passed over.
bool namesHierarchyAndPerson(const HeaderColumns& columns) {
  return columns.contains("institution") && columns.contains("college") &&
         columns.contains("department") && columns.contains("faculty");
}

struct HeaderRow {
  std::size_t position;  // index among the sheet's row records
  HeaderColumns columns;
};

std::optional<HeaderRow> findHeaderRow(const rawXLSXWorksheet& sheet,
                                       const std::vector<std::string>& shared) {
  // Title lines above the header are allowed, but it must be among records 0 to 19; a sheet of 5
  // records is searched to its end.
  const std::size_t limit = std::min(kHeaderSearchRows, sheet.Rows.size());
  for (std::size_t i = 0; i < limit; ++i) {
    HeaderColumns columns = headerColumns(xlsxRowValues(sheet.Rows[i], shared));
    if (namesHierarchyAndPerson(columns)) return HeaderRow{i, std::move(columns)};
  }
  return std::nullopt;
}

// "Required column(s) missing: ..." with the sorted labels, or none.
std::optional<std::string> missingColumnsProblem(const HeaderColumns& columns) {
  std::vector<std::string> missing;
  for (const auto& column : facultyImportColumns()) {
    if (column.required && !columns.contains(column.key)) missing.emplace_back(column.header);
  }
  if (missing.empty()) return std::nullopt;
  std::ranges::sort(missing);
  return "Required column(s) missing: " + fmt::format("{}", fmt::join(missing, ", "));
}

// A column the header lacks and a cell the row lacks both give empty text, so later checks need
// not tell them apart.
std::string cellOf(const Cells& cells, const HeaderColumns& columns, std::string_view key) {
  auto column = columns.find(key);
  if (column == columns.end()) return {};
  auto cell = cells.find(column->second);
  return cell == cells.end() ? std::string() : cell->second;
}

// Looks at every cell, not just those under known headings: text in an unnamed column alone makes
// the row count, and it then fails the required texts. A row without cells is blank.
bool rowAllBlank(const Cells& cells) {
  return std::ranges::all_of(cells, [](const auto& cell) { return cell.second.empty(); });
}

facultyImportRow rowFromCells(const Cells& cells, const HeaderColumns& columns) {
  facultyImportRow row;
  for (const TextField& field : kTextFields) row.*field.member = cellOf(cells, columns, field.key);
  row.FacultyEmail = toLowerUnicode(row.FacultyEmail);
  return row;
}

// The e-mail takes no part. Credentials and case do not separate people: "Jane Smith, Ph.D." and
// "jane smith" in one department both end in "|jane smith".
std::string duplicateKey(const facultyImportRow& row) {
  return norm(row.InstitutionName) + "|" + norm(row.CollegeName) + "|" + norm(row.DepartmentName) +
         "|" + normPersonName(row.FacultyName);
}

void capProblems(std::vector<std::string>& problems) {
  if (problems.size() <= kMaxProblems) return;
  // Counted before the cut: 250 messages become the first 100 and a line saying 250 total, while
  // exactly 100 stay as they are.
  const std::size_t total = problems.size();
  problems.resize(kMaxProblems);
  problems.push_back(fmt::format("Additional validation errors omitted ({} total)", total));
}

// Reads the rows below the header, validating each and telling repeated
// people apart from the first row that named them.
void readRows(const rawXLSXWorksheet& sheet, const std::vector<std::string>& shared,
              const HeaderRow& header, FacultySheetRows& out) {
  // Keeps the first row for each key, so a third copy is also reported against the first row and
  // not the second.
  std::unordered_map<std::string, std::int64_t> firstRowOfKey;
  for (std::size_t i = header.position + 1; i < sheet.Rows.size(); ++i) {
    const rawXLSXRow& record = sheet.Rows[i];
    Cells cells = xlsxRowValues(record, shared);
    if (rowAllBlank(cells)) continue;
    facultyImportRow row = rowFromCells(cells, header.columns);
    // Messages use the row's own number where the record has one, so skipped blank rows do not
    // shift it. Otherwise the position counts from 1: the record at index 4 is row 5.
    row.ExcelRow = record.R >= 1 ? record.R : static_cast<std::int64_t>(i + 1);
    // Runs before the row is stored because it also sets the row's Enabled.
    for (const std::string& message :
         validateFacultyImportRow(row, cellOf(cells, header.columns, "enabled"))) {
      out.Problems.push_back(fmt::format("Row {}: {}", row.ExcelRow, message));
    }
    std::string key = duplicateKey(row);
    // All four names came out empty. Such rows would otherwise be reported as duplicates of one
    // another.
    if (key != "|||") {
      auto [first, isNew] = firstRowOfKey.emplace(std::move(key), row.ExcelRow);
      if (!isNew) {
        out.Problems.push_back(
            fmt::format("Row {} duplicates faculty/hierarchy row {}", row.ExcelRow, first->second));
      }
    }
    out.Rows.push_back(std::move(row));
  }
}

}  // namespace

std::optional<bool> parseImportBool(std::string_view text) {
  const std::string word = toLowerUnicode(trimSpaceView(text));
  // The text is trimmed and lower-cased first, so " YES " matches "yes". Empty text matches
  // nothing, which is why validateFacultyImportRow tests for it before calling.
  for (std::string_view yes : {"yes", "y", "true", "1", "enabled", "include"}) {
    if (word == yes) return true;
  }
  for (std::string_view no : {"no", "n", "false", "0", "disabled", "exclude"}) {
    if (word == no) return false;
  }
  return std::nullopt;
}

std::vector<std::string> validateFacultyImportRow(facultyImportRow& row,
                                                  std::string_view enabledText) {
  std::vector<std::string> messages;
  // The passes are independent and none stops the next, so one row can collect several messages
  // and the user sees them together.
  for (const Required& required : kRequired) {
    if (trimSpaceView(row.*required.member).empty()) messages.emplace_back(required.message);
  }
  for (const TextField& field : kTextFields) {
    if (auto problem = textProblem(field.kind, field.label, row.*field.member)) {
      messages.push_back(std::move(*problem));
    }
  }
  for (const Address& address : kAddresses) {
    if (auto why = validateOptionalHTTPURL(row.*address.member)) {
      messages.push_back(std::string(address.label) + " " + *why);
    }
  }
  if (auto why = validateOptionalEmail(row.FacultyEmail)) {
    messages.push_back("Faculty Email " + *why);
  }
  if (!enabledText.empty()) {
    if (auto enabled = parseImportBool(enabledText)) {
      row.Enabled = *enabled;
    } else {
      // Enabled keeps the value it had, which is true for a fresh row; the message is what marks
      // the cell as unread.
      messages.emplace_back("Include in Matching must be Yes/No, True/False, or 1/0");
    }
  }
  return messages;
}

FacultySheetRows facultyRowsFromSheet(const rawXLSXWorksheet& sheet,
                                      const std::vector<std::string>& sharedStrings) {
  FacultySheetRows out;
  std::optional<HeaderRow> header = findHeaderRow(sheet, sharedStrings);
  if (!header) return out;
  // Set before the column check, so that a sheet with an incomplete header is still the one chosen
  // and its message reaches the user.
  out.HeaderFound = true;
  if (auto missing = missingColumnsProblem(header->columns)) {
    out.Problems.push_back(std::move(*missing));
    // No rows are read here: each would only repeat the lack of the same column.
    return out;
  }
  readRows(sheet, sharedStrings, *header, out);
  capProblems(out.Problems);
  return out;
}

FacultyImportParse parseFacultyImportWorkbook(std::string_view bytes) {
  FacultyImportParse parse;
  FacultyWorkbookRead read = readFacultyWorkbookSheets(
      bytes, [&](const rawXLSXWorksheet& sheet, const std::vector<std::string>& shared) {
        FacultySheetRows found = facultyRowsFromSheet(sheet, shared);
        // A sheet without a header leaves parse untouched and is declined; returning true claims
        // the sheet.
        if (!found.HeaderFound) return false;
        parse.Rows = std::move(found.Rows);
        parse.Problems = std::move(found.Problems);
        return true;
      });
  // Without a header the reader's problems explain the failure. With one, the messages of the
  // chosen sheet are already in place and must not be overwritten.
  if (!read.HeaderFound) parse.Problems = std::move(read.Problems);
  return parse;
}

}  // namespace orvanta
