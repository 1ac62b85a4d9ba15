/*
 * Turns the funded-project part of the state into six sheets of raw records. Three of them draw on
 * one shared list of awards: the awards themselves, their faculty associations and their yearly
 * amounts, with row functions that run while the workbook is written. The other three list source
 * health, rejected matches and deleted keys straight from the state. Column tables describe the
 * cells, and AWARD_COLUMNS gives both detail tables the same leading columns, so their rows can be
 * joined to an award by Project ID.
 */
#include "reports/export_columns.hpp"
#include "reports/export_datasets.hpp"
#include "reports/export_lookup.hpp"

namespace orvanta {

namespace {

#define CELL EXPORT_CELL

namespace raw_award {
using R = FundedProject;
// The FundedProject itself is the row. Faculty and FiscalAmounts appear just as counts, taken from
// the same lists that feed the two detail sheets: an award with two people and five yearly amounts
// shows 2 and 5 here. The three amounts are separate stored values; none is computed from the
// others.
const ExportColumn<R> kColumns[] = {
    {"ID", xlsxText, 34, CELL(r.ID)},
    {"Title", xlsxText, 65, CELL(r.Title)},
    {"Sponsor", xlsxText, 28, CELL(r.Sponsor)},
    {"Agency", xlsxText, 28, CELL(r.Agency)},
    {"Program", xlsxText, 40, CELL(r.Program)},
    {"Award number", xlsxText, 20, CELL(r.AwardNumber)},
    {"Project number", xlsxText, 20, CELL(r.ProjectNumber)},
    {"Award amount", xlsxMoney, 16, CELL(r.AwardAmount)},
    {"Attributed amount", xlsxMoney, 17, CELL(r.AttributedAmount)},
    {"Latest FY amount", xlsxMoney, 16, CELL(r.LatestFYAmount)},
    {"Start date", xlsxDate, 12, CELL(r.StartDate)},
    {"End date", xlsxDate, 12, CELL(r.EndDate)},
    {"Status", xlsxText, 16, CELL(r.Status)},
    {"Organization", xlsxText, 38, CELL(r.Organization)},
    {"At QRU", xlsxYesNo, 10, CELL(r.AtQRU)},
    {"Abstract", xlsxText, 80, CELL(r.Abstract)},
    {"Source", xlsxText, 24, CELL(r.Source)},
    {"Source URL", xlsxText, 55, CELL(r.SourceURL)},
    {"Source external ID", xlsxText, 24, CELL(r.SourceExternalID)},
    {"Source verified at", xlsxDateTime, 20, CELL(r.SourceVerifiedAt)},
    {"Manual", xlsxYesNo, 9, CELL(r.Manual)},
    {"User edited", xlsxYesNo, 11, CELL(r.UserEdited)},
    {"Notes", xlsxText, 55, CELL(r.Notes)},
    {"Created at", xlsxDateTime, 20, CELL(r.CreatedAt)},
    {"Updated at", xlsxDateTime, 20, CELL(r.UpdatedAt)},
    {"Faculty rows", xlsxInteger, 11, CELL(countOf(r.Faculty))},
    {"Fiscal amount rows", xlsxInteger, 15, CELL(countOf(r.FiscalAmounts))},
};
}  // namespace raw_award

// Award detail rows open with their award's id, title and source keys.
// clang-format off
#define AWARD_COLUMNS                                              \
  {"Project ID", xlsxText, 34, CELL(r.a.ID)},                      \
  {"Project title", xlsxText, 60, CELL(r.a.Title)},                \
  {"Source", xlsxText, 24, CELL(r.a.Source)},                      \
  {"Source external ID", xlsxText, 24, CELL(r.a.SourceExternalID)}
// clang-format on

namespace raw_role {
// One person's association with one award. It is filled as {a, f, *lookup}, and departmentID then
// comes from its default initializer. That initializer reads lookup and f, so both must stay
// declared before it. Being a string held in the row, the ID is looked up once and serves two
// columns.
struct R {
  const FundedProject& a;
  const FundedProjectFacultyRole& f;
  const ExportLookup& lookup;
  // Empty when the person is no longer stored.
  std::string departmentID = lookup.facultyDepartmentID(f.FacultyID);
};
// FacultyName is the name kept with the association, while the department is found through
// FacultyID in the current state. A person who is no longer stored therefore keeps the name in
// this row but has an empty department ID.
const ExportColumn<R> kColumns[] = {
    AWARD_COLUMNS,
    {"Faculty ID", xlsxText, 28, CELL(r.f.FacultyID)},
    {"Faculty name", xlsxText, 28, CELL(r.f.FacultyName)},
    {"Department ID", xlsxText, 24, CELL(r.departmentID)},
    {"Department", xlsxText, 40, CELL(r.lookup.departmentNameForExport(r.departmentID))},
    {"Role", xlsxText, 16, CELL(r.f.Role)},
    {"Confidence", xlsxScore, 11, CELL(r.f.Confidence)},
    {"Match basis", xlsxText, 55, CELL(r.f.MatchBasis)},
    {"Source person ID", xlsxText, 22, CELL(r.f.SourcePersonID)},
    {"Source email", xlsxText, 30, CELL(r.f.SourceEmail)},
};
}  // namespace raw_role

namespace raw_fiscal {
// Has no lookup because its columns need none; AWARD_COLUMNS asks just for a member called a.
struct R {
  const FundedProject& a;
  const FiscalAmount& f;
};
// Gives an award one row per fiscal amount instead of one column per year, so the set of columns
// doesn't depend on the years present. FiscalYear uses xlsxNumber, as the other year columns of
// the raw exports do.
const ExportColumn<R> kColumns[] = {
    AWARD_COLUMNS,
    {"Fiscal year", xlsxNumber, 12, CELL(r.f.FiscalYear)},
    {"Amount", xlsxMoney, 16, CELL(r.f.Amount)},
};
}  // namespace raw_fiscal

namespace raw_source {
using R = FundedProjectSourceHealth;
const ExportColumn<R> kColumns[] = {
    {"ID", xlsxText, 24, CELL(r.ID)},
    {"Name", xlsxText, 38, CELL(r.Name)},
    {"URL", xlsxText, 55, CELL(r.URL)},
    {"Method", xlsxText, 80, CELL(r.Method)},
    {"Status", xlsxText, 18, CELL(r.Status)},
    {"Message", xlsxText, 65, CELL(r.Message)},
    {"Count", xlsxInteger, 10, CELL(r.Count)},
    {"Last checked", xlsxDateTime, 20, CELL(r.LastChecked)},
    {"Last success", xlsxDateTime, 20, CELL(r.LastSuccess)},
    {"Needs retry", xlsxYesNo, 11, CELL(r.NeedsRetry)},
    {"Consecutive failures", xlsxInteger, 17, CELL(r.ConsecutiveFailures)},
};
}  // namespace raw_source

namespace rejected {
using R = RejectedFundedProjectMatch;
// The faculty name is read from the rejection record and not looked up, so the row doesn't depend
// on the person still being stored.
const ExportColumn<R> kColumns[] = {
    {"Source", xlsxText, 24, CELL(r.Source)},
    {"Source external ID", xlsxText, 24, CELL(r.SourceExternalID)},
    {"Faculty ID", xlsxText, 28, CELL(r.FacultyID)},
    {"Faculty name", xlsxText, 28, CELL(r.FacultyName)},
    {"Reason", xlsxText, 65, CELL(r.Reason)},
    {"Rejected at", xlsxDateTime, 20, CELL(r.RejectedAt)},
};
}  // namespace rejected

namespace deleted {
using R = std::string;
// The row is the key string itself, which is why the cell expression is r with no member.
const ExportColumn<R> kColumns[] = {
    {"Deleted key", xlsxText, 70, CELL(r)},
};
}  // namespace deleted

#undef AWARD_COLUMNS
#undef CELL

}  // namespace

// The result isn't self-contained: the first three sheets refer to records in state, so the caller
// must keep state alive and unchanged until they have been written.
std::vector<xlsxSheetData> rawFundedProjectExportSheets(const State& state,
                                                        const std::string& meta) {
  // The award sheets are made while the workbook is written, like the other
  // complete datasets; the lookup and the state outlive the writing.
  auto lookup = std::make_shared<const ExportLookup>(state);
  SharedRecords<FundedProject> all = allRecords<FundedProject>(state.FundedProjects);
  // These spans view static arrays, so the row functions can go on using them after the return.
  std::span<const ExportColumn<FundedProject>> awardColumns(raw_award::kColumns);
  std::span<const ExportColumn<raw_role::R>> roleColumns(raw_role::kColumns);
  std::span<const ExportColumn<raw_fiscal::R>> fiscalColumns(raw_fiscal::kColumns);

  std::vector<xlsxSheetData> sheets;
  // Three streamed sheets and three list sheets. The references returned by emplace_back below
  // point into this vector, and the reserved room keeps them valid while later sheets are added.
  sheets.reserve(6);
  auto& awards = sheets.emplace_back(
      exportSheet("Raw Funded Projects", "Raw Funded Project Records", meta, awardColumns));
  // itself hands the award through unchanged, as the table reads FundedProject directly.
  streamRecordRows(awards, awardColumns, all, itself<FundedProject>);
  auto& roles = sheets.emplace_back(
      exportSheet("Raw Award Faculty", "Raw Award Faculty Association Records", meta, roleColumns));
  // Returning const auto& keeps a.Faculty in place; a copy would leave the role reference in the
  // row pointing into a temporary. The second lambda holds the shared_ptr by value because
  // raw_role::R uses the lookup each time a row is made.
  streamDetailRows(
      roles, roleColumns, all, [](const FundedProject& a) -> const auto& { return a.Faculty; },
      [lookup](const FundedProject& a, const FundedProjectFacultyRole& f) {
        return raw_role::R{a, f, *lookup};
      });
  auto& fiscal = sheets.emplace_back(
      exportSheet("Raw Fiscal Amounts", "Raw Fiscal-Year Funding Records", meta, fiscalColumns));
  // The row function captures nothing: everything that raw_fiscal::R refers to belongs to the
  // award.
  streamDetailRows(
      fiscal, fiscalColumns, all,
      [](const FundedProject& a) -> const auto& { return a.FiscalAmounts; },
      [](const FundedProject& a, const FiscalAmount& f) {
        return raw_fiscal::R{a, f};
      });
  // This and the next two sheets pass the state's own lists without a conversion, since the row
  // type of each table is the stored element type.
  sheets.push_back(listSheet("Raw Funding Sources", "Raw Funding Source Health Records", meta,
                             raw_source::kColumns, state.FundedProjectSources));
  sheets.push_back(listSheet("Raw Rejected Matches", "Raw Rejected Award-to-Faculty Matches", meta,
                             rejected::kColumns, state.RejectedFundedProjectMatches));
  sheets.push_back(listSheet("Raw Deleted Keys", "Raw Deleted Funded-Project Keys", meta,
                             deleted::kColumns, state.DeletedFundedProjectKeys));
  return sheets;
}

}  // namespace orvanta
