#pragma once

// Reading and validating the sponsored-projects workbook: annual tabs found by
// name, columns by header, every row checked before anything changes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "funding/funding_records.hpp"
#include "funding/spa_dataset_records.hpp"
#include "roster/roster_records.hpp"
#include "xlsx/xlsx_raw.hpp"

namespace orvanta {

// Trim, lower-case, keep only a-z and 0-9.
std::string normalizeSPAHeader(std::string_view header);
// The column name of a header, or empty when it is none of the known aliases.
std::string canonicalSPAHeader(std::string_view header);

// An amount or credit written as text: trimmed, one leading "$" dropped,
// then a plain number whose commas stand only between groups of three digits
// ("1,234.50"); empty is 0. Anything else is "invalid number %q".
Result<double> parseSPAFloat(std::string_view text);

// An amount or credit cell: a number cell as written, or text read by
// parseSPAFloat; an empty cell is 0. A TRUE/FALSE, error or date cell is
// refused. The error names the column: "New is not a number", "New must be
// a number, not a boolean".
Result<double> parseSPAAmountCell(const XLSXCell& cell, std::string_view column);

// Seconds since 1970 UTC; nullopt is the zero time (an empty cell).
using spaTime = std::optional<std::int64_t>;
// A budget date: eight digits, ISO, US month/day/year, or a spreadsheet serial.
Result<spaTime> parseSPAFiscalDate(std::string_view text);
// Whether the time lies in the fiscal year (July 1 of the year before through
// June 30); a year of 0 or less or the zero time always passes.
bool spaFiscalDateValid(std::int64_t fiscalYear, const spaTime& t);

std::string spaWorkbookUnitID(std::string_view hierarchy, std::string_view costCenterID,
                              std::string_view costCenter);

// The home college's department of a cost centre: id and display name, both
// empty for an unknown code.
std::pair<std::string, std::string> spaEngineeringDepartmentForCostCenter(
    std::string_view costCenterID);

struct parsedSPAWorkbook {
  SPAWorkbookSummary Summary{};
  std::vector<spaWorkbookRow> Rows{};
  std::vector<FundedProject> Projects{};
};

struct SPAWorkbookParse {
  parsedSPAWorkbook Workbook{};
  std::vector<std::string> Messages;  // the result counts only when empty
};

SPAWorkbookParse parseQRUSPAWorkbook(std::string_view bytes, std::string_view fileName,
                                     const std::vector<Faculty>& roster);

}  // namespace orvanta
