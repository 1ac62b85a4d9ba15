#include "funding/spa_dataset.hpp"

#include <filesystem>
#include <memory>

#include "core/log.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "funding/spa_search.hpp"
#include "funding/spa_workbook.hpp"
#include "json/decode.hpp"

namespace orvanta {

namespace fs = std::filesystem;

Result<std::string> spaRetainedPath(const std::string& dataDir, const std::string& stored) {
  fs::path clean = fs::path(trimSpace(stored)).lexically_normal();
  if (clean.empty() || clean.is_absolute() || *clean.begin() == "..") {
    return fail("stored path " + quoteText(stored) + " is outside the data folder");
  }
  return (fs::path(dataDir) / clean).string();
}

Result<std::vector<spaWorkbookRow>> readRetainedSPADataset(const std::string& dataDir,
                                                           const std::string& datasetFile,
                                                           const std::string& sha256) {
  if (trimSpace(datasetFile).empty()) return fail("no SPA dataset is retained");
  auto path = spaRetainedPath(dataDir, datasetFile);
  if (!path) return fail(path.error());
  auto text = readWholeFile(*path);
  if (!text) return fail(text.error());
  auto dataset = json::decodeJSONInPlace<spaWorkbookDataset>(*text);
  if (!dataset) return fail(dataset.error().wrap("decode " + *path));
  if (dataset->Rows.empty()) return fail(*path + " holds no rows");
  if (!trimSpace(sha256).empty() && trimSpace(dataset->SHA256) != trimSpace(sha256)) {
    return fail(*path + " does not match the imported workbook's digest");
  }
  return std::move(dataset->Rows);
}

void installRetainedSPADataset(App& app, std::vector<spaWorkbookRow> rows) {
  for (spaWorkbookRow& row : rows) {
    if (trimSpace(row.SPAUnitID).empty()) {
      row.SPAUnitID = spaWorkbookUnitID(row.Hierarchy, row.CostCenterID, row.CostCenter);
    }
  }
  for (SPACostCenterSummary& unit : app.state.SPAWorkbook.CostCenters) {
    if (trimSpace(unit.SPAUnitID).empty()) {
      unit.SPAUnitID = spaWorkbookUnitID(unit.Hierarchy, unit.CostCenterID, unit.CostCenter);
    }
  }
  auto index = std::make_shared<const std::vector<spaSearchEntry>>(buildSPASearchIndex(rows));
  app.spaRows = std::make_shared<const std::vector<spaWorkbookRow>>(std::move(rows));
  app.spaSearchIndex = std::move(index);
  app.spaLoadFailedFor.reset();
}

void loadRetainedSPADataset(App& app) {
  app.spaRows.reset();
  app.spaSearchIndex.reset();
  app.spaLoadFailedFor.reset();
  const SPAWorkbookSummary& summary = app.state.SPAWorkbook;
  if (trimSpace(summary.DatasetFile).empty()) return;
  auto rows = readRetainedSPADataset(app.dataDir, summary.DatasetFile, summary.SHA256);
  if (!rows) {
    ORV_LOG("retained SPA dataset not loaded: {}", rows.error().text());
    app.spaLoadFailedFor = trimSpace(summary.SHA256);
    return;
  }
  installRetainedSPADataset(app, std::move(*rows));
}

}  // namespace orvanta
