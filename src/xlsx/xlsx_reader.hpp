#pragma once

// Reads uploaded workbooks under size limits: rows by column, shared strings,
// and sheets by their workbook names or by part name.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/xlsx_raw.hpp"
#include "xlsx/zip_reader.hpp"

namespace orvanta {

// Excel's last column (XFD); column numbers read from references stop there.
inline constexpr int kExcelMaxColumn = 16384;

// The 1-based column of a cell reference's leading letters (A-Z, a-z), or 0
// when it starts with none.
int xlsxRefColumn(std::string_view ref);

// A row's cell texts by column, trimmed. A cell without reference letters
// takes the column after the previous cell's; shared-string cells give their
// string when the index is valid; a later cell of the same column wins.
std::map<int, std::string> xlsxRowValues(const rawXLSXRow& row,
                                         const std::vector<std::string>& sharedStrings);

// The same row with each cell's kind, for readers that must tell a number
// from text that looks like one.
std::map<int, XLSXCell> xlsxRowCells(const rawXLSXRow& row,
                                     const std::vector<std::string>& sharedStrings);

// The sheets of an accounting workbook, found through the workbook's sheet
// list and relationships. On failure Messages holds the one message and the
// rest is empty.
struct SPAWorkbookSheets {
  std::map<std::string, rawXLSXWorksheet> Sheets;
  std::vector<std::string> SharedStrings;
  std::vector<std::string> Messages;
};
SPAWorkbookSheets readSPAWorkbookSheets(std::string_view bytes);

// Offered each readable worksheet part in name order; returns true when the
// sheet held the import's header row, which ends the reading.
using FacultySheetVisitor =
    std::function<bool(const rawXLSXWorksheet& sheet, const std::vector<std::string>& shared)>;

struct FacultyWorkbookRead {
  bool HeaderFound = false;
  // Empty when the header was found; else the problems met on the way, or
  // the one message that no sheet had the header.
  std::vector<std::string> Problems;
};
// Reads the faculty import upload: every "xl/worksheets/sheet*.xml" part,
// sorted by name, until visit finds the header row.
FacultyWorkbookRead readFacultyWorkbookSheets(std::string_view bytes,
                                              const FacultySheetVisitor& visit);

}  // namespace orvanta
