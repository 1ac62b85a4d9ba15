/*
 * Builds the two sheets of the signals export: one row per news item, and one row per item and
 * matched person. Items are filtered once and both sheets stream from that shared list. The row
 * lambdas hold the name lookup through a shared pointer, because they run when the workbook is
 * written.
 */
#include "reports/export_columns.hpp"
#include "reports/export_lookup.hpp"
#include "reports/export_sheets.hpp"

namespace orvanta {

namespace {

#define CELL EXPORT_CELL

namespace signal {
struct R {
  const NewsItem& n;
  const ExportLookup& lookup;
};
// Turns the stored IDs into department names in one cell. Capturing by reference is enough because
// the joined string is finished before this returns.
std::string departmentNames(const R& r) {
  return joinEach(r.n.DepartmentIDs,
                  [&](const std::string& id) { return r.lookup.departmentNameForExport(id); });
}
const ExportColumn<R> kColumns[] = {
    {"Title", xlsxText, 60, CELL(r.n.Title)},
    {"Source", xlsxText, 28, CELL(r.n.Source)},
    {"Category", xlsxText, 24, CELL(r.n.Category)},
    {"Published", xlsxDate, 12, CELL(r.n.PublishedDate)},
    {"Signal strength", xlsxScore, 13, CELL(r.n.SignalStrength)},
    {"Forecasted", xlsxYesNo, 11, CELL(yesNo(r.n.Forecasted))},
    {"Priority", xlsxYesNo, 10, CELL(yesNo(r.n.Priority))},
    {"Tags", xlsxText, 35, CELL(joinSemicolon(r.n.Tags))},
    {"Faculty matches", xlsxText, 50, CELL(matchesWithScores(r.n.FacultyMatches))},
    {"Departments", xlsxText, 45, CELL(departmentNames(r))},
    {"Summary", xlsxText, 70, CELL(r.n.Summary)},
    {"URL", xlsxText, 55, CELL(r.n.URL)},
};
}  // namespace signal

namespace signal_match {
struct R {
  const NewsItem& n;
  const FacultyMatch& m;
  const ExportLookup& lookup;
};
// Reads the same FacultyMatch type as the opportunity match sheet but exports only Score and
// Confidence of its scores.
const ExportColumn<R> kColumns[] = {
    {"Signal", xlsxText, 60, CELL(r.n.Title)},
    {"Source", xlsxText, 28, CELL(r.n.Source)},
    {"Category", xlsxText, 24, CELL(r.n.Category)},
    {"Faculty", xlsxText, 28, CELL(r.m.Name)},
    {"Department", xlsxText, 38, CELL(r.lookup.departmentNameForExport(r.m.DepartmentID))},
    {"Score", xlsxScore, 10, CELL(r.m.Score)},
    {"Confidence", xlsxScore, 11, CELL(r.m.Confidence)},
    {"Themes", xlsxText, 40, CELL(joinSemicolon(r.m.Themes))},
    {"Reasons", xlsxText, 55, CELL(joinSemicolon(r.m.Reasons))},
};
}  // namespace signal_match

#undef CELL

}  // namespace

std::vector<xlsxSheetData> signalsExportSheets(const State& state, const ExportQuery& query,
                                               const std::string& meta) {
  auto lookup = std::make_shared<const ExportLookup>(state);
  // Unlike the other filters, this one does not use the lookup. The list holds pointers into
  // state, so the state must outlive the writing.
  SharedRecords<NewsItem> kept =
      std::make_shared<const std::vector<const NewsItem*>>(filterSignalsForExport(state, query));
  std::span<const ExportColumn<signal::R>> signalColumns(signal::kColumns);
  std::span<const ExportColumn<signal_match::R>> matchColumns(signal_match::kColumns);

  std::vector<xlsxSheetData> sheets;
  // One place per sheet, so adding the second does not invalidate the reference to the first.
  sheets.reserve(2);
  auto& signals = sheets.emplace_back(
      exportSheet("Signals", "Funding News & Signals", metaWithFilter(meta, query), signalColumns));
  streamRecordRows(signals, signalColumns, kept, [lookup](const NewsItem& n) {
    return signal::R{n, *lookup};
  });
  auto& matches = sheets.emplace_back(
      exportSheet("Signal Faculty Matches", "Signal ↔ Faculty Matches", meta, matchColumns));
  // An item matched to three people gives three rows here and one in the first sheet.
  streamDetailRows(
      matches, matchColumns, kept,
      [](const NewsItem& n) -> const auto& { return n.FacultyMatches; },
      [lookup](const NewsItem& n, const FacultyMatch& m) {
        return signal_match::R{n, m, *lookup};
      });
  return sheets;
}

}  // namespace orvanta
