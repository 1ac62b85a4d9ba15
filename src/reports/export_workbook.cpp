/*
 * Turns a tab name and an export query into workbook sheets, and stamps those sheets and file
 * names with local time. buildTabWorkbook reads the mode from the query, looks up tab and mode
 * together in a fixed table, and calls the sheet builder stored in the matching row. The meta line
 * is composed before that call because the builder takes it as an argument. The two stamp
 * functions share localTime, so their hours agree for the same time point.
 */
#include "reports/export_workbook.hpp"

#include <fmt/format.h>

#include <ctime>

#include "core/text.hpp"
#include "core/version.hpp"
#include "reports/export_datasets.hpp"
#include "reports/export_sheets.hpp"

namespace orvanta {

namespace {

using SheetBuilder = std::vector<xlsxSheetData> (*)(const State&, const ExportQuery&,
                                                    const std::string& meta);

// One row of the table. The views point at string literals, so they stay valid for the whole run;
// `values` holds the accepted spellings of one tab, such as "faculty" and "people".
struct ExportTab {
  std::vector<std::string_view> values;
  bool raw;
  std::string_view label;
  SheetBuilder build;
};

// A builder that reads no query key.
template <std::vector<xlsxSheetData> (*build)(const State&, const std::string&)>
std::vector<xlsxSheetData> withoutQuery(const State& state, const ExportQuery&,
                                        const std::string& meta) {
  return build(state, meta);
}

// Every tab in both modes; a tab without a row for its mode is refused.
const std::vector<ExportTab>& exportTabs() {
  // Built once, on the first call, and constant afterwards. findTab hands out pointers into this
  // vector, so it must not become a local or be changed at run time.
  static const std::vector<ExportTab> tabs = {
      {{"opportunities"}, false, "Opportunities_Current_View", opportunityExportSheets},
      {{"faculty", "people"}, false, "Faculty_Current_View", facultyExportSheets},
      {{"funded", "funded-projects"},
       false,
       "Funded_Projects_Current_View",
       fundedProjectExportSheets},
      {{"signals", "news"}, false, "Signals", signalsExportSheets},
      {{"dashboard"}, false, "Dashboard", dashboardExportSheets},
      {{"sources"}, false, "Sources_Coverage", withoutQuery<sourcesExportSheets>},
      {{"matching", "matching-guide"},
       false,
       "Matching_Methodology",
       withoutQuery<matchingExportSheets>},
      {{"opportunities"},
       true,
       "Opportunities_Complete_Dataset",
       withoutQuery<rawOpportunityExportSheets>},
      {{"faculty", "people"},
       true,
       "Faculty_Complete_Dataset",
       withoutQuery<rawFacultyExportSheets>},
      {{"funded", "funded-projects"},
       true,
       "Funded_Projects_Complete_Dataset",
       withoutQuery<rawFundedProjectExportSheets>},
  };
  return tabs;
}

const ExportTab* findTab(std::string_view tab, bool raw) {
  for (const ExportTab& row : exportTabs()) {
    // The mode has to match as well as the name, since "opportunities" stands in two rows and the
    // name alone would find the filtered one first.
    if (row.raw != raw) continue;
    for (std::string_view value : row.values) {
      if (value == tab) return &row;
    }
  }
  return nullptr;
}

// localtime_r fills the caller's own struct, so concurrent exports do not share a result buffer.
std::tm localTime(TimePoint t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  return local;
}

}  // namespace

std::string exportMetaLine(TimePoint now) {
  static constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
  std::tm t = localTime(now);
  // Hours 0 and 12 both print as 12, and 20 prints as 8; AM or PM comes from the 24-hour value
  // below.
  int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  return fmt::format("Generated {} {}, {} {}:{:02} {} · Orvanta v{}", kMonths[t.tm_mon], t.tm_mday,
                     t.tm_year + 1900, hour12, t.tm_min, t.tm_hour < 12 ? "AM" : "PM", kVersion);
}

std::string fileTimeStamp(TimePoint now) {
  std::tm t = localTime(now);
  // tm_mon counts from 0 and tm_year from 1900, hence the additions. Zero padding makes names with
  // the same prefix sort by time.
  return fmt::format("{:04}-{:02}-{:02}_{:02}{:02}{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                     t.tm_hour, t.tm_min, t.tm_sec);
}

std::string exportFileName(std::string_view label, TimePoint now) {
  return "ORVANTA_" + slug(label) + "_" + fileTimeStamp(now) + ".xlsx";
}

Result<TabWorkbook> buildTabWorkbook(std::string_view tab, const ExportQuery& query,
                                     const State& state, TimePoint now) {
  bool raw = toLowerUnicode(trimSpaceView(exportQueryValue(query, "mode"))) == "raw";
  const ExportTab* row = findTab(tab, raw);
  // Tested before the general refusal so that a raw request for "dashboard", which has a filtered
  // row only, gets the message naming the raw tabs.
  if (raw && !row) {
    return fail(
        "raw Excel export is available only for Opportunities, Faculty, and Funded Projects");
  }
  if (!row) return fail("Excel export is not available for tab " + quoteText(tab));
  std::string meta = exportMetaLine(now);
  if (raw) {
    meta +=
        " · Complete dataset export · Complete locally stored records (not limited by "
        "current UI filters)";
  }
  return TabWorkbook{row->build(state, query, meta), std::string(row->label)};
}

}  // namespace orvanta
