#include "funding/spa_import.hpp"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "core/dates.hpp"
#include "core/duration_text.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "core/upload.hpp"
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

void replyValidation(Reply& reply, std::vector<std::string> messages) {
  writeJSON(reply, SPAValidationReply{false, std::move(messages)});
  reply.status = 400;
}

// Writes both retained files and completes the summary's file fields.
Status retainWorkbook(const App& app, std::string_view bytes, const std::string& dataset,
                      Reply& reply) {
  const std::string dir = (fs::path(app.dataDir) / kSPAFolder).string();
  const std::string book = (fs::path(app.dataDir) / kSPAWorkbookFile).string();
  const std::string data = (fs::path(app.dataDir) / kSPADatasetFile).string();
  if (auto w = writeFileDurably(dir, book, bytes); !w) {
    replyText(reply, 500,
              "Could not retain SPA workbook in ORVANTA data folder: " + w.error().text());
    return w;
  }
  if (auto w = writeFileDurably(dir, data, dataset); !w) {
    replyText(reply, 500,
              "Workbook was retained but parsed dataset could not be saved: " + w.error().text());
    return w;
  }
  return {};
}

// Replaces the ledger's workbook records, the summary, rows and index in one
// write-locked section. The funded refresh reconciles with this at its own
// store step, so no second job check is made here.
void installImport(App& app, parsedSPAWorkbook& parsed,
                   std::shared_ptr<const std::vector<spaSearchEntry>> index) {
  const std::size_t created = parsed.Projects.size();
  std::unique_lock lock(app.mu);
  auto& ledger = app.state.FundedProjects;
  List<FundedProject> kept = List<FundedProject>::emptyValue();
  for (FundedProject& p : ledger) {
    if (!isWorkbookRecord(p)) kept.push_back(std::move(p));
  }
  for (FundedProject& p : parsed.Projects) kept.push_back(std::move(p));
  ledger = std::move(kept);
  app.state.SPAWorkbook = parsed.Summary;
  app.spaRows = std::make_shared<const std::vector<spaWorkbookRow>>(std::move(parsed.Rows));
  app.spaSearchIndex = std::move(index);
  app.spaLoadFailedFor.reset();
  if (created > 0) {
    markMatchingPendingLocked(
        app.state, fmt::format("QRU SPA workbook import updated {} award record(s)", created));
  }
}

bool printableASCII(char c) { return c >= 0x20 && c < 0x7f; }

}  // namespace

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
  SPAWorkbookParse parse = parseQRUSPAWorkbook(bytes, fileName, roster);
  if (!parse.Messages.empty()) return replyValidation(reply, std::move(parse.Messages));
  parsedSPAWorkbook& parsed = parse.Workbook;

  SPAWorkbookSummary& summary = parsed.Summary;
  summary.SHA256 = sha256Hex(bytes);
  summary.ImportedAt = nowISO();
  spaWorkbookDataset dataset{std::string(kVersion), summary.ImportedAt, summary.SHA256,
                             parsed.Rows};
  if (!retainWorkbook(app, bytes, json::encodeJSON(dataset), reply)) return;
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
  installImport(app, parsed, std::move(index));
  if (Status saved = save(app); !saved) {
    return replyText(reply, 500,
                     "SPA data was imported but state could not be saved: " + saved.error().text());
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
