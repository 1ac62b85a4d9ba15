#pragma once

// Writes workbooks: a minimal SpreadsheetML package with one fixed
// stylesheet, inline text cells and one worksheet part per sheet.

#include <vector>

#include "core/error.hpp"
#include "xlsx/xlsx_sheet.hpp"
#include "xlsx/zip_writer.hpp"

namespace orvanta {

// Writes the whole package to sink. Fails with "no sheets to export" for an
// empty list (before writing anything), else with the first error of the zip
// or the sink; the package is then incomplete and must not be sent.
Status writeXLSX(const ByteSink& sink, const std::vector<xlsxSheetData>& sheets,
                 const xlsxStyleSettings& settings = {});

// writeXLSX into memory.
Result<std::string> writeXLSXToString(const std::vector<xlsxSheetData>& sheets,
                                      const xlsxStyleSettings& settings = {});

}  // namespace orvanta
