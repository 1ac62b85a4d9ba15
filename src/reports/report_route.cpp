#include "reports/report_route.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/data_dir.hpp"
#include "core/dates.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "core/url.hpp"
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
  auto body = json::decodeRequestBody<ReportBody>(req.body);
  return body ? body->Type : "executive_brief";
}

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
  if (!written) {
    ORV_LOG("report companion {} left out: {}", name, written.error().text());
    return std::nullopt;
  }
  return entryFor(name, std::move(type), createdAt);
}

void prependEntries(App& app, const std::vector<ReportEntry>& entries) {
  StateWriteLock lock(app);
  List<ReportEntry>& stored = app.state.Reports;
  List<ReportEntry> updated(entries.begin(), entries.end());
  for (const ReportEntry& e : stored) {
    if (updated.size() == kMaxReportEntries) break;
    updated.push_back(e);
  }
  stored = std::move(updated);
}

}  // namespace

Result<GeneratedReport> generateReport(App& app, std::string_view kind) {
  const TimePoint now = clock::now();
  const State snapshot = enabledViewSnapshot(app);
  const std::string dir = (std::filesystem::path(app.dataDir) / "reports").string();
  // Made at start; made again should someone have removed it meanwhile.
  if (auto made = makeFolders(dir); !made) return std::unexpected(made.error());
  auto stem = writeReportHTML(dir, reportStemBase(kind, now), reportHTML(kind, snapshot, now));
  if (!stem) return std::unexpected(stem.error());

  const std::string createdAt = formatRFC3339(now);
  GeneratedReport report;
  report.entries.push_back(entryFor(*stem + ".html", std::string(kind), createdAt));
  if (auto companion =
          writeCompanion(reportKind(kind).companion, dir, *stem, snapshot, now, createdAt)) {
    report.entries.push_back(std::move(*companion));
  }
  prependEntries(app, report.entries);
  report.saved = save(app);
  return report;
}

void handleReport(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  auto report = generateReport(app, requestedKind(req));
  if (!report) return replyText(reply, 500, report.error().text());
  if (!report->saved) {
    ORV_LOG("report files written but the state could not be saved: {}",
            report->saved.error().text());
    return replyText(reply, 500, report->saved.error().text());
  }
  writeJSON(reply, ReportReply{.Entries = List<ReportEntry>(report->entries.begin(),
                                                            report->entries.end())});
}

}  // namespace orvanta
