/*
 * Turns a report request into files on disk and entries in the state. The handler checks the
 * method and the kind, then generateReport copies the state, writes the HTML file and its
 * companion, and records both. Files come before the entries, so a saved entry refers to a file
 * that was written. The stem returned for the HTML file names the companion too, which fixes the
 * order of those two steps.
 */
#include "reports/report_route.hpp"

#include <filesystem>
#include <optional>

#include "core/app.hpp"
#include "core/data_dir.hpp"
#include "core/dates.hpp"
#include "core/input_limits.hpp"
#include "core/log.hpp"
#include "core/state_undo.hpp"
#include "core/url.hpp"
#include "core/user_edit.hpp"
#include "core/write_json.hpp"
#include "json/decode.hpp"
#include "reports/report_csv.hpp"
#include "reports/report_files.hpp"
#include "reports/report_html.hpp"
#include "reports/report_ics.hpp"
#include "reports/report_kinds.hpp"
#include "reports/view_snapshot.hpp"

namespace orvanta {

namespace {

// Hides the enum of the same name from report_kinds.hpp within this unnamed namespace. After the
// namespace closes, the bare name would be ambiguous.
struct ReportBody {
  std::string Type{};
};
inline constexpr auto jsonFields(json::Tag<ReportBody>) {
  return std::tuple{json::field("type", &ReportBody::Type)};
}

struct ReportReply {
  List<ReportEntry> Entries{};
};
inline constexpr auto jsonFields(json::Tag<ReportReply>) {
  return std::tuple{json::field("entries", &ReportReply::Entries)};
}

// A body that does not decode asks for the executive brief; one without
// `type` for the empty kind.
std::string requestedKind(const Request& req) {
  // The two defaults differ in effect: the empty kind is not in the table, so reportKind answers
  // it with the general row.
  auto body = json::decodeRequestBody<ReportBody>(req.body);
  return body ? body->Type : "executive_brief";
}

// Only the URL is escaped. Name stays the plain file name, from which removeFiles builds the path
// again.
ReportEntry entryFor(const std::string& name, std::string type, const std::string& createdAt) {
  return ReportEntry{.Name = name,
                     .Type = std::move(type),
                     .CreatedAt = createdAt,
                     .URL = "/reports/" + pathEscape(name)};
}

// Writes the kind's companion file; nullopt when it has none or it failed.
std::optional<ReportEntry> writeCompanion(ReportCompanion companion, const std::string& dir,
                                          const std::string& stem, const State& snapshot,
                                          TimePoint now, const std::string& createdAt) {
  const std::string base = (std::filesystem::path(dir) / stem).string();
  Status written;
  std::string name, type;
  switch (companion) {
    case ReportCompanion::None:
      return std::nullopt;
    case ReportCompanion::Calendar:
      name = stem + ".ics", type = "ICS calendar";
      written = writeNewFile(base + ".ics", deadlineICS(snapshot, now), 0644);
      break;
    case ReportCompanion::CSV:
      name = stem + ".csv", type = "CSV";
      written = writeReportCSV(base + ".csv", snapshot);
      break;
  }
  // The failure goes to the log and no further, so the report is still delivered with its HTML
  // file alone.
  if (!written) {
    ORV_LOG("report companion {} left out: {}", name, written.error().text());
    return std::nullopt;
  }
  return entryFor(name, std::move(type), createdAt);
}

// The new entries first, then the stored ones, at most kMaxReportEntries.
List<ReportEntry> withNewEntries(const List<ReportEntry>& stored,
                                 const std::vector<ReportEntry>& entries) {
  // With 60 entries stored and 2 new ones, the loop stops after 58 stored ones and the last two
  // leave the list. The test is for equality, so the new entries must not outnumber the limit;
  // generateReport passes one or two.
  List<ReportEntry> updated(entries.begin(), entries.end());
  for (const ReportEntry& e : stored) {
    if (updated.size() == kMaxReportEntries) break;
    updated.push_back(e);
  }
  return updated;
}

// Lists the entries and saves; a failed save takes them back.
Status recordEntries(App& app, const std::vector<ReportEntry>& entries) {
  UserEdit user(app);
  StateUndo undo;
  // The new list is built from s.Reports inside the edit, not from the snapshot rendered earlier,
  // so entries added by another report in the meantime are kept.
  user.apply([&](State& s) { undo.set(s, &State::Reports, withNewEntries(s.Reports, entries)); });
  return user.save([&](State& s) { undo.undo(s); });
}

void removeFiles(const std::string& dir, const std::vector<ReportEntry>& entries) {
  for (const ReportEntry& e : entries) {
    // The error_code form does not throw, and its result is ignored: the caller goes on to return
    // the save error, which is the one that matters.
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(dir) / e.Name, ec);
  }
}

}  // namespace

Result<std::vector<ReportEntry>> generateReport(App& app, std::string_view kind) {
  // Taken once, so that the file stem, the page, the calendar stamps and createdAt all carry the
  // same moment.
  const TimePoint now = clock::now();
  const State snapshot = enabledViewSnapshot(app);
  const std::string dir = (std::filesystem::path(app.dataDir) / "reports").string();
  // Made at start; made again should someone have removed it meanwhile.
  if (auto made = makeFolders(dir); !made) return Unexpected(made.error());
  auto stem = writeReportHTML(dir, reportStemBase(kind, now), reportHTML(kind, snapshot, now));
  if (!stem) return Unexpected(stem.error());

  const std::string createdAt = formatRFC3339(now);
  // Type holds the kind as requested, even one the table does not know, whereas a companion's type
  // is a display text such as "CSV".
  std::vector<ReportEntry> entries{entryFor(*stem + ".html", std::string(kind), createdAt)};
  if (auto companion =
          writeCompanion(reportKind(kind).companion, dir, *stem, snapshot, now, createdAt)) {
    entries.push_back(std::move(*companion));
  }
  if (Status saved = recordEntries(app, entries); !saved) {
    removeFiles(dir, entries);
    return Unexpected(saved.error());
  }
  return entries;
}

void handleReport(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  const std::string kind = requestedKind(req);
  // Checked before any work, because the kind goes into the file stem and is stored in the entry.
  if (auto problem = textProblem(TextKind::Line, "type", kind)) {
    return replyText(reply, 400, *problem);
  }
  auto entries = generateReport(app, kind);
  if (!entries) {
    ORV_LOG("report not written: {}", entries.error().text());
    return replyText(reply, 500, entries.error().text());
  }
  // Replies with the entries of this report only, not with the whole stored list.
  writeJSON(reply, ReportReply{.Entries = List<ReportEntry>(entries->begin(), entries->end())});
}

}  // namespace orvanta
