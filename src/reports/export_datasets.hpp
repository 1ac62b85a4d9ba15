#pragma once

// The summary workbooks (dashboard, sources, matching) and the complete-dataset
// workbooks. The summaries read a snapshot limited to enabled people; the
// complete datasets read the stored records unchanged.

#include <string>
#include <vector>

#include "core/state.hpp"
#include "reports/export_filters.hpp"
#include "xlsx/xlsx_sheet.hpp"

namespace orvanta {

// Takes no filters: the query is read by no sheet.
std::vector<xlsxSheetData> dashboardExportSheets(const State& state, const ExportQuery& query,
                                                 const std::string& meta);
// Its opportunity sheets read the snapshot while they are written: a
// temporary snapshot is refused.
std::vector<xlsxSheetData> dashboardExportSheets(State&&, const ExportQuery&,
                                                 const std::string&) = delete;
std::vector<xlsxSheetData> sourcesExportSheets(const State& state, const std::string& meta);
std::vector<xlsxSheetData> matchingExportSheets(const State& state, const std::string& meta);

std::vector<xlsxSheetData> rawOpportunityExportSheets(const State& state, const std::string& meta);
std::vector<xlsxSheetData> rawFacultyExportSheets(const State& state, const std::string& meta);
std::vector<xlsxSheetData> rawFundedProjectExportSheets(const State& state,
                                                        const std::string& meta);

// The match audit and the complete datasets read the state while they are
// written: a temporary state is refused.
std::vector<xlsxSheetData> matchingExportSheets(State&&, const std::string&) = delete;
std::vector<xlsxSheetData> rawOpportunityExportSheets(State&&, const std::string&) = delete;
std::vector<xlsxSheetData> rawFacultyExportSheets(State&&, const std::string&) = delete;
std::vector<xlsxSheetData> rawFundedProjectExportSheets(State&&, const std::string&) = delete;

}  // namespace orvanta
