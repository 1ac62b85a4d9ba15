#include "funding/spa_import.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "core/dates.hpp"
#include "core/duration_text.hpp"
#include "core/ids.hpp"
#include "core/input_limits.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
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

// The retained workbook and dataset under temporary names beside their
// places: they take those places only once the state that names them is
// saved, and are removed otherwise. A crash after that save leaves them for
// the next start, which moves them into place (loadRetainedSPADataset).
class StagedRetention {
 public:
  explicit StagedRetention(const App& app)
      : dir_((fs::path(app.dataDir) / kSPAFolder).string()),
        book_((fs::path(app.dataDir) / kSPAWorkbookFile).string()),
        data_((fs::path(app.dataDir) / kSPADatasetFile).string()) {}
  ~StagedRetention() { drop(); }
  StagedRetention(const StagedRetention&) = delete;
  StagedRetention& operator=(const StagedRetention&) = delete;

  // Writes both; answers 500 and returns false when one cannot be written.
  bool write(std::string_view bytes, const std::string& dataset, Reply& reply) {
    auto book = writeTemporaryFile(dir_, book_, bytes);
    if (!book) {
      replyText(reply, 500,
                "Could not retain SPA workbook in ORVANTA data folder: " + book.error().text());
      return false;
    }
    bookTmp_ = *book;
    auto data = writeTemporaryFile(dir_, data_, dataset);
    if (!data) {
      replyText(
          reply, 500,
          "Workbook was retained but parsed dataset could not be saved: " + data.error().text());
      return false;
    }
    dataTmp_ = *data;
    return true;
  }

  Status place() {
    Status placed = moveIntoPlace(dir_, std::exchange(dataTmp_, {}), data_);
    if (!placed) return placed;
    reachStep("dataset placed");
    return moveIntoPlace(dir_, std::exchange(bookTmp_, {}), book_);
  }

 private:
  void drop() {
    for (std::string* tmp : {&bookTmp_, &dataTmp_}) {
      if (!tmp->empty()) ::unlink(tmp->c_str());
      tmp->clear();
    }
  }

  std::string dir_, book_, data_;
  std::string bookTmp_, dataTmp_;
};

// What an import replaces, kept until its save succeeded.
struct ReplacedSPA {
  List<FundedProject> ledger;
  SPAWorkbookSummary summary;
  std::shared_ptr<const std::vector<spaWorkbookRow>> rows;
  std::shared_ptr<const std::vector<spaSearchEntry>> index;
  std::optional<std::string> loadFailedFor;
  bool matchingPending = false;
  std::string pendingReason, pendingAt, matchingStatus;
};

// Replaces the ledger's workbook records, the summary, rows and index, and
// returns what they replaced. The caller holds the write lock of mu. The
// funded refresh reconciles with this at its own store step, so no second job
// check is made here.
ReplacedSPA installImportLocked(App& app, parsedSPAWorkbook& parsed,
                                std::shared_ptr<const std::vector<spaSearchEntry>> index) {
  const std::size_t created = parsed.Projects.size();
  State& s = app.state;
  ReplacedSPA replaced{std::move(s.FundedProjects), s.SPAWorkbook,        app.spaRows,
                       app.spaSearchIndex,          app.spaLoadFailedFor, s.MatchingPending,
                       s.MatchingPendingReason,     s.MatchingPendingAt,  s.MatchingStatus};
  List<FundedProject> kept = List<FundedProject>::emptyValue();
  for (const FundedProject& p : replaced.ledger) {
    if (!isWorkbookRecord(p)) kept.push_back(p);
  }
  for (FundedProject& p : parsed.Projects) kept.push_back(std::move(p));
  s.FundedProjects = std::move(kept);
  s.SPAWorkbook = parsed.Summary;
  app.spaRows = std::make_shared<const std::vector<spaWorkbookRow>>(std::move(parsed.Rows));
  app.spaSearchIndex = std::move(index);
  app.spaLoadFailedFor.reset();
  if (created > 0) {
    markMatchingPendingLocked(
        s, fmt::format("QRU SPA workbook import updated {} award record(s)", created));
  }
  return replaced;
}

// The caller holds the write lock of mu.
void restoreImportLocked(App& app, ReplacedSPA replaced) {
  State& s = app.state;
  s.FundedProjects = std::move(replaced.ledger);
  s.SPAWorkbook = std::move(replaced.summary);
  app.spaRows = std::move(replaced.rows);
  app.spaSearchIndex = std::move(replaced.index);
  app.spaLoadFailedFor = std::move(replaced.loadFailedFor);
  s.MatchingPending = replaced.matchingPending;
  s.MatchingPendingReason = std::move(replaced.pendingReason);
  s.MatchingPendingAt = std::move(replaced.pendingAt);
  s.MatchingStatus = std::move(replaced.matchingStatus);
}

// Installs the import as a user edit, saves the state and puts the retained
// files in place; when any of it fails, the import is taken back (and the
// state saved again when it was already saved with it).
Status commitImport(App& app, parsedSPAWorkbook& parsed,
                    std::shared_ptr<const std::vector<spaSearchEntry>> index,
                    StagedRetention& staged) {
  UserEdit user(app);
  std::optional<ReplacedSPA> replaced;
  user.apply([&](State&) { replaced = installImportLocked(app, parsed, std::move(index)); });
  auto takeBack = [&](State&) { restoreImportLocked(app, std::move(*replaced)); };
  Status saved = user.save(takeBack);
  if (saved) reachStep("state saved");
  Status placed = saved ? staged.place() : saved;
  if (placed) return {};
  if (saved) {
    user.apply(takeBack);
    if (Status again = user.save([](State&) {}); !again) {
      ORV_LOG("saving the state without the SPA import failed: {}", again.error().text());
    }
  }
  ORV_LOG("the SPA import was taken back: {}", placed.error().text());
  return placed;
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
  std::string stored, fileName;
  {
    std::shared_lock lock(app.mu);
    stored = trimSpace(app.state.SPAWorkbook.StoredFile);
    fileName = trimSpace(app.state.SPAWorkbook.FileName);
  }
  if (stored.empty()) return replyText(reply, 404, "No QRU SPA workbook has been imported");
  auto path = spaRetainedPath(app.dataDir, stored);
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
