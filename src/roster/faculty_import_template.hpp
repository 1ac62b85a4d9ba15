#pragma once

// The faculty import workbook's columns: the downloadable template built from
// them, and the header texts an uploaded sheet may use for each.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/xlsx_sheet.hpp"

namespace orvanta {

// One column of the "Faculty Import" sheet.
struct FacultyImportColumn {
  std::string_view header;  // the template's header, also the column's label in messages
  double width;
  std::string_view key;  // the canonical key headers map to
  bool required;
  std::string_view instruction;  // the column's row on the "Instructions" sheet
};

// The 13 columns in sheet order.
std::span<const FacultyImportColumn> facultyImportColumns();

// The canonical key of a header cell (compared through norm, so case, blanks
// and punctuation do not matter), or "" when the text names no column.
std::string canonicalFacultyImportHeader(std::string_view header);

// The "Faculty Import" sheet (headers only) and the "Instructions" sheet.
std::vector<xlsxSheetData> facultyImportTemplateSheets();

}  // namespace orvanta
