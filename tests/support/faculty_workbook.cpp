/*
 * Builds a faculty import workbook in memory by appending people to the import template's first
 * sheet.
 */
#include "support/faculty_workbook.hpp"

#include <gtest/gtest.h>

#include "roster/faculty_import_template.hpp"
#include "xlsx/xlsx_writer.hpp"

namespace orvanta::test_support {

xlsxRow importRow(const WorkbookPerson& p) {
  // The order must match the template's columns, since cells are placed by position.
  return {p.institution,  p.institutionURL, p.college, p.collegeURL, p.department,
          p.directoryURL, p.researchURL,    p.name,    p.title,      p.email,
          p.profileURL,   p.research,       p.enabled};
}

std::vector<xlsxSheetData> facultyImportSheets(const std::vector<WorkbookPerson>& people) {
  std::vector<xlsxSheetData> sheets = facultyImportTemplateSheets();
  for (const WorkbookPerson& p : people) sheets[0].Rows.push_back(importRow(p));
  return sheets;
}

std::string facultyImportWorkbook(const std::vector<WorkbookPerson>& people) {
  auto bytes = writeXLSXToString(facultyImportSheets(people));
  // EXPECT_TRUE records a failure but lets the test go on, so a failed write yields an empty
  // string.
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::string();
}

}  // namespace orvanta::test_support
