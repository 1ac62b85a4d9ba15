#pragma once

// Reading the faculty import workbook: the header row of the first sheet that
// has one, each non-blank row below it as an import row, and every problem
// found, so that a workbook is refused whole before anything changes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/xlsx_raw.hpp"

namespace orvanta {

// One row of the workbook, its texts trimmed and its e-mail lower-cased.
struct facultyImportRow {
  std::int64_t ExcelRow = 0;
  std::string InstitutionName{};
  std::string InstitutionURL{};
  std::string CollegeName{};
  std::string CollegeURL{};
  std::string DepartmentName{};
  std::string DepartmentDirectoryURL{};
  std::string DepartmentResearchURL{};
  std::string FacultyName{};
  std::string FacultyTitle{};
  std::string FacultyEmail{};
  std::string FacultyProfileURL{};
  std::string ResearchExpertise{};
  bool Enabled = true;
};

struct FacultySheetRows {
  std::vector<facultyImportRow> Rows;
  bool HeaderFound = false;
  std::vector<std::string> Problems;
};

// The rows of one worksheet. The header row is the first of the first 20 row
// records that names the institution, college, department and person
// columns; without one the sheet yields nothing. Rows with problems are kept
// beside their "Row N: ..." messages; more than 100 messages are cut to 100
// and a count of the rest.
FacultySheetRows facultyRowsFromSheet(const rawXLSXWorksheet& sheet,
                                      const std::vector<std::string>& sharedStrings);

// The row's messages in a fixed order (required texts, texts over the
// roster routes' limits or names with control characters, addresses, e-mail,
// Include in Matching). Sets the row's Enabled from enabledText, the trimmed
// Include in Matching cell; an empty one leaves it on.
std::vector<std::string> validateFacultyImportRow(facultyImportRow& row,
                                                  std::string_view enabledText);

// The yes/no word, trimmed and in any case; none for an unrecognised text.
std::optional<bool> parseImportBool(std::string_view text);

struct FacultyImportParse {
  std::vector<facultyImportRow> Rows;
  std::vector<std::string> Problems;
};

// The rows of the first worksheet (in part-name order) with the header row,
// or the problems that kept the workbook from being read.
FacultyImportParse parseFacultyImportWorkbook(std::string_view bytes);

}  // namespace orvanta
