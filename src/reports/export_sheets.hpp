#pragma once

// The current-view workbooks and the three sheets other workbooks share.
// Each reads a snapshot that has passed through projectStateForSelection,
// so matches and teams are those of enabled people only. The sheets make
// their rows from the snapshot while they are written: it must outlive them.

#include <string>
#include <vector>

#include "core/state.hpp"
#include "reports/export_filters.hpp"
#include "xlsx/xlsx_sheet.hpp"

namespace orvanta {

std::vector<xlsxSheetData> opportunityExportSheets(const State& state, const ExportQuery& query,
                                                   const std::string& meta);
std::vector<xlsxSheetData> facultyExportSheets(const State& state, const ExportQuery& query,
                                               const std::string& meta);
std::vector<xlsxSheetData> fundedProjectExportSheets(const State& state, const ExportQuery& query,
                                                     const std::string& meta);
std::vector<xlsxSheetData> signalsExportSheets(const State& state, const ExportQuery& query,
                                               const std::string& meta);
// A snapshot that ends with the call would leave the sheets pointing at
// freed records: the compiler refuses it.
std::vector<xlsxSheetData> opportunityExportSheets(State&&, const ExportQuery&,
                                                   const std::string&) = delete;
std::vector<xlsxSheetData> facultyExportSheets(State&&, const ExportQuery&,
                                               const std::string&) = delete;
std::vector<xlsxSheetData> fundedProjectExportSheets(State&&, const ExportQuery&,
                                                     const std::string&) = delete;
std::vector<xlsxSheetData> signalsExportSheets(State&&, const ExportQuery&,
                                               const std::string&) = delete;

// The 32 opportunity columns, one row per opportunity in list order. The
// rows are made while the sheet is written, from the opportunities pointed to.
xlsxSheetData opportunityCoreSheet(std::string name, std::string title, std::string meta,
                                   std::vector<const Opportunity*> opportunities);
// "Source Health": the snapshot's opportunity source rows in stored order.
xlsxSheetData sourceHealthSheet(const State& state, const std::string& meta);
// "Funding Sources": the snapshot's award source rows in stored order.
xlsxSheetData fundedSourceSheet(const State& state, const std::string& meta);

}  // namespace orvanta
