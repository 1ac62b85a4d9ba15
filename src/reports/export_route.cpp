#include "reports/export_route.hpp"

#include "core/app.hpp"
#include "core/text.hpp"
#include "reports/export_workbook.hpp"
#include "reports/view_snapshot.hpp"
#include "xlsx/xlsx_download.hpp"
#include "xlsx/xlsx_writer.hpp"

namespace orvanta {

namespace {

std::string loweredValue(const Request& req, std::string_view key) {
  return toLowerUnicode(trimSpaceView(req.queryValue(key)));
}

}  // namespace

void handleExcelExport(App& app, const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  std::string tab = loweredValue(req, "tab");
  if (tab.empty()) return replyText(reply, 400, "tab is required");
  bool raw = loweredValue(req, "mode") == "raw";

  // One clock reading names the file and dates the meta line.
  TimePoint now = clock::now();
  // Nothing changes under the builders once the lock is released; the current
  // views see only enabled people.
  State snapshot = raw ? storedSnapshot(app) : enabledViewSnapshot(app);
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
