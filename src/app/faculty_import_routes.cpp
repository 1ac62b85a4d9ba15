/*
 * Serves the faculty import: a template workbook to download, and the upload that changes the
 * roster. An upload passes through size checks, parsing and validation before any state is
 * touched. Its rows are then prepared, partly under the read lock, and applied under the write
 * lock, with each change recorded in an undo that the save step receives. The success reply is
 * written only once that save has worked, and each earlier stage that fails ends the request with
 * its own reply.
 */
#include "app/faculty_import_routes.hpp"

#include <fmt/format.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/duration_text.hpp"
#include "core/log.hpp"
#include "core/state_undo.hpp"
#include "core/upload.hpp"
#include "core/user_edit.hpp"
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

// The body may be 1 MiB larger than the workbook (11 * 1024 * 1024 against 10 * 1024 * 1024),
// which leaves room for the form data around the file.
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

// Ok starts as true and the handler leaves it so, because this reply is built only after a
// successful save.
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
};

// The rows prepared, and the roster's look-ups built under the read lock, so
// that the page's readers are not held while they are built. The look-ups
// stay with the preparation only while the state is the one they were built
// from: the write lock that applies them starts the next generation.
PreparedFacultyImport prepareRecorded(App& app, const std::vector<facultyImportRow>& rows,
                                      std::uint64_t& generation) {
  // Needs only the rows, so it runs before the lock is taken.
  PreparedFacultyImport prepared = prepareFacultyImport(rows);
  std::shared_lock lock(app.mu);
  prepared.Lookup.emplace(app.state);
  // Read under the same lock as the look-ups, so the number belongs to exactly the state they were
  // built from.
  generation = app.stateGeneration;
  return prepared;
}

// The rows applied to the live state under the write lock, recording what
// they change, and marked, so no job starts between the check and the
// change. Answers 409 and returns none when a job runs.
std::optional<AppliedImport> applyRecorded(App& app, UserEdit& user,
                                           const std::vector<facultyImportRow>& rows,
                                           StateUndo& undo, EditedPeopleMark& mark, Reply& reply) {
  std::uint64_t generation = 0;
  PreparedFacultyImport prepared = prepareRecorded(app, rows, generation);
  std::optional<AppliedImport> applied;
  user.apply([&](State& state) {
    // Tested under the write lock. Returning here leaves applied empty, which is what the 409
    // below goes by.
    if (app.progress.Running) return;
    // Something changed the state since the look-ups were built: build them again.
    if (app.stateGeneration != generation + 1) prepared.Lookup.reset();
    applied.emplace();
    applied->outcome = applyFacultyImport(state, rows, prepared, applied->summary, undo);
    // Has to follow the apply step, which fills in the changed IDs.
    mark.markLocked(app, applied->outcome.ChangedIDs, "Excel faculty import", undo);
    if (applied->outcome.ScholarlyRefresh) {
      // Goes through the undo rather than a plain assignment, so that this flag is recorded with
      // the import's other changes.
      undo.set(state, &State::FacultyVerificationNeedsScholarlyRefresh, true);
    }
  });
  if (!applied) {
    replyText(reply, 409, "Finish or cancel the current ORVANTA refresh before importing faculty");
  }
  return applied;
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
  // Started before the upload is read, so the logged time covers parsing, waiting for locks and
  // saving.
  const auto began = std::chrono::steady_clock::now();
  const FormFile* file =
      uploadedWorkbook(req, reply, kMaxUploadBody, "Choose an .xlsx file to import");
  if (!file) return;
  if (file->content.empty() || file->content.size() > kMaxWorkbookBytes) {
    return replyText(reply, 400, "Excel upload must be between 1 byte and 10 MB");
  }
  FacultyImportParse parse = parseFacultyImportWorkbook(file->content);
  // One problem refuses the whole workbook, so a roster is never changed by only its good rows.
  // The reply still tells how many rows were detected.
  if (!parse.Problems.empty()) {
    return replyValidation(reply, std::move(parse.Problems), parse.Rows.size());
  }
  if (parse.Rows.empty()) {
    return replyText(reply, 400, "No faculty rows were found under the Faculty Import headers");
  }
  // Declared outside the block because the log line and the reply need it after the edit has
  // ended. The mark, the undo and the user edit are destroyed at the closing brace, before either
  // is written.
  std::optional<AppliedImport> applied;
  {
    UserEdit user(app);
    StateUndo undo;
    EditedPeopleMark mark;
    applied = applyRecorded(app, user, parse.Rows, undo, mark, reply);
    // The 409 has already been written by then.
    if (!applied) return;
    // On failure the reply has been handed over with the message prefix, so nothing more is
    // written here.
    if (!mark.settleAndSave(app, user, undo, reply,
                            "Import was not applied: the state could not be saved: ")) {
      return;
    }
  }
  const std::vector<std::string>& changed = applied->outcome.ChangedIDs;
  ORV_LOG("faculty workbook import of {} rows saved in {}: {}", parse.Rows.size(),
          formatDuration(std::chrono::steady_clock::now() - began),
          facultyImportCompletionMessage(applied->summary));
  // An import that changed nobody still succeeds, but answers matchingPending as false.
  writeJSON(reply, ImportReply{.Summary = applied->summary,
                               .MatchingPending = !changed.empty(),
                               .ScholarlyEvidenceRequired = applied->outcome.ScholarlyRefresh,
                               .Message = facultyImportCompletionMessage(applied->summary) +
                                          " Manual institutions/colleges/departments will not be "
                                          "website-refreshed."});
}

}  // namespace orvanta
