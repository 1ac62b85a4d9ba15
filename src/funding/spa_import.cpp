#include "funding/spa_import.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "core/dates.hpp"
#include "core/duration_text.hpp"
#include "core/ids.hpp"
#include "core/input_limits.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "core/state_undo.hpp"
#include "core/text.hpp"
#include "core/upload.hpp"
#include "core/user_edit.hpp"
#include "core/version.hpp"
#include "core/write_json.hpp"
#include "funding/spa_dataset.hpp"
#include "funding/spa_search.hpp"
#include "funding/spa_summary.hpp"
#include "funding/spa_workbook.hpp"
#include "json/encode.hpp"
#include "matching/matching_pending.hpp"
#include "xlsx/xlsx_download.hpp"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultDownloadName = "QRU_SPA_Award_Data.xlsx";
constexpr std::string_view kImportRunningText =
    "Wait for the SPA workbook import under way to finish before importing another";

struct SPAImportReply {
  bool Ok = true;
  SPAWorkbookSummary Summary{};
  std::int64_t Projects = 0;
  std::string Message{};
};

inline constexpr auto jsonFields(json::Tag<SPAImportReply>) {
  using R = SPAImportReply;
  using json::field;
  return std::tuple{field("ok", &R::Ok), field("summary", &R::Summary),
                    field("projects", &R::Projects), field("message", &R::Message)};
}

struct SPAValidationReply {
  bool Ok = false;
  std::vector<std::string> ValidationErrors{};
};

inline constexpr auto jsonFields(json::Tag<SPAValidationReply>) {
  using R = SPAValidationReply;
  using json::field;
  return std::tuple{field("ok", &R::Ok), field("validationErrors", &R::ValidationErrors)};
}

bool isWorkbookRecord(const FundedProject& p) {
  std::string source = asciiLower(trimSpace(p.Source));
  return source == "qru spa workbook" || source == "qru sponsored program accounting";
}

std::function<void(std::string_view)>& stepHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

void reachStep(std::string_view step) {
  if (const auto& hook = stepHook()) hook(step);
}

void replyValidation(Reply& reply, std::vector<std::string> messages) {
  writeJSON(reply, SPAValidationReply{false, std::move(messages)});
  reply.status = 400;
}

using SearchIndex = std::shared_ptr<const std::vector<spaSearchEntry>>;

// Holds the one import slot of an App from the import's checks until its
// files are in place; empty when another import holds it.
class ImportSlot {
 public:
  explicit ImportSlot(App& app) : app_(app), held_(!app.spaImporting.exchange(true)) {}
  ~ImportSlot() {
    if (held_) app_.spaImporting = false;
  }
  ImportSlot(const ImportSlot&) = delete;
  ImportSlot& operator=(const ImportSlot&) = delete;
  explicit operator bool() const { return held_; }

 private:
  App& app_;
  bool held_;
};

// The retained workbook and dataset under temporary names beside their
// places, so that the earlier pair stays whole until the state that names
// the new one is saved: then each takes its place, and one whose rename is
// refused stays staged, for the next start to place (loadRetainedSPADataset).
// Removed when the import does not get that far.
class StagedRetention {
 public:
  explicit StagedRetention(const App& app)
      : dir_((fs::path(app.dataDir) / kSPAFolder).string()),
        book_((fs::path(app.dataDir) / kSPAWorkbookFile).string()),
        data_((fs::path(app.dataDir) / kSPADatasetFile).string()) {}
  ~StagedRetention() { drop(); }
  StagedRetention(const StagedRetention&) = delete;
  StagedRetention& operator=(const StagedRetention&) = delete;

  // Writes both and makes their names durable before any state names them;
  // answers 500 and returns false when that fails.
  bool write(std::string_view bytes, const std::string& dataset, Reply& reply) {
    auto book = writeTemporaryFile(dir_, book_, bytes);
    if (!book) return refuse(reply, kWorkbookNotRetained, book.error());
    bookTmp_ = *book;
    auto data = writeTemporaryFile(dir_, data_, dataset);
    if (!data) return refuse(reply, kDatasetNotSaved, data.error());
    dataTmp_ = *data;
    if (Status synced = syncFolder(dir_); !synced) {
      return refuse(reply, kWorkbookNotRetained, synced.error());
    }
    return true;
  }

  const std::string& stagedWorkbook() const { return bookTmp_; }

