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

// Renders the kind from a snapshot of the enabled-people view (no lock held
// while rendering), writes its files under a stem of their own, prepends the
// entries (HTML, then calendar, then CSV) and saves. Fails when the HTML file
// cannot be written, or when the save fails: the entries are then taken back
// and their files removed, so a failure leaves nothing changed. A companion
// that cannot be written is left out.
Result<std::vector<ReportEntry>> generateReport(App& app, std::string_view kind);

void handleReport(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
