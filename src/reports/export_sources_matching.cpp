/*
 * Builds two exports that take no query: one on data sources and one on matching. The sources
 * export combines the two health sheets defined with the opportunity and funded-project exports
 * with NSF coverage figures and refresh states. The matching export pairs the configuration with
 * an audit row for each opportunity and faculty match. The small sheets are label and value lists
 * or short tables, while the audit streams its rows during writing and therefore needs the State
 * to stay alive until then.
 */
#include <array>

#include "reports/export_columns.hpp"
#include "reports/export_datasets.hpp"
#include "reports/export_lookup.hpp"
#include "reports/export_sheets.hpp"

namespace orvanta {

namespace {

// Plain digits without grouping, so 12500 becomes "12500". The metric sheets need text because one
// value column holds counts as well as words.
std::string decimal(std::int64_t n) { return std::to_string(n); }

// Copies each stored count as it stands. Nothing is added up or reconciled, so overlaps and the
// two "only" figures are not checked against the totals. LastFullCatalog goes out as text, not as
// a date cell.
xlsxSheetData nsfCoverageSheet(const NSFCoverage& c, const std::string& meta) {
  return metricSheet("NSF Coverage", "NSF Full-Catalog Coverage Audit", meta,
                     {"Metric", xlsxText, 34}, {"Value", xlsxText, 70},
                     {
                         {"Canonical NSF", decimal(c.CanonicalNSF)},
                         {"robots.txt sitemaps", decimal(c.RobotsSitemaps)},
                         {"Sitemap files read", decimal(c.SitemapFiles)},
                         {"NSF funding URLs", decimal(c.SitemapCandidates)},
                         {"NSF-direct current", decimal(c.SitemapActive)},
                         {"Sitemap errors", decimal(c.SitemapErrors)},
                         {"Grants.gov NSF validated", decimal(c.GrantsGovNSF)},
                         {"NSF server-filter hits", decimal(c.GrantsGovNSFFiltered)},
                         {"All posted scanned", decimal(c.GrantsGovAllPostedScanned)},
                         {"XML extract NSF", decimal(c.GrantsGovXMLNSF)},
                         {"RSS latest", decimal(c.RSSLatest)},
                         {"RSS deadlines", decimal(c.RSSDeadlines)},
                         {"Cross-source overlaps", decimal(c.Overlap)},
                         {"NSF-direct only", decimal(c.DirectOnly)},
                         {"Grants.gov only", decimal(c.GrantsGovOnly)},
                         {"Strategy", c.Strategy},
                         {"Last full catalog", c.LastFullCatalog},
                     });
}

// Views only, no owned text: each member points at a literal or at a string inside State, so a
// value must not outlive that State.
struct RefreshArea {
  std::string_view area;
  std::string_view status;
  std::string_view last;
  std::string_view lastComplete;
  std::string_view message;
};

namespace refresh {
using R = RefreshArea;
// Both time columns are xlsxDateTime, so an area's last and lastComplete should hold time values
// and not descriptive text.
const ExportColumn<R> kColumns[] = {
    {"Area", xlsxText, 28, EXPORT_CELL(r.area)},
    {"Status", xlsxText, 22, EXPORT_CELL(r.status)},
    {"Last refresh", xlsxDateTime, 20, EXPORT_CELL(r.last)},
    {"Last complete refresh", xlsxDateTime, 20, EXPORT_CELL(r.lastComplete)},
    {"Message / detail", xlsxText, 70, EXPORT_CELL(r.message)},
};
}  // namespace refresh

// Gathers fields scattered over State into one row per area. For Matching, the last scoring run
// stands as the last refresh and the pending reason as the message.
xlsxSheetData refreshStatusSheet(const State& s, const std::string& meta) {
  // The size is fixed: a sixth entry fails to compile unless the 5 is raised, while removing an
  // entry without lowering it leaves a blank row. The array is local, so its rows have to be read
  // before this function returns.
  const std::array<RefreshArea, 5> areas = {{
      {"Opportunities", s.OpportunityRefreshStatus, s.LastOpportunityRefresh,
       s.LastOpportunityCompleteRefresh, s.OpportunityRefreshMessage},
      {"Funded projects", s.FundedProjectRefreshStatus, s.LastFundedProjectRefresh,
       s.LastFundedProjectCompleteRefresh, s.FundedProjectRefreshMessage},
      {"Faculty directories", "", s.LastFacultyRefresh, "", ""},
      {"Scholarly evidence", s.ExpertiseRefreshStatus, s.LastExpertiseRefresh, "",
       s.ExpertiseRefreshMessage},
      {"Matching", s.MatchingStatus, s.LastScoringRun, "", s.MatchingPendingReason},
  }};
  return listSheet("Refresh Status", "Refresh & Matching Status", meta, refresh::kColumns, areas);
}

// Reports only how many entries a table has, so 12 fingerprints give "12" and an empty table gives
// "0". The cast makes the change from unsigned size to signed count explicit.
std::string entryCount(const StringTable& table) {
  return decimal(static_cast<std::int64_t>(table.size()));
}

// The stored threshold is shown as it is, even where the dashboard reads it as 60.
xlsxSheetData configurationSheet(const State& s, const std::string& meta) {
  // All values share one text column, so flags pass through yesNo and numbers through decimal.
  // Last scoring run is therefore text here, although the refresh table shows the same field in a
  // date-time column.
  return metricSheet(
      "Configuration", "Matching Configuration", meta, {"Setting", xlsxText, 34},
      {"Value", xlsxText, 80},
      {
          {"Scoring model", s.ScoringModel},
          {"Expertise model", s.ExpertiseModel},
          {"Matching status", s.MatchingStatus},
          {"Matching pending", yesNo(s.MatchingPending)},
          {"Matching pending reason", s.MatchingPendingReason},
          {"Strong-match threshold", decimal(s.StrongMatchThreshold)},
          {"Last scoring run", s.LastScoringRun},
          {"Faculty baseline fingerprints", entryCount(s.MatchingBaseline.Faculty)},
          {"Opportunity baseline fingerprints", entryCount(s.MatchingBaseline.Opportunities)},
          {"Signal baseline fingerprints", entryCount(s.MatchingBaseline.News)},
      });
}

namespace audit {
// Refers to one opportunity, one of its matches and the lookup, and is built anew for each audit
// row.
struct R {
  const Opportunity& o;
  const FacultyMatch& m;
  const ExportLookup& lookup;
};
// Topic profile and Recency read TopicAlignment and RecentEvidence, which the opportunity export
// heads as Topic alignment and Recent evidence. Evidence publications are not part of this table.
const ExportColumn<R> kColumns[] = {
    {"Opportunity", xlsxText, 55, EXPORT_CELL(r.o.Title)},
    {"Solicitation #", xlsxText, 18, EXPORT_CELL(r.o.Number)},
    {"Sponsor", xlsxText, 24, EXPORT_CELL(r.o.Sponsor)},
    {"Faculty", xlsxText, 28, EXPORT_CELL(r.m.Name)},
    {"Department", xlsxText, 38, EXPORT_CELL(r.lookup.departmentNameForExport(r.m.DepartmentID))},
    {"Score", xlsxScore, 10, EXPORT_CELL(r.m.Score)},
    {"Percentile", xlsxScore, 11, EXPORT_CELL(r.m.RankPercentile)},
    {"Confidence", xlsxScore, 11, EXPORT_CELL(r.m.Confidence)},
    {"Best paper", xlsxScore, 11, EXPORT_CELL(r.m.PublicationMax)},
    {"Paper breadth", xlsxScore, 12, EXPORT_CELL(r.m.PublicationBreadth)},
    {"Topic profile", xlsxScore, 12, EXPORT_CELL(r.m.TopicAlignment)},
    {"Recency", xlsxScore, 10, EXPORT_CELL(r.m.RecentEvidence)},
    {"QRU profile", xlsxScore, 11, EXPORT_CELL(r.m.DeclaredAlignment)},
    {"Concept bridge", xlsxScore, 12, EXPORT_CELL(r.m.SemanticAlignment)},
    {"Award fit", xlsxScore, 10, EXPORT_CELL(r.m.AwardAlignment)},
    {"Funding track", xlsxScore, 12, EXPORT_CELL(r.m.FundingTrackRecord)},
    {"Prior awards", xlsxInteger, 11, EXPORT_CELL(r.m.PriorAwardCount)},
    {"Prior funding", xlsxMoney, 15, EXPORT_CELL(r.m.PriorAwardFunding)},
    {"Past program recipient", xlsxYesNo, 18, EXPORT_CELL(yesNo(r.m.PriorProgramRecipient))},
    {"Themes", xlsxText, 40, EXPORT_CELL(joinSemicolon(r.m.Themes))},
    {"Reasons", xlsxText, 60, EXPORT_CELL(joinSemicolon(r.m.Reasons))},
};
}  // namespace audit

// Every kept match, closed opportunities included; the snapshot already holds
// only the matches of enabled people. Made while the workbook is written; the
// lookup and the snapshot outlive the writing.
xlsxSheetData matchAuditSheet(const State& state, const std::string& meta) {
  // Captured by value in the row lambda below, which keeps the lookup alive after this function
  // returns.
  auto lookup = std::make_shared<const ExportLookup>(state);
  std::span<const ExportColumn<audit::R>> columns(audit::kColumns);
  xlsxSheetData sheet =
      exportSheet("Match Audit", "Opportunity ↔ Faculty Matching Audit", meta, columns);
  // allRecords stands where the other exports pass a filtered list. Two opportunities with 4 and 0
  // matches give four audit rows, and the second leaves no trace in the sheet.
  streamDetailRows(
      sheet, columns, allRecords<Opportunity>(state.Opportunities),
      [](const Opportunity& o) -> const auto& { return o.Matches; },
      [lookup](const Opportunity& o, const FacultyMatch& m) {
        return audit::R{o, m, *lookup};
      });
  return sheet;
}

}  // namespace

// All four sheets get the same meta text, since there is no query to add. The order of the calls
// is the order of the returned sheets.
std::vector<xlsxSheetData> sourcesExportSheets(const State& state, const std::string& meta) {
  std::vector<xlsxSheetData> sheets;
  sheets.reserve(4);
  sheets.push_back(sourceHealthSheet(state, meta));
  sheets.push_back(fundedSourceSheet(state, meta));
  sheets.push_back(nsfCoverageSheet(state.NSFCoverage, meta));
  sheets.push_back(refreshStatusSheet(state, meta));
  return sheets;
}

// Configuration comes first, followed by the matches. The second sheet still refers to state when
// it is returned, so the caller must write the workbook before releasing it.
std::vector<xlsxSheetData> matchingExportSheets(const State& state, const std::string& meta) {
  std::vector<xlsxSheetData> sheets;
  sheets.reserve(2);
  sheets.push_back(configurationSheet(state, meta));
  sheets.push_back(matchAuditSheet(state, meta));
  return sheets;
}

}  // namespace orvanta
