#pragma once

// The fixed and workbook-level parts of a written package.

#include <string>
#include <string_view>
#include <vector>

#include "xlsx/xlsx_sheet.hpp"

namespace orvanta {

// A legal sheet tab name: trimmed; [ ] become ( ); * ? removed; / \ : become
// -; empty becomes "Sheet"; at most 31 characters.
std::string safeSheetName(std::string_view name);

// The tab names of the sheets in order: each sheet's safe name, and for a
// name already taken the name with " 2", " 3", ... (the base cut so that the
// suffix fits). Names stay distinct, also ignoring case as spreadsheets do.
std::vector<std::string> workbookSheetNames(const std::vector<xlsxSheetData>& sheets);

std::string contentTypesXML(std::size_t sheetCount);
std::string packageRelsXML();
std::string corePropsXML();
std::string appPropsXML(std::size_t sheetCount);
std::string workbookXML(const std::vector<xlsxSheetData>& sheets);
std::string workbookRelsXML(std::size_t sheetCount);
std::string stylesXML(const xlsxStyleSettings& settings);

}  // namespace orvanta
