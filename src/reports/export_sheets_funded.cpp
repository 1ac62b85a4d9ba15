/*
 * Builds the funded-project export: one sheet of awards, one of award and faculty pairs, one of
 * fiscal-year amounts and one on the health of the funding sources. The projects are filtered
 * once, and the three project sheets stream their rows from that shared list. The health sheet
 * ignores the query and is filled immediately; it has its own function because the sources export
 * uses it too. Streamed rows refer to records in State, which must outlive the writing of the
 * workbook.
 */
#include "reports/export_columns.hpp"
#include "reports/export_lookup.hpp"
#include "reports/export_sheets.hpp"

namespace orvanta {

namespace {

#define CELL EXPORT_CELL

namespace award {
using R = FundedProject;
// Gives each person as name and role, so FacultyName "Ada" with Role "PI" becomes "Ada (PI)". An
// empty role still leaves the brackets, as in "Ada ()".
std::string rolesWithNames(const R& r) {
  return joinEach(r.Faculty, [](const FundedProjectFacultyRole& role) {
    return role.FacultyName + " (" + role.Role + ")";
  });
}
// The project itself serves as the row, since no cell needs the lookup. Faculty and Faculty roles
// walk the same list, once for the names alone and once with the roles added.
const ExportColumn<R> kColumns[] = {
    {"Source", xlsxText, 24, CELL(r.Source)},
    {"Project title", xlsxText, 60, CELL(r.Title)},
    {"Sponsor", xlsxText, 28, CELL(r.Sponsor)},
    {"Agency", xlsxText, 26, CELL(r.Agency)},
    {"Program", xlsxText, 35, CELL(r.Program)},
    {"Award #", xlsxText, 18, CELL(r.AwardNumber)},
    {"Project #", xlsxText, 18, CELL(r.ProjectNumber)},
    {"Award amount", xlsxMoney, 16, CELL(r.AwardAmount)},
    {"Attributed amount", xlsxMoney, 17, CELL(r.AttributedAmount)},
    {"Latest FY amount", xlsxMoney, 16, CELL(r.LatestFYAmount)},
    {"Start date", xlsxDate, 12, CELL(r.StartDate)},
    {"End date", xlsxDate, 12, CELL(r.EndDate)},
    {"Status", xlsxText, 16, CELL(r.Status)},
    {"Organization", xlsxText, 35, CELL(r.Organization)},
    {"At QRU", xlsxYesNo, 10, CELL(yesNo(r.AtQRU))},
    {"Faculty", xlsxText, 45,
     CELL(joinEach(r.Faculty, [](const FundedProjectFacultyRole& f) { return f.FacultyName; }))},
    {"Faculty roles", xlsxText, 55, CELL(rolesWithNames(r))},
    {"Abstract", xlsxText, 70, CELL(r.Abstract)},
    {"Source external ID", xlsxText, 20, CELL(r.SourceExternalID)},
    {"Source verified", xlsxDateTime, 20, CELL(r.SourceVerifiedAt)},
    {"Source URL", xlsxText, 55, CELL(r.SourceURL)},
    {"Manual", xlsxYesNo, 9, CELL(yesNo(r.Manual))},
    {"User edited", xlsxYesNo, 11, CELL(yesNo(r.UserEdited))},
    {"Notes", xlsxText, 45, CELL(r.Notes)},
    {"Created", xlsxDateTime, 20, CELL(r.CreatedAt)},
    {"Updated", xlsxDateTime, 20, CELL(r.UpdatedAt)},
};
}  // namespace award

namespace role {
struct R {
  const FundedProject& p;
  const FundedProjectFacultyRole& f;
  const ExportLookup& lookup;
};
// Has no money column: a project with three people takes three rows here, and an amount would be
// repeated on each of them.
const ExportColumn<R> kColumns[] = {
    {"Source", xlsxText, 24, CELL(r.p.Source)},
    {"Project title", xlsxText, 60, CELL(r.p.Title)},
    {"Award #", xlsxText, 18, CELL(r.p.AwardNumber)},
    {"Faculty", xlsxText, 28, CELL(r.f.FacultyName)},
    // A person id resolves to that person's department.
    {"Department", xlsxText, 38, CELL(r.lookup.departmentNameForExport(r.f.FacultyID))},
    {"Role", xlsxText, 14, CELL(r.f.Role)},
    {"Confidence", xlsxScore, 11, CELL(r.f.Confidence)},
    {"Match basis", xlsxText, 45, CELL(r.f.MatchBasis)},
    {"Source person ID", xlsxText, 20, CELL(r.f.SourcePersonID)},
    {"Source email", xlsxText, 28, CELL(r.f.SourceEmail)},
};
}  // namespace role

namespace fiscal {
struct R {
  const FundedProject& p;
  const FiscalAmount& a;
};
// The project columns repeat on each row, so a project with amounts for 2021 and 2022 appears
// twice with the same title and award number.
const ExportColumn<R> kColumns[] = {
    {"Source", xlsxText, 24, CELL(r.p.Source)},
    {"Project title", xlsxText, 60, CELL(r.p.Title)},
    {"Award #", xlsxText, 18, CELL(r.p.AwardNumber)},
    {"Fiscal year", xlsxNumber, 12, CELL(r.a.FiscalYear)},
    {"Amount", xlsxMoney, 16, CELL(r.a.Amount)},
};
}  // namespace fiscal

namespace source {
using R = FundedProjectSourceHealth;
// Needs no lookup, so the stored health record is the row.
const ExportColumn<R> kColumns[] = {
    {"Source", xlsxText, 32, CELL(r.Name)},
    {"Status", xlsxText, 14, CELL(r.Status)},
    {"Records", xlsxInteger, 10, CELL(r.Count)},
    {"Needs retry", xlsxYesNo, 11, CELL(yesNo(r.NeedsRetry))},
    {"Consecutive failures", xlsxInteger, 17, CELL(r.ConsecutiveFailures)},
    {"Last checked", xlsxDateTime, 20, CELL(r.LastChecked)},
    {"Last success", xlsxDateTime, 20, CELL(r.LastSuccess)},
    {"Method", xlsxText, 70, CELL(r.Method)},
    {"Message", xlsxText, 65, CELL(r.Message)},
    {"URL", xlsxText, 55, CELL(r.URL)},
};
}  // namespace source

#undef CELL

}  // namespace

// Appends the rows before returning, so unlike the streamed sheets it does not read the source
// list again during writing.
xlsxSheetData fundedSourceSheet(const State& state, const std::string& meta) {
  std::span<const ExportColumn<source::R>> columns(source::kColumns);
  xlsxSheetData sheet =
      exportSheet("Funding Sources", "Funded-Project Source Health", meta, columns);
  for (const FundedProjectSourceHealth& row : state.FundedProjectSources) {
    appendExportRow(sheet, columns, row);
  }
  return sheet;
}

std::vector<xlsxSheetData> fundedProjectExportSheets(const State& state, const ExportQuery& query,
                                                     const std::string& meta) {
  auto lookup = std::make_shared<const ExportLookup>(state);
  // One list of pointers into state serves three sheets, so they cover the same projects. The
  // shared pointer lets it last beyond this function.
  SharedRecords<FundedProject> kept = std::make_shared<const std::vector<const FundedProject*>>(
      filterFundedProjectsForExport(state, query, *lookup));
  std::span<const ExportColumn<award::R>> awardColumns(award::kColumns);
  std::span<const ExportColumn<role::R>> roleColumns(role::kColumns);
  std::span<const ExportColumn<fiscal::R>> fiscalColumns(fiscal::kColumns);

  std::vector<xlsxSheetData> sheets;
  // Counts the three emplace_back calls and the final push_back. With room for four, the
  // references taken below are not invalidated by reallocation.
  sheets.reserve(4);
  auto& awards = sheets.emplace_back(exportSheet("Funded Projects", "Funded Projects Intelligence",
                                                 metaWithFilter(meta, query), awardColumns));
  // The row is the record itself. The spelled-out reference return type avoids copying a whole
  // project, with its nested lists, for each row.
  streamRecordRows(awards, awardColumns, kept,
                   [](const FundedProject& p) -> const FundedProject& { return p; });
  auto& roles = sheets.emplace_back(
      exportSheet("Award Faculty", "Award ↔ Faculty Associations", meta, roleColumns));
  // Only this sheet resolves department names, so only its lambda captures the lookup and keeps it
  // alive.
  streamDetailRows(
      roles, roleColumns, kept, [](const FundedProject& p) -> const auto& { return p.Faculty; },
      [lookup](const FundedProject& p, const FundedProjectFacultyRole& f) {
        return role::R{p, f, *lookup};
      });
  // This local has the same name as the fiscal namespace. The fiscal::R below still compiles
  // because name lookup before :: ignores variables.
  auto& fiscal = sheets.emplace_back(
      exportSheet("Fiscal Amounts", "Fiscal-Year Funding Amounts", meta, fiscalColumns));
  streamDetailRows(
      fiscal, fiscalColumns, kept,
      [](const FundedProject& p) -> const auto& { return p.FiscalAmounts; },
      [](const FundedProject& p, const FiscalAmount& a) {
        return fiscal::R{p, a};
      });
  // The health sheet gets the plain meta, as the query does not narrow it.
  sheets.push_back(fundedSourceSheet(state, meta));
  return sheets;
}

}  // namespace orvanta
