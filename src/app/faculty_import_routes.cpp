#include "app/faculty_import_routes.hpp"

#include <fmt/format.h>

#include <chrono>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/duration_text.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "core/upload.hpp"
#include "core/version.hpp"
#include "core/write_json.hpp"
#include "matching/matching_pending.hpp"
#include "roster/faculty_import.hpp"
#include "roster/faculty_import_apply.hpp"
#include "roster/faculty_import_template.hpp"
#include "xlsx/xlsx_download.hpp"
#include "xlsx/xlsx_writer.hpp"

namespace orvanta {
namespace {

constexpr std::size_t kMaxUploadBody = 11'534'336;     // 11 MiB
constexpr std::size_t kMaxWorkbookBytes = 10'485'760;  // 10 MiB

struct ImportValidationReply {
  bool Ok = false;
  std::vector<std::string> ValidationErrors{};
  std::int64_t RowsDetected = 0;
};

inline constexpr auto jsonFields(json::Tag<ImportValidationReply>) {
  using R = ImportValidationReply;
  using json::field;
  return std::tuple{field("ok", &R::Ok), field("validationErrors", &R::ValidationErrors),
                    field("rowsDetected", &R::RowsDetected)};
}

struct ImportReply {
  bool Ok = true;
  facultyImportSummary Summary{};
  bool MatchingPending = false;
  bool ScholarlyEvidenceRequired = false;
  std::string Message{};
};

inline constexpr auto jsonFields(json::Tag<ImportReply>) {
  using R = ImportReply;
  using json::field;
  return std::tuple{field("ok", &R::Ok), field("summary", &R::Summary),
                    field("matchingPending", &R::MatchingPending),
                    field("scholarlyEvidenceRequired", &R::ScholarlyEvidenceRequired),
                    field("message", &R::Message)};
}

struct AppliedImport {
  facultyImportSummary summary;
  FacultyImportOutcome outcome;
  State replaced;  // the state before the import, until it is saved
};

// The rows applied to a copy of the state, marked and swapped in under one
// hold of the write lock, so no job starts between the check and the swap.
// Answers 409 or 500 and returns none when nothing changed. The caller holds
// saveMu.
std::optional<AppliedImport> applyTransactionally(App& app,
                                                  const std::vector<facultyImportRow>& rows,
                                                  Reply& reply) {
  std::optional<State> copy;
  AppliedImport applied;
  {
    StateWriteLock lock(app);
    if (app.progress.Running) {
      replyText(reply, 409,
                "Finish or cancel the current ORVANTA refresh before importing faculty");
      return std::nullopt;
    }
    try {
      copy.emplace(app.state);
    } catch (const std::bad_alloc&) {
      replyText(reply, 500, "Could not prepare transactional import");
      return std::nullopt;
    }
    applied.outcome = applyFacultyImport(*copy, rows, applied.summary);
    if (!applied.outcome.ChangedIDs.empty()) {
      markMatchingPendingLocked(
          *copy, fmt::format("Excel faculty import changed {} faculty/researcher record(s)",
                             applied.outcome.ChangedIDs.size()));
    }
    if (applied.outcome.ScholarlyRefresh) copy->FacultyVerificationNeedsScholarlyRefresh = true;
    std::swap(app.state, *copy);
  }
  applied.replaced = std::move(*copy);
  return applied;
}

// A failed save takes the import back, as a failed edit is: the state before
// it returns whole. saveMu, held since the swap, kept every save out.
void takeBack(App& app, AppliedImport& applied) {
  {
    StateWriteLock lock(app);
    std::swap(app.state, applied.replaced);
  }
  applied.replaced = State{};  // the import's state is freed after the lock
}

void replyValidation(Reply& reply, std::vector<std::string> problems, std::size_t rows) {
  writeJSON(reply,
            ImportValidationReply{false, std::move(problems), static_cast<std::int64_t>(rows)});
  reply.status = 400;
}

}  // namespace

void handleFacultyImportTemplate(const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  auto bytes = writeXLSXToString(facultyImportTemplateSheets());
  if (!bytes) {
    return replyText(reply, 500,
                     "Could not build faculty import template: " + bytes.error().text());
  }
  replyXLSXDownload(reply, std::move(*bytes),
                    fmt::format("ORVANTA_Faculty_Import_Template_v{}.xlsx", kVersion));
}

void handleFacultyImportXLSX(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  const auto began = std::chrono::steady_clock::now();
  const FormFile* file =
      uploadedWorkbook(req, reply, kMaxUploadBody, "Choose an .xlsx file to import");
  if (!file) return;
  if (file->content.empty() || file->content.size() > kMaxWorkbookBytes) {
    return replyText(reply, 400, "Excel upload must be between 1 byte and 10 MB");
  }
  FacultyImportParse parse = parseFacultyImportWorkbook(file->content);
  if (!parse.Problems.empty()) {
    return replyValidation(reply, std::move(parse.Problems), parse.Rows.size());
  }
  if (parse.Rows.empty()) {
    return replyText(reply, 400, "No faculty rows were found under the Faculty Import headers");
  }
  std::optional<AppliedImport> applied;
  {
    // Held from the swap to the end of the save: a roster edit whose save
    // failed meanwhile would restore the roster it saw, taking the import
    // back in memory while this reply says it was imported.
    std::lock_guard saving(app.saveMu);
    applied = applyTransactionally(app, parse.Rows, reply);
    if (!applied) return;
    if (Status saved = saveHoldingSaveMu(app); !saved) {
      takeBack(app, *applied);
      return replyText(
          reply, 500,
          "Import was not applied: the state could not be saved: " + saved.error().text());
    }
  }
  const std::vector<std::string>& changed = applied->outcome.ChangedIDs;
  ORV_LOG("faculty workbook import of {} rows saved in {}: {}", parse.Rows.size(),
          formatDuration(std::chrono::steady_clock::now() - began),
          facultyImportCompletionMessage(applied->summary));
  if (!changed.empty()) startFacultySubsetMatch(app, changed, "Excel faculty import");
  writeJSON(reply, ImportReply{.Summary = applied->summary,
                               .MatchingPending = !changed.empty(),
                               .ScholarlyEvidenceRequired = applied->outcome.ScholarlyRefresh,
                               .Message = facultyImportCompletionMessage(applied->summary) +
                                          " Manual institutions/colleges/departments will not be "
                                          "website-refreshed."});
}

}  // namespace orvanta
