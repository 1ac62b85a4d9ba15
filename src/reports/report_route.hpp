#pragma once

// POST /api/report: writes a report of a kind into the reports folder and
// lists its files in the state.

#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/http.hpp"
#include "reports/report_records.hpp"

namespace orvanta {

struct App;

// The entries are listed at most this many, newest first.
inline constexpr std::size_t kMaxReportEntries = 60;

struct GeneratedReport {
  std::vector<ReportEntry> entries;  // HTML, then calendar, then CSV
  Status saved;                      // the save after the entries were added
};

// Renders the kind from a snapshot of the enabled-people view (no lock held
// while rendering), writes its files under a stem of their own, prepends the
// entries and saves. Fails only when the HTML file cannot be written; a
// companion that cannot be written is left out. When the save fails the
// entries stay in memory for a later save.
Result<GeneratedReport> generateReport(App& app, std::string_view kind);

void handleReport(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
