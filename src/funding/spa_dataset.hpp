#pragma once

// The retained sponsored-projects dataset: the validated rows of the last
// workbook import, kept beside the state and loaded back at start.

#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/error.hpp"
#include "funding/spa_dataset_records.hpp"

namespace orvanta {

inline constexpr const char* kSPAFolder = "qru_spa";
inline constexpr const char* kSPAWorkbookFile = "qru_spa/QRU_SPA_Award_Data.xlsx";
inline constexpr const char* kSPADatasetFile = "qru_spa/spa_dataset.json";

// A stored relative path joined to the data folder; refuses absolute paths
// and paths that climb out of it.
Result<std::string> spaRetainedPath(const std::string& dataDir, const std::string& stored);

// Reads the dataset named in the summary; it must decode, hold a row, and
// carry the summary's digest when the summary has one. Takes no lock.
Result<std::vector<spaWorkbookRow>> readRetainedSPADataset(const std::string& dataDir,
                                                           const std::string& datasetFile,
                                                           const std::string& sha256);

// Installs loaded rows and their index, filling missing unit ids of the rows
// and of the summary's cost-centre rows. The caller holds mu for writing (or
// is the load, before any request).
void installRetainedSPADataset(App& app, std::vector<spaWorkbookRow> rows);

// Puts an import's staged copy (a temporary file beside path) in the
// retained file's place. Returns whether path now holds it; when the rename
// is refused the copy stays where it is. A folder sync that fails after the
// rename is only logged: the rename itself has happened.
bool placeStagedSPAFile(const std::string& staged, const std::string& path);

// Removes the staged copies left beside the retained files (at their fixed
// places and where the summary names them), except those in use: the copies
// that hold what the state names because they could not take their places.
void removeStagedSPACopies(const std::string& dataDir, const SPAWorkbookSummary& summary,
                           const std::vector<std::string>& inUse);

// Fills spaRows, spaSearchIndex and spaStagedWorkbook from the retained
// workbook's dataset; any failure leaves the rows empty. First settles what
// an import cut short left: a staged copy that carries the summary's digest
// takes the place of a kept file that does not (and, when its rename is
// refused again, is used where it is), and every other staged copy is
// removed. Takes no lock (called by the load only, with the data folder
// claimed).
void loadRetainedSPADataset(App& app);

}  // namespace orvanta
