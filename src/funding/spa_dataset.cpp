#include "funding/spa_dataset.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "funding/spa_search.hpp"
#include "funding/spa_workbook.hpp"
#include "json/decode.hpp"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

// The dataset file at path: it must decode, hold a row, and carry the digest
// when one is given.
Result<std::vector<spaWorkbookRow>> readDatasetFile(const std::string& path,
                                                    const std::string& sha256) {
  auto text = readWholeFile(path);
  if (!text) return fail(text.error());
  auto dataset = json::decodeJSONInPlace<spaWorkbookDataset>(*text);
  if (!dataset) return fail(dataset.error().wrap("decode " + path));
  if (dataset->Rows.empty()) return fail(path + " holds no rows");
  if (!sha256.empty() && trimSpace(dataset->SHA256) != sha256) {
    return fail(path + " does not match the imported workbook's digest");
  }
  return std::move(dataset->Rows);
}

bool fileHasDigest(const std::string& path, const std::string& sha256) {
  auto bytes = readWholeFile(path);
  return bytes && sha256Hex(*bytes) == sha256;
}

// The copies an import staged beside a retained file (its temporary names),
// in name order so that a load repeats.
std::vector<std::string> stagedCopies(const std::string& path) {
  const fs::path target(path);
  const std::string name = target.filename().string();
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
    std::error_code kindError;
    if (isLeftoverTempFile(entry.path().filename().string(), name) &&
        entry.is_regular_file(kindError)) {
      found.push_back(entry.path().string());
    }
  }
  std::ranges::sort(found);
  return found;
}
// The retained workbook as the state names it: when the kept file does not
// carry the summary's digest and a staged copy does, the copy takes its
// place. Returns the copy when it has to stay staged, else empty. Hashing
// reads the whole workbook, so it happens only when a copy was staged.
std::string settleRetainedWorkbook(const std::string& dataDir, const SPAWorkbookSummary& summary) {
  const std::string sha256 = trimSpace(summary.SHA256);
  auto path = spaRetainedPath(dataDir, summary.StoredFile);
  if (sha256.empty() || !path) return {};
  std::vector<std::string> staged = stagedCopies(*path);
  if (staged.empty() || fileHasDigest(*path, sha256)) return {};
  auto copy = std::ranges::find_if(
      staged, [&](const std::string& file) { return fileHasDigest(file, sha256); });
  if (copy == staged.end() || placeStagedSPAFile(*copy, *path)) return {};
  return *copy;
}

// The retained rows as the state names them, taking a staged copy's place
// the same way when the kept dataset cannot be used; stillStaged receives
// the copy when it has to stay where it is.
Result<std::vector<spaWorkbookRow>> settleRetainedDataset(const std::string& dataDir,
                                                          const SPAWorkbookSummary& summary,
                                                          std::string& stillStaged) {
  auto rows = readRetainedSPADataset(dataDir, summary.DatasetFile, summary.SHA256);
  const std::string sha256 = trimSpace(summary.SHA256);
  auto path = spaRetainedPath(dataDir, summary.DatasetFile);
  if (rows || sha256.empty() || !path) return rows;
  for (const std::string& copy : stagedCopies(*path)) {
    auto staged = readDatasetFile(copy, sha256);
    if (!staged) continue;
    if (!placeStagedSPAFile(copy, *path)) stillStaged = copy;
    return staged;
  }
  return rows;
}

}  // namespace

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
  return readDatasetFile(*path, trimSpace(sha256));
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

bool placeStagedSPAFile(const std::string& staged, const std::string& path) {
  if (::rename(staged.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ORV_LOG("the staged SPA file {} could not take its place at {} and stays staged: {}", staged,
            path, std::strerror(err));
    return false;
  }
  if (Status synced = syncFolder(fs::path(path).parent_path().string()); !synced) {
    ORV_LOG("the SPA file {} is in place, but its folder could not be synced: {}", path,
            synced.error().text());
  }
  return true;
}

void removeStagedSPACopies(const std::string& dataDir, const SPAWorkbookSummary& summary,
                           const std::vector<std::string>& inUse) {
  std::set<std::string> seen;
  std::size_t removed = 0;
  for (const std::string& stored : {std::string(kSPAWorkbookFile), std::string(kSPADatasetFile),
                                    summary.StoredFile, summary.DatasetFile}) {
    auto path = spaRetainedPath(dataDir, stored);
    if (!path || !seen.insert(*path).second) continue;
    for (const std::string& copy : stagedCopies(*path)) {
      if (std::ranges::find(inUse, copy) == inUse.end() && ::unlink(copy.c_str()) == 0) ++removed;
    }
  }
  if (removed > 0) ORV_LOG("removed {} staged SPA file(s) no longer needed", removed);
}

// An import stages both files, saves the state that names them, then renames
// them into place: whenever it was cut short, the saved state decides which
// workbook is served, and no staged copy outlives the load but one that
// holds what the state names and still cannot take its place.
void loadRetainedSPADataset(App& app) {
  app.spaRows.reset();
  app.spaSearchIndex.reset();
  app.spaLoadFailedFor.reset();
  app.spaStagedWorkbook.clear();
  const SPAWorkbookSummary& summary = app.state.SPAWorkbook;
  if (trimSpace(summary.DatasetFile).empty())
    return removeStagedSPACopies(app.dataDir, summary, {});
  app.spaStagedWorkbook = settleRetainedWorkbook(app.dataDir, summary);
  std::string stagedDataset;
  auto rows = settleRetainedDataset(app.dataDir, summary, stagedDataset);
  removeStagedSPACopies(app.dataDir, summary, {app.spaStagedWorkbook, stagedDataset});
  if (!rows) {
    ORV_LOG("retained SPA dataset not loaded: {}", rows.error().text());
    app.spaLoadFailedFor = trimSpace(summary.SHA256);
    return;
  }
  installRetainedSPADataset(app, std::move(*rows));
}

}  // namespace orvanta
