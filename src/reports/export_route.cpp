#include "reports/export_route.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/text.hpp"
#include "matching/projection.hpp"
#include "reports/export_workbook.hpp"
#include "xlsx/xlsx_download.hpp"
#include "xlsx/xlsx_writer.hpp"

namespace orvanta {

namespace {

std::string loweredValue(const Request& req, std::string_view key) {
  return toLowerUnicode(trimSpaceView(req.queryValue(key)));
}

// A copy of the whole state, so that nothing changes under the builders once
// the lock is released; the current views see only enabled people.
State exportSnapshot(App& app, bool raw) {
  State copy;
  {
    std::shared_lock lock(app.mu);
    copy = app.state;
  }
  return raw ? copy : projectStateForSelection(copy);
}

}  // namespace

void handleExcelExport(App& app, const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  std::string tab = loweredValue(req, "tab");
  if (tab.empty()) return replyText(reply, 400, "tab is required");
  bool raw = loweredValue(req, "mode") == "raw";

  // One clock reading names the file and dates the meta line.
  TimePoint now = clock::now();
  State snapshot = exportSnapshot(app, raw);
  auto workbook = buildTabWorkbook(tab, req.query, snapshot, now);
  if (!workbook) return replyText(reply, 400, workbook.error().text());
  // Built whole before anything is sent, so a failure can still answer 500.
  auto bytes = writeXLSXToString(workbook->sheets);
  if (!bytes) {
    return replyText(reply, 500, "Could not create Excel export: " + bytes.error().text());
  }
  replyXLSXDownload(reply, std::move(*bytes), exportFileName(workbook->label, now));
}

}  // namespace orvanta