  // Once the saved state names them: the dataset, then the workbook, take
  // their places. Returns the copies that had to stay staged.
  std::vector<std::string> place() {
    std::vector<std::string> staying;
    if (!placeStagedSPAFile(dataTmp_, data_)) staying.push_back(dataTmp_);
    dataTmp_.clear();
    reachStep("dataset placed");
    if (!placeStagedSPAFile(bookTmp_, book_)) staying.push_back(bookTmp_);
    bookTmp_.clear();
    return staying;
  }

 private:
  static constexpr std::string_view kWorkbookNotRetained =
      "Could not retain SPA workbook in ORVANTA data folder: ";
  static constexpr std::string_view kDatasetNotSaved =
      "Workbook was retained but parsed dataset could not be saved: ";

  static bool refuse(Reply& reply, std::string_view what, const Error& error) {
    replyText(reply, 500, std::string(what) + error.text());
    return false;
  }

  void drop() {
    for (std::string* tmp : {&bookTmp_, &dataTmp_}) {
      if (!tmp->empty()) ::unlink(tmp->c_str());
      tmp->clear();
    }
  }

  std::string dir_, book_, data_;
  std::string bookTmp_, dataTmp_;
};

// Takes the workbook records out of the ledger and appends the import's. The
// undo takes the import's records out wherever they stand (a funded refresh
// may have sorted the ledger since) before the earlier ones go back to their
// places, so that it touches no other record.
void replaceWorkbookRecordsLocked(State& s, std::vector<FundedProject> fresh, StateUndo& undo) {
  undo.removeWhere(s, &State::FundedProjects, isWorkbookRecord);
  undo.add([](State& state) {
    std::erase_if(static_cast<std::vector<FundedProject>&>(state.FundedProjects), isWorkbookRecord);
  });
  for (FundedProject& p : fresh) s.FundedProjects.push_back(std::move(p));
}

// Replaces the ledger's workbook records, the summary, the loaded rows and
// index and the served workbook, keeping in undo what each replaced. The
// caller holds the write lock of mu. The funded refresh reconciles with this
// at its own store step, so no second job check is made here.
void installImportLocked(App& app, parsedSPAWorkbook& parsed, SearchIndex index,
                         const std::string& stagedWorkbook, StateUndo& undo) {
  State& s = app.state;
  const std::size_t created = parsed.Projects.size();
  replaceWorkbookRecordsLocked(s, std::move(parsed.Projects), undo);
  undo.set(s, &State::SPAWorkbook, parsed.Summary);
  undo.add([&app, rows = app.spaRows, index = app.spaSearchIndex, failed = app.spaLoadFailedFor,
            staged = app.spaStagedWorkbook](State&) mutable {
    app.spaRows = std::move(rows);
    app.spaSearchIndex = std::move(index);
    app.spaLoadFailedFor = std::move(failed);
    app.spaStagedWorkbook = std::move(staged);
  });
  app.spaRows = std::make_shared<const std::vector<spaWorkbookRow>>(std::move(parsed.Rows));
  app.spaSearchIndex = std::move(index);
  app.spaLoadFailedFor.reset();
  app.spaStagedWorkbook = stagedWorkbook;
  if (created > 0) {
    markMatchingPendingLocked(
        s, fmt::format("QRU SPA workbook import updated {} award record(s)", created), undo);
  }
}

// After the state that names them is saved: the staged files take their
// places, and a copy that must stay staged keeps serving. The import is done
// whatever the renames do; nothing of it is taken back.
void placeRetainedFiles(App& app, StagedRetention& staged, const SPAWorkbookSummary& summary) {
  const std::string workbook = staged.stagedWorkbook();
  std::vector<std::string> staying = staged.place();
  if (std::ranges::find(staying, workbook) == staying.end()) {
    std::unique_lock lock(app.mu);  // not shown in the state reply
    if (app.spaStagedWorkbook == workbook) app.spaStagedWorkbook.clear();
  }
  removeStagedSPACopies(app.dataDir, summary, staying);
}

// Installs the import as a user edit and saves the state, the one point at
// which it takes effect; a failed save takes back only what it changed, and
// the staged files go. Then the files take their places.
Status commitImport(App& app, parsedSPAWorkbook& parsed, SearchIndex index,
                    StagedRetention& staged) {
  UserEdit user(app);
  StateUndo undo;
  user.apply([&](State&) {
    installImportLocked(app, parsed, std::move(index), staged.stagedWorkbook(), undo);
  });
  if (Status saved = user.save([&](State& s) { undo.undo(s); }); !saved) {
    ORV_LOG("the SPA import was taken back, as its state could not be saved: {}",
            saved.error().text());
    return saved;
  }
  reachStep("state saved");
  placeRetainedFiles(app, staged, parsed.Summary);
  return {};
}

bool printableASCII(char c) { return c >= 0x20 && c < 0x7f; }

}  // namespace

