/*
 * Turns the stored opportunities into five sheets of raw records: one for the opportunities and
 * one for each of four nested lists, namely source references, faculty matches, teams and past
 * recipients. All five draw on one shared record list and differ in the list they pick and the row
 * struct they build. PARENT_COLUMNS repeats the opportunity's ID, title and number in each detail
 * row, so the sheets can be joined on Opportunity ID. The sheets come back with row functions
 * attached, and those run later, when the workbook is written.
 */
#include "reports/export_columns.hpp"
#include "reports/export_datasets.hpp"
#include "reports/export_lookup.hpp"

namespace orvanta {

namespace {

#define CELL EXPORT_CELL

namespace opportunity {
using R = Opportunity;
// The Opportunity itself is the row. Its last four columns count the lists that feed the detail
// sheets, so an opportunity with three teams shows 3 under Teams and has its three entries in Raw
// Teams. Tags has no sheet of its own and is joined into one cell. Historical is a column and not
// a filter, so past opportunities stay in the list.
const ExportColumn<R> kColumns[] = {
    {"ID", xlsxText, 34, CELL(r.ID)},
    {"Title", xlsxText, 60, CELL(r.Title)},
    {"Sponsor", xlsxText, 28, CELL(r.Sponsor)},
    {"Agency", xlsxText, 28, CELL(r.Agency)},
    {"Source class", xlsxText, 20, CELL(r.SourceClass)},
    {"Opportunity type", xlsxText, 24, CELL(r.OpportunityType)},
    {"Solicitation #", xlsxText, 18, CELL(r.Number)},
    {"Status", xlsxText, 16, CELL(r.Status)},
    {"Official URL", xlsxText, 55, CELL(r.URL)},
    {"Synopsis", xlsxText, 80, CELL(r.Synopsis)},
    {"Eligibility", xlsxText, 60, CELL(r.Eligibility)},
    {"Directorate", xlsxText, 30, CELL(r.Directorate)},
    {"Posted date", xlsxDate, 12, CELL(r.PostedDate)},
    {"Full deadline", xlsxDate, 14, CELL(r.FullDeadline)},
    {"Preliminary type", xlsxText, 20, CELL(r.PreliminaryType)},
    {"Preliminary required", xlsxYesNo, 18, CELL(r.PreliminaryRequired)},
    {"Preliminary deadline", xlsxDate, 18, CELL(r.PreliminaryDeadline)},
    {"Next action date", xlsxDate, 16, CELL(r.NextActionDate)},
    {"Next action label", xlsxText, 24, CELL(r.NextActionLabel)},
    {"Rolling", xlsxYesNo, 10, CELL(r.Rolling)},
    {"Award floor", xlsxMoney, 15, CELL(r.AwardFloor)},
    {"Award ceiling", xlsxMoney, 15, CELL(r.AwardCeiling)},
    {"Program funding", xlsxMoney, 17, CELL(r.ProgramFunding)},
    {"Expected awards", xlsxInteger, 14, CELL(r.ExpectedAwards)},
    {"Duplicate count", xlsxInteger, 14, CELL(r.DuplicateCount)},
    {"Duplicate reason", xlsxText, 50, CELL(r.DuplicateReason)},
    {"Match score", xlsxScore, 12, CELL(r.MatchScore)},
    {"Team score", xlsxScore, 12, CELL(r.TeamScore)},
    {"Last seen", xlsxDateTime, 20, CELL(r.LastSeen)},
    {"First seen", xlsxDateTime, 20, CELL(r.FirstSeen)},
    {"Changed at", xlsxDateTime, 20, CELL(r.ChangedAt)},
    {"Match fingerprint", xlsxText, 42, CELL(r.MatchFingerprint)},
    {"Priority", xlsxYesNo, 10, CELL(r.Priority)},
    {"Priority at", xlsxDateTime, 20, CELL(r.PriorityAt)},
    {"Tags", xlsxText, 40, CELL(joinSemicolon(r.Tags))},
    {"Verified at", xlsxDateTime, 20, CELL(r.VerifiedAt)},
    {"Verification status", xlsxText, 18, CELL(r.VerificationStatus)},
    {"Verification message", xlsxText, 60, CELL(r.VerificationMessage)},
    {"Historical", xlsxYesNo, 11, CELL(r.Historical)},
    {"Historical query terms", xlsxText, 55, CELL(r.HistoricalQueryTerms)},
    {"Source refs", xlsxInteger, 11, CELL(countOf(r.SourceRefs))},
    {"Faculty matches", xlsxInteger, 13, CELL(countOf(r.Matches))},
    {"Teams", xlsxInteger, 9, CELL(countOf(r.Teams))},
    {"Past recipients", xlsxInteger, 14, CELL(countOf(r.PastRecipients))},
};
}  // namespace opportunity

// Detail rows open with their opportunity's id, title and number.
// clang-format off
#define PARENT_COLUMNS                                    \
  {"Opportunity ID", xlsxText, 34, CELL(r.o.ID)},         \
  {"Opportunity title", xlsxText, 55, CELL(r.o.Title)},   \
  {"Solicitation #", xlsxText, 18, CELL(r.o.Number)}
// clang-format on

namespace raw_opportunity_source {
// PARENT_COLUMNS reads the opportunity as r.o, so the row structs in the detail namespaces below
// keep a member of that name. Both members are references into the state and are valid just as
// long as the stored opportunity.
struct R {
  const Opportunity& o;
  const SourceRef& s;
};
// Source class here belongs to the single reference, while the column of the same heading in the
// main table belongs to the opportunity. The two are read from different records and can differ.
const ExportColumn<R> kColumns[] = {
    PARENT_COLUMNS,
    {"Source", xlsxText, 26, CELL(r.s.Source)},
    {"Source class", xlsxText, 20, CELL(r.s.SourceClass)},
    {"URL", xlsxText, 55, CELL(r.s.URL)},
    {"External ID", xlsxText, 22, CELL(r.s.ExternalID)},
    {"Retrieved at", xlsxDateTime, 20, CELL(r.s.RetrievedAt)},
};
}  // namespace raw_opportunity_source

namespace raw_match {
// Alone among the detail rows of opportunities, this one needs the lookup, as a match holds
// college and department IDs but the sheet also shows their names.
struct R {
  const Opportunity& o;
  const FacultyMatch& m;
  const ExportLookup& lookup;
};
// Faculty name and both IDs are those kept in the match, not those of the current faculty record;
// just the college and department names are looked up, from the IDs in the match. If a person has
// moved since the match was made, the row still shows the earlier department ID. The scores are
// separate stored values, and none is recomputed for the export.
const ExportColumn<R> kColumns[] = {
    PARENT_COLUMNS,
    {"Faculty ID", xlsxText, 28, CELL(r.m.FacultyID)},
    {"Faculty name", xlsxText, 28, CELL(r.m.Name)},
    {"College ID", xlsxText, 22, CELL(r.m.CollegeID)},
    {"College", xlsxText, 36, CELL(r.lookup.collegeNameForExport(r.m.CollegeID))},
    {"Department ID", xlsxText, 24, CELL(r.m.DepartmentID)},
    {"Department", xlsxText, 40, CELL(r.lookup.departmentNameForExport(r.m.DepartmentID))},
    {"Score", xlsxScore, 10, CELL(r.m.Score)},
    {"Rank percentile", xlsxScore, 13, CELL(r.m.RankPercentile)},
    {"Confidence", xlsxScore, 11, CELL(r.m.Confidence)},
    {"Publication max", xlsxScore, 13, CELL(r.m.PublicationMax)},
    {"Publication breadth", xlsxScore, 15, CELL(r.m.PublicationBreadth)},
    {"Topic alignment", xlsxScore, 13, CELL(r.m.TopicAlignment)},
    {"Recent evidence", xlsxScore, 13, CELL(r.m.RecentEvidence)},
    {"Declared alignment", xlsxScore, 15, CELL(r.m.DeclaredAlignment)},
    {"Semantic alignment", xlsxScore, 15, CELL(r.m.SemanticAlignment)},
    {"Award alignment", xlsxScore, 13, CELL(r.m.AwardAlignment)},
    {"Funding track record", xlsxScore, 16, CELL(r.m.FundingTrackRecord)},
    {"Prior award count", xlsxInteger, 14, CELL(r.m.PriorAwardCount)},
    {"Prior award funding", xlsxMoney, 17, CELL(r.m.PriorAwardFunding)},
    {"Prior program recipient", xlsxYesNo, 19, CELL(r.m.PriorProgramRecipient)},
    {"Reasons", xlsxText, 60, CELL(joinSemicolon(r.m.Reasons))},
    {"Themes", xlsxText, 45, CELL(joinSemicolon(r.m.Themes))},
    {"Evidence publications", xlsxText, 70, CELL(joinSemicolon(r.m.EvidencePublications))},
};
}  // namespace raw_match

namespace raw_team {
// A whole team is one row, so this sheet has fewer rows than one that lists members: a team of
// four people still takes one line.
struct R {
  const Opportunity& o;
  const TeamRecommendation& t;
};
// Faculty IDs, names and departments are lists within the team and are joined one by one into
// three cells. They come from the recommendation itself, so no lookup is needed even for the
// departments.
const ExportColumn<R> kColumns[] = {
    PARENT_COLUMNS,
    {"Rank", xlsxInteger, 8, CELL(r.t.Rank)},
    {"Score", xlsxScore, 10, CELL(r.t.Score)},
    {"Mode", xlsxText, 16, CELL(r.t.Mode)},
    {"Coverage score", xlsxScore, 13, CELL(r.t.CoverageScore)},
    {"Member fit score", xlsxScore, 14, CELL(r.t.MemberFitScore)},
    {"Complementarity", xlsxScore, 15, CELL(r.t.Complementarity)},
    {"Cohesion score", xlsxScore, 13, CELL(r.t.CohesionScore)},
    {"Novelty score", xlsxScore, 12, CELL(r.t.NoveltyScore)},
    {"Faculty IDs", xlsxText, 55, CELL(joinSemicolon(r.t.FacultyIDs))},
    {"Faculty names", xlsxText, 55, CELL(joinSemicolon(r.t.FacultyNames))},
    {"Departments", xlsxText, 50, CELL(joinSemicolon(r.t.Departments))},
    {"Rationale", xlsxText, 70, CELL(r.t.Rationale)},
    {"Ideas", xlsxText, 70, CELL(joinSemicolon(r.t.Ideas))},
};
}  // namespace raw_team

namespace raw_past {
// Links a past award's recipient to the opportunity. Here p is the recipient, unlike the p of the
// faculty export's rows.
struct R {
  const Opportunity& o;
  const PastAwardRecipient& p;
};
// The award's ID, title, sponsor and amount are read from the linkage record and not from the
// funded projects in the state, so the row can be filled whether or not that award is stored
// there. Sponsor is thus the award's, not the opportunity's.
const ExportColumn<R> kColumns[] = {
    PARENT_COLUMNS,
    {"Faculty ID", xlsxText, 28, CELL(r.p.FacultyID)},
    {"Faculty name", xlsxText, 28, CELL(r.p.FacultyName)},
    {"Role", xlsxText, 16, CELL(r.p.Role)},
    {"Award ID", xlsxText, 22, CELL(r.p.AwardID)},
    {"Award title", xlsxText, 60, CELL(r.p.AwardTitle)},
    {"Sponsor", xlsxText, 28, CELL(r.p.Sponsor)},
    {"Amount", xlsxMoney, 16, CELL(r.p.Amount)},
    {"Match type", xlsxText, 40, CELL(r.p.MatchType)},
};
}  // namespace raw_past

#undef PARENT_COLUMNS
#undef CELL

}  // namespace

// The rows are made while the workbook is written: a complete dataset would
// otherwise hold every cell of the state at once. The lookup and the state
// outlive the writing.
std::vector<xlsxSheetData> rawOpportunityExportSheets(const State& state, const std::string& meta) {
  // Shared ownership lets the match rows use the lookup after this function has returned. It is
  // built here once, so the rows don't each have to search the state for names.
  auto lookup = std::make_shared<const ExportLookup>(state);
  // The five sheets share this list, so a parent ID in a detail sheet refers to an opportunity
  // that Raw Opportunities lists too.
  SharedRecords<Opportunity> all = allRecords<Opportunity>(state.Opportunities);
  // Each span views a static array and so outlives this call, which the deferred row functions
  // depend on.
  std::span<const ExportColumn<Opportunity>> columns(opportunity::kColumns);
  std::span<const ExportColumn<raw_opportunity_source::R>> sourceColumns(
      raw_opportunity_source::kColumns);
  std::span<const ExportColumn<raw_match::R>> matchColumns(raw_match::kColumns);
  std::span<const ExportColumn<raw_team::R>> teamColumns(raw_team::kColumns);
  std::span<const ExportColumn<raw_past::R>> pastColumns(raw_past::kColumns);

  std::vector<xlsxSheetData> sheets;
  // One place for each of the five sheets added below. emplace_back returns references into this
  // vector, and growth beyond the reserved room would move the sheets and invalidate them, so a
  // new sheet means a higher number.
  sheets.reserve(5);
  auto& opportunities = sheets.emplace_back(
      exportSheet("Raw Opportunities", "Raw Opportunity Records", meta, columns));
  // The identity function itself serves here because the table's row type is Opportunity.
  streamRecordRows(opportunities, columns, all, itself<Opportunity>);
  auto& sources = sheets.emplace_back(
      exportSheet("Raw Source Refs", "Raw Opportunity Source References", meta, sourceColumns));
  // The first lambda must return a reference, as the explicit const auto& makes it do. With plain
  // deduction it would return a copy of SourceRefs, and the s of each row would refer to an
  // element of that temporary list.
  streamDetailRows(
      sources, sourceColumns, all, [](const Opportunity& o) -> const auto& { return o.SourceRefs; },
      [](const Opportunity& o, const SourceRef& s) {
        return raw_opportunity_source::R{o, s};
      });
  auto& matches = sheets.emplace_back(exportSheet(
      "Raw Faculty Matches", "Raw Opportunity Faculty Match Records", meta, matchColumns));
  // This is the one row function here that captures lookup, and it does so by value: the copied
  // shared_ptr owns the object that the reference in raw_match::R points to.
  streamDetailRows(
      matches, matchColumns, all, [](const Opportunity& o) -> const auto& { return o.Matches; },
      [lookup](const Opportunity& o, const FacultyMatch& m) {
        return raw_match::R{o, m, *lookup};
      });
  auto& teams = sheets.emplace_back(
      exportSheet("Raw Teams", "Raw Opportunity Team Recommendation Records", meta, teamColumns));
  // No capture is needed, since the row refers just to the opportunity and one of its teams; both
  // belong to the state. The sheet for past recipients works the same way.
  streamDetailRows(
      teams, teamColumns, all, [](const Opportunity& o) -> const auto& { return o.Teams; },
      [](const Opportunity& o, const TeamRecommendation& t) {
        return raw_team::R{o, t};
      });
  auto& past = sheets.emplace_back(
      exportSheet("Raw Past Recipients", "Raw Past Recipient Linkage Records", meta, pastColumns));
  streamDetailRows(
      past, pastColumns, all, [](const Opportunity& o) -> const auto& { return o.PastRecipients; },
      [](const Opportunity& o, const PastAwardRecipient& p) {
        return raw_past::R{o, p};
      });
  return sheets;
}

}  // namespace orvanta
