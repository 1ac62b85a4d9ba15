#pragma once

// From an export tab to its workbook: the tab table, the meta line every
// sheet carries and the download's file name.

#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/state.hpp"
#include "reports/export_filters.hpp"
#include "xlsx/xlsx_sheet.hpp"

namespace orvanta {

struct TabWorkbook {
  std::vector<xlsxSheetData> sheets;
  std::string label;  // names the file: "Opportunities_Current_View"
};

// "Generated December 13, 2026 8:14 PM · Orvanta v2.2.86", in local time.
std::string exportMetaLine(TimePoint now);
// "2026-12-13_201409": the local time as downloads and reports name their files.
std::string fileTimeStamp(TimePoint now);
// "ORVANTA_opportunities-current-view_2026-12-13_201409.xlsx", in local time.
std::string exportFileName(std::string_view label, TimePoint now);

// Picks the builder of the tab (trimmed and lower-cased by the caller) and
// mode (read from the query) and builds its sheets from the snapshot.
Result<TabWorkbook> buildTabWorkbook(std::string_view tab, const ExportQuery& query,
                                     const State& state, TimePoint now);

}  // namespace orvanta