void setSPAImportStepHookForTesting(std::function<void(std::string_view step)> hook) {
  stepHook() = std::move(hook);
}

std::string spaAttachmentDisposition(std::string_view fileName) {
  std::string name = lastPathElement(trimSpace(fileName));
  if (name.empty()) name = kDefaultDownloadName;
  std::string plain;
  for (char c : name) {
    if (printableASCII(c) && c != '"' && c != '\\') plain += c;
  }
  if (trimSpace(plain).empty()) plain = kDefaultDownloadName;
  std::string encoded;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += fmt::format("%{:02X}", c);
    }
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

void handleQRUSPAWorkbookImport(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  const auto began = std::chrono::steady_clock::now();
  const FormFile* file = uploadedWorkbook(req, reply, kSPAMaxUploadBytes,
                                          "Choose the QRU SPA .xlsx workbook to import");
  if (!file) return;
  const std::string& bytes = file->content;
  if (bytes.empty() || bytes.size() > kSPAMaxWorkbookBytes) {
    return replyText(reply, 400, "SPA workbook must be between 1 byte and 25 MB");
  }
  ImportSlot slot(app);
  if (!slot) return replyText(reply, 409, kImportRunningText);
  std::vector<Faculty> roster;
  {
    std::shared_lock lock(app.mu);
    if (app.progress.Running) {
      return replyText(reply, 409,
                       "Finish or cancel the current ORVANTA refresh before importing the SPA "
                       "workbook");
    }
    roster.assign(app.state.Faculty.begin(), app.state.Faculty.end());
  }
  const std::string fileName = lastPathElement(file->filename);
  if (auto problem = textProblem(TextKind::Line, "file name", fileName)) {
    return replyText(reply, 400, *problem);
  }
  SPAWorkbookParse parse = parseQRUSPAWorkbook(bytes, fileName, roster);
  if (!parse.Messages.empty()) return replyValidation(reply, std::move(parse.Messages));
  parsedSPAWorkbook& parsed = parse.Workbook;

  SPAWorkbookSummary& summary = parsed.Summary;
  summary.SHA256 = sha256Hex(bytes);
  summary.ImportedAt = nowISO();
  spaWorkbookDataset dataset{std::string(kVersion), summary.ImportedAt, summary.SHA256,
                             parsed.Rows};
  StagedRetention staged(app);
  if (!staged.write(bytes, json::encodeJSON(dataset), reply)) return;
  reachStep("staged");
  dataset.Rows.clear();
  summary.StoredFile = kSPAWorkbookFile;
  summary.DatasetFile = kSPADatasetFile;
  auto index =
      std::make_shared<const std::vector<spaSearchEntry>>(buildSPASearchIndex(parsed.Rows));

  SPAImportReply out;
  out.Summary = summary;
  out.Projects = static_cast<std::int64_t>(parsed.Projects.size());
  out.Message = fmt::format(
      "Validated and retained {} SPA credit rows across {} award IDs. QRU SPA analysis is now "
      "sourced only from this workbook.",
      summary.Rows, summary.AwardCount);
  if (Status done = commitImport(app, parsed, std::move(index), staged); !done) {
    return replyText(reply, 500, "SPA data was not imported: " + done.error().text());
  }
  ORV_LOG("sponsored-projects workbook \"{}\" imported in {}: {} rows, {} awards, {} projects",
          fileName, formatDuration(std::chrono::steady_clock::now() - began), summary.Rows,
          summary.AwardCount, out.Projects);
  writeJSON(reply, out);
}

void handleQRUSPAWorkbookDownload(App& app, const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  std::string stored, fileName, staged;
  {
    std::shared_lock lock(app.mu);
    stored = trimSpace(app.state.SPAWorkbook.StoredFile);
    fileName = trimSpace(app.state.SPAWorkbook.FileName);
    staged = app.spaStagedWorkbook;
  }
  if (stored.empty()) return replyText(reply, 404, "No QRU SPA workbook has been imported");
  Result<std::string> path = staged.empty() ? spaRetainedPath(app.dataDir, stored) : staged;
  if (!path) return replyText(reply, 500, "Stored SPA workbook path is invalid");
  std::error_code ec;
  if (!fs::is_regular_file(*path, ec)) {
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return replyText(reply, 404,
                     "Retained SPA workbook is not available: stat " + *path + ": " + ec.message());
  }
  reply.setHeader("Content-Disposition", spaAttachmentDisposition(fileName));
  reply.setHeader("Content-Type", kXLSXContentType);
  reply.filePath = *path;
}

}  // namespace orvanta
