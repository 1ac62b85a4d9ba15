#pragma once

// Faculty import workbooks for tests: the template with rows filled in.

#include <string>
#include <vector>

#include "xlsx/xlsx_sheet.hpp"

namespace orvanta::test_support {

// One row of the import sheet, in the template's column order.
struct WorkbookPerson {
  std::string institution = "Quarry Ridge";
  std::string institutionURL;
  std::string college = "Arts";
  std::string collegeURL;
  std::string department = "History";
  std::string directoryURL;
  std::string researchURL;
  std::string name;
  std::string title = "Professor";
  std::string email;
  std::string profileURL;
  std::string research = "Coastal maps";
  std::string enabled;
};

xlsxRow importRow(const WorkbookPerson& person);

// The template's two sheets, the people as data rows of the first.
std::vector<xlsxSheetData> facultyImportSheets(const std::vector<WorkbookPerson>& people);

// Those sheets written as a workbook.
std::string facultyImportWorkbook(const std::vector<WorkbookPerson>& people);

}  // namespace orvanta::test_support
