#pragma once

// One worksheet part: title, note and header rows, typed data from row 4,
// frozen pane, filter, merges and print setup.

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "xlsx/text_out.hpp"
#include "xlsx/xlsx_sheet.hpp"

namespace orvanta {

// The columns a sheet is written with: its own, or one text column "Data" of
// width 24 when it has none.
std::vector<xlsxColumn> effectiveColumns(const xlsxSheetData& sheet);

// The sheet's data rows, whether held in Rows or made by its Source.
std::size_t sheetRowCount(const xlsxSheetData& sheet);
void forEachSheetRow(const xlsxSheetData& sheet, const xlsxRowSink& sink);
// The first limit data rows as a table.
std::vector<xlsxRow> sheetRows(const xlsxSheetData& sheet,
                               std::size_t limit = std::numeric_limits<std::size_t>::max());

// Width from the header (bytes + 2) and the first 200 values of the column
// (characters), capped at 60 for text and 42 otherwise, at least 10, plus 1.
double autoColumnWidth(const xlsxColumn& column, std::size_t index,
                       const std::vector<xlsxRow>& rows);

std::string worksheetXML(const xlsxSheetData& sheet);
// The same text, passed on to out as it is produced.
void writeWorksheetXML(TextOut& out, const xlsxSheetData& sheet);

}  // namespace orvanta
