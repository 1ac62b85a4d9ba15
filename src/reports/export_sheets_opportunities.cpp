/*
 * Builds the opportunity export: a core sheet with one row per opportunity, then detail sheets for
 * faculty matches, teams, past recipients and source references. The opportunities are filtered
 * once and every sheet of that export draws on the result, so a detail row belongs to an
 * opportunity that the core sheet also lists. Two further functions make single sheets: the core
 * sheet for a list the caller has chosen, and the health of the opportunity sources. Rows are
 * streamed for all but the health sheet, so the State behind them must live until the workbook is
 * written.
 */
#include "reports/export_columns.hpp"
#include "reports/export_lookup.hpp"
#include "reports/export_sheets.hpp"

namespace orvanta {

namespace {

using O = Opportunity;
// Short form for the tables in this file; the expression inside reads the current row as r.
#define CELL EXPORT_CELL

namespace core {
using R = O;
// Nested lists are folded into single cells here, and the detail tables below give matches,
// recipients and sources a row each. Source count reads the stored DuplicateCount and is not
// computed from SourceRefs, the list behind the Sources column.
const ExportColumn<R> kColumns[] = {
    {"Title", xlsxText, 60, CELL(r.Title)},
    {"Sponsor", xlsxText, 28, CELL(r.Sponsor)},
    {"Agency", xlsxText, 26, CELL(r.Agency)},
    {"Solicitation #", xlsxText, 18, CELL(r.Number)},
    {"Type", xlsxText, 24, CELL(r.OpportunityType)},
    {"Status", xlsxText, 14, CELL(r.Status)},
    {"Posted", xlsxDate, 12, CELL(r.PostedDate)},
    {"Full deadline", xlsxDate, 14, CELL(r.FullDeadline)},
    {"Preliminary type", xlsxText, 20, CELL(r.PreliminaryType)},
    {"Preliminary required", xlsxYesNo, 17, CELL(yesNo(r.PreliminaryRequired))},
    {"Preliminary deadline", xlsxDate, 17, CELL(r.PreliminaryDeadline)},
    {"Next action date", xlsxDate, 15, CELL(r.NextActionDate)},
    {"Next action", xlsxText, 22, CELL(r.NextActionLabel)},
    {"Rolling", xlsxYesNo, 10, CELL(yesNo(r.Rolling))},
    {"Award floor", xlsxMoney, 14, CELL(r.AwardFloor)},
    {"Award ceiling", xlsxMoney, 15, CELL(r.AwardCeiling)},
    {"Program funding", xlsxMoney, 16, CELL(r.ProgramFunding)},
    {"Expected awards", xlsxInteger, 14, CELL(r.ExpectedAwards)},
    {"Top faculty fit", xlsxScore, 13, CELL(r.MatchScore)},
    {"Best team fit", xlsxScore, 12, CELL(r.TeamScore)},
    {"Priority", xlsxYesNo, 10, CELL(yesNo(r.Priority))},
    {"Tags", xlsxText, 34, CELL(joinSemicolon(r.Tags))},
    {"Faculty matches", xlsxText, 60, CELL(matchesWithScores(r.Matches))},
    {"Past recipients", xlsxText, 40,
     CELL(joinEach(r.PastRecipients, [](const PastAwardRecipient& p) { return p.FacultyName; }))},
    {"Source count", xlsxInteger, 12, CELL(r.DuplicateCount)},
    {"Sources", xlsxText, 40,
     CELL(joinEach(r.SourceRefs, [](const SourceRef& s) { return s.Source; }))},
    {"Verification", xlsxText, 16, CELL(r.VerificationStatus)},
    {"Verified at", xlsxDateTime, 20, CELL(r.VerifiedAt)},
    {"Synopsis", xlsxText, 80, CELL(r.Synopsis)},
    {"Eligibility", xlsxText, 60, CELL(r.Eligibility)},
    {"Directorate", xlsxText, 30, CELL(r.Directorate)},
    {"Official URL", xlsxText, 55, CELL(r.URL)},
};
}  // namespace core

namespace match {
// Joins one opportunity with one of its matches. All three members are references, so a row is
// only usable while the records and the lookup exist.
struct R {
  const O& o;
  const FacultyMatch& m;
  const ExportLookup& lookup;
};
// Several headers differ from the fields they show: Best paper is PublicationMax, QRU profile is
// DeclaredAlignment and Concept bridge is SemanticAlignment. Name and DepartmentID are read from
// the match, not from the faculty record. The audit table of the matching export reads mostly the
// same fields, so a new score may need a column in both.
const ExportColumn<R> kColumns[] = {
    {"Opportunity", xlsxText, 48, CELL(r.o.Title)},
    {"Solicitation #", xlsxText, 18, CELL(r.o.Number)},
    {"Sponsor", xlsxText, 24, CELL(r.o.Sponsor)},
    {"Faculty", xlsxText, 28, CELL(r.m.Name)},
    {"Department", xlsxText, 36, CELL(r.lookup.departmentNameForExport(r.m.DepartmentID))},
    {"Score", xlsxScore, 10, CELL(r.m.Score)},
    {"Percentile", xlsxScore, 11, CELL(r.m.RankPercentile)},
    {"Confidence", xlsxScore, 11, CELL(r.m.Confidence)},
    {"Best paper", xlsxScore, 11, CELL(r.m.PublicationMax)},
    {"Paper breadth", xlsxScore, 12, CELL(r.m.PublicationBreadth)},
    {"Topic alignment", xlsxScore, 13, CELL(r.m.TopicAlignment)},
    {"Recent evidence", xlsxScore, 13, CELL(r.m.RecentEvidence)},
    {"QRU profile", xlsxScore, 11, CELL(r.m.DeclaredAlignment)},
    {"Concept bridge", xlsxScore, 12, CELL(r.m.SemanticAlignment)},
    {"Award fit", xlsxScore, 10, CELL(r.m.AwardAlignment)},
    {"Funding track", xlsxScore, 12, CELL(r.m.FundingTrackRecord)},
    {"Prior awards", xlsxInteger, 11, CELL(r.m.PriorAwardCount)},
    {"Prior funding", xlsxMoney, 15, CELL(r.m.PriorAwardFunding)},
    {"Past program recipient", xlsxYesNo, 18, CELL(yesNo(r.m.PriorProgramRecipient))},
    {"Themes", xlsxText, 36, CELL(joinSemicolon(r.m.Themes))},
    {"Reasons", xlsxText, 55, CELL(joinSemicolon(r.m.Reasons))},
    {"Evidence publications", xlsxText, 60, CELL(joinSemicolon(r.m.EvidencePublications))},
};
}  // namespace match

namespace team {
struct R {
  const O& o;
  const TeamRecommendation& t;
};
// A team takes one row however many members it has. FacultyNames and Departments are joined
// separately, so nothing here ties the second name to the second department.
const ExportColumn<R> kColumns[] = {
    {"Opportunity", xlsxText, 48, CELL(r.o.Title)},
    {"Solicitation #", xlsxText, 18, CELL(r.o.Number)},
    {"Sponsor", xlsxText, 24, CELL(r.o.Sponsor)},
    {"Rank", xlsxInteger, 8, CELL(r.t.Rank)},
    {"Mode", xlsxText, 16, CELL(r.t.Mode)},
    {"Team score", xlsxScore, 11, CELL(r.t.Score)},
    {"Coverage", xlsxScore, 10, CELL(r.t.CoverageScore)},
    {"Member fit", xlsxScore, 11, CELL(r.t.MemberFitScore)},
    {"Complementarity", xlsxScore, 15, CELL(r.t.Complementarity)},
    {"Cohesion", xlsxScore, 10, CELL(r.t.CohesionScore)},
    {"Novelty", xlsxScore, 10, CELL(r.t.NoveltyScore)},
    {"Faculty", xlsxText, 50, CELL(joinSemicolon(r.t.FacultyNames))},
    {"Departments", xlsxText, 45, CELL(joinSemicolon(r.t.Departments))},
    {"Rationale", xlsxText, 60, CELL(r.t.Rationale)},
    {"Ideas", xlsxText, 60, CELL(joinSemicolon(r.t.Ideas))},
};
}  // namespace team

namespace past {
struct R {
  const O& o;
  const PastAwardRecipient& p;
};
// Two sponsors appear on each row: the first belongs to the opportunity and Prior sponsor to the
// earlier award. Amount likewise belongs to the earlier award, not to the opportunity.
const ExportColumn<R> kColumns[] = {
    {"Opportunity", xlsxText, 48, CELL(r.o.Title)},
    {"Solicitation #", xlsxText, 18, CELL(r.o.Number)},
    {"Opportunity sponsor", xlsxText, 24, CELL(r.o.Sponsor)},
    {"Faculty", xlsxText, 28, CELL(r.p.FacultyName)},
    {"Role", xlsxText, 16, CELL(r.p.Role)},
    {"Prior award #", xlsxText, 18, CELL(r.p.AwardID)},
    {"Prior award title", xlsxText, 55, CELL(r.p.AwardTitle)},
    {"Prior sponsor", xlsxText, 24, CELL(r.p.Sponsor)},
    {"Prior amount", xlsxMoney, 16, CELL(r.p.Amount)},
    {"Match basis", xlsxText, 40, CELL(r.p.MatchType)},
};
}  // namespace past

namespace provenance {
struct R {
  const O& o;
  const SourceRef& s;
};
// An opportunity with two source references takes two rows, each with its own external ID,
// retrieval time and URL, while title and number repeat.
const ExportColumn<R> kColumns[] = {
    {"Opportunity", xlsxText, 48, CELL(r.o.Title)},
    {"Solicitation #", xlsxText, 18, CELL(r.o.Number)},
    {"Source", xlsxText, 26, CELL(r.s.Source)},
    {"Source class", xlsxText, 20, CELL(r.s.SourceClass)},
    {"External ID", xlsxText, 20, CELL(r.s.ExternalID)},
    {"Retrieved", xlsxDateTime, 20, CELL(r.s.RetrievedAt)},
    {"URL", xlsxText, 55, CELL(r.s.URL)},
};
}  // namespace provenance

namespace health {
using R = SourceHealth;
// Resembles the funded-source table but also has Class, New and Changed, which are read from
// SourceHealth.
const ExportColumn<R> kColumns[] = {
    {"Source", xlsxText, 30, CELL(r.Name)},
    {"Class", xlsxText, 20, CELL(r.Class)},
    {"Status", xlsxText, 14, CELL(r.Status)},
    {"Records", xlsxInteger, 10, CELL(r.Count)},
    {"New", xlsxInteger, 8, CELL(r.New)},
    {"Changed", xlsxInteger, 9, CELL(r.Changed)},
    {"Needs retry", xlsxYesNo, 11, CELL(yesNo(r.NeedsRetry))},
    {"Consecutive failures", xlsxInteger, 17, CELL(r.ConsecutiveFailures)},
    {"Last checked", xlsxDateTime, 20, CELL(r.LastChecked)},
    {"Last success", xlsxDateTime, 20, CELL(r.LastSuccess)},
    {"Method", xlsxText, 65, CELL(r.Method)},
    {"Message", xlsxText, 65, CELL(r.Message)},
    {"URL", xlsxText, 55, CELL(r.URL)},
};
}  // namespace health

#undef CELL

}  // namespace

// Applies no filter and adds nothing to meta: the caller decides which opportunities appear and
// what the heading text says. The pointers must stay valid until the sheet has been written.
xlsxSheetData opportunityCoreSheet(std::string name, std::string title, std::string meta,
                                   std::vector<const Opportunity*> opportunities) {
  std::span<const ExportColumn<O>> columns(core::kColumns);
  xlsxSheetData sheet = exportSheet(std::move(name), std::move(title), std::move(meta), columns);
  // Moves the list into shared ownership, so the rows do not depend on the caller's vector. Only
  // the pointers are owned, not the opportunities. The identity lambda returns a reference to
  // avoid copying a full record per row.
  streamRecordRows(sheet, columns,
                   std::make_shared<const std::vector<const O*>>(std::move(opportunities)),
                   [](const O& o) -> const O& { return o; });
  return sheet;
}

// Takes no query and covers every source in the state. opportunityExportSheets does not include
// this sheet; the sources export does.
xlsxSheetData sourceHealthSheet(const State& state, const std::string& meta) {
  std::span<const ExportColumn<SourceHealth>> columns(health::kColumns);
  xlsxSheetData sheet = exportSheet("Source Health", "Opportunity Source Health", meta, columns);
  for (const SourceHealth& row : state.Sources) appendExportRow(sheet, columns, row);
  return sheet;
}

std::vector<xlsxSheetData> opportunityExportSheets(const State& state, const ExportQuery& query,
                                                   const std::string& meta) {
  // Used by the filter now and by the match rows during writing, so it is shared instead of being
  // a plain local.
  auto lookup = std::make_shared<const ExportLookup>(state);
  // Pointers to the opportunities that pass the query, owned jointly so that the detail sheets can
  // still walk them after this function returns.
  SharedRecords<O> kept = std::make_shared<const std::vector<const O*>>(
      filterOpportunitiesForExport(state, query, *lookup));
  std::span<const ExportColumn<match::R>> matchColumns(match::kColumns);
  std::span<const ExportColumn<team::R>> teamColumns(team::kColumns);
  std::span<const ExportColumn<past::R>> pastColumns(past::kColumns);
  std::span<const ExportColumn<provenance::R>> sourceColumns(provenance::kColumns);

  std::vector<xlsxSheetData> sheets;
  // One place for each of the five sheets, so adding the later ones does not move those already
  // referenced.
  sheets.reserve(5);
  // Passing *kept copies the pointer list, not the opportunities. It cannot be moved out, because
  // it is const and the detail sheets below still need it. This is the only sheet whose meta text
  // mentions the query.
  sheets.push_back(opportunityCoreSheet("Opportunities", "Funding Opportunities",
                                        metaWithFilter(meta, query), *kept));
  auto& matches = sheets.emplace_back(
      exportSheet("Faculty Matches", "Opportunity ↔ Faculty Match Evidence", meta, matchColumns));
  // The first lambda picks the nested list and the second turns each element into a row, so an
  // opportunity without matches has nothing to contribute here. Returning const auto& keeps the
  // list from being copied.
  streamDetailRows(
      matches, matchColumns, kept, [](const O& o) -> const auto& { return o.Matches; },
      [lookup](const O& o, const FacultyMatch& m) {
        return match::R{o, m, *lookup};
      });
  auto& teams =
      sheets.emplace_back(exportSheet("Teams", "Team Recommendations", meta, teamColumns));
  // Needs no captured lookup, since team rows read names and departments that are already stored
  // as text.
  streamDetailRows(
      teams, teamColumns, kept, [](const O& o) -> const auto& { return o.Teams; },
      [](const O& o, const TeamRecommendation& t) {
        return team::R{o, t};
      });
  // The variable shares its name with the past namespace. The past::R below still names the row
  // type, because lookup before :: skips variables.
  auto& past = sheets.emplace_back(
      exportSheet("Past Recipients", "Verified Past Program Recipients", meta, pastColumns));
  streamDetailRows(
      past, pastColumns, kept, [](const O& o) -> const auto& { return o.PastRecipients; },
      [](const O& o, const PastAwardRecipient& p) {
        return past::R{o, p};
      });
  auto& sources = sheets.emplace_back(
      exportSheet("Source Provenance", "Opportunity Source Provenance", meta, sourceColumns));
  // The row lambda captures nothing; it only pairs two references into state.
  streamDetailRows(
      sources, sourceColumns, kept, [](const O& o) -> const auto& { return o.SourceRefs; },
      [](const O& o, const SourceRef& s) {
        return provenance::R{o, s};
      });
  return sheets;
}

}  // namespace orvanta
