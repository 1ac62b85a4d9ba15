/*
 * Builds the four sheets of the faculty export: profiles, expertise topics, publications and
 * departments. Each sheet pairs a small row struct with a column table whose cell expressions read
 * that row. The people are filtered once and the same kept list feeds the first three sheets, so
 * they agree on who is included. Those rows are streamed through lambdas that share ownership of
 * the name lookup, whereas department rows are appended at once from the full list. Rows refer to
 * records inside State, so the State must stay alive until the workbook has been written.
 */
#include "reports/export_columns.hpp"
#include "reports/export_lookup.hpp"
#include "reports/export_sheets.hpp"

namespace orvanta {

namespace {

// Shortens the tables below. The wrapped expression reads the current row as r, a name the macro
// itself supplies.
#define CELL EXPORT_CELL

namespace profile {
// A short-lived view of one person, built for each row. It owns nothing, so both referenced
// objects must outlive the cell reads.
struct R {
  const Faculty& f;
  const ExportLookup& lookup;
  // Returns a reference so that the many cells reading the nested profile do not copy it each
  // time.
  const ExpertiseProfile& x() const { return f.Expertise; }
};
// Institution and College are both resolved from CollegeID while Department comes from
// DepartmentID, so neither is derived from the other. Counts use xlsxInteger but the year uses
// xlsxNumber, as in the publication table.
const ExportColumn<R> kColumns[] = {
    {"Name", xlsxText, 28, CELL(r.f.Name)},
    {"Institution", xlsxText, 36, CELL(r.lookup.institutionNameForCollegeExport(r.f.CollegeID))},
    {"College", xlsxText, 36, CELL(r.lookup.collegeNameForExport(r.f.CollegeID))},
    {"Department", xlsxText, 38, CELL(r.lookup.departmentNameForExport(r.f.DepartmentID))},
    {"Title", xlsxText, 30, CELL(r.f.Title)},
    {"Role class", xlsxText, 14, CELL(r.f.RoleClass)},
    {"Included in matching", xlsxYesNo, 17, CELL(yesNo(r.f.Enabled))},
    {"Email", xlsxText, 28, CELL(r.f.Email)},
    {"Profile URL", xlsxText, 50, CELL(r.f.ProfileURL)},
    {"Declared research", xlsxText, 60, CELL(r.f.Research)},
    {"Directory status", xlsxText, 26, CELL(r.f.DirectoryStatus)},
    {"Directory last seen", xlsxDateTime, 20, CELL(r.f.DirectoryLastSeen)},
    {"Profile status", xlsxText, 18, CELL(r.x().Status)},
    {"Evidence source", xlsxText, 24, CELL(r.x().Source)},
    {"OpenAlex author ID", xlsxText, 24, CELL(r.x().OpenAlexAuthorID)},
    {"ORCID", xlsxText, 22, CELL(r.x().ORCID)},
    {"Identity confidence", xlsxScore, 15, CELL(r.x().IdentityConfidence)},
    {"Evidence confidence", xlsxScore, 15, CELL(r.x().EvidenceConfidence)},
    {"Publication count", xlsxInteger, 14, CELL(r.x().PublicationCount)},
    {"Recent publications", xlsxInteger, 16, CELL(r.x().RecentPublicationCount)},
    {"Latest publication year", xlsxNumber, 16, CELL(r.x().LatestPublicationYear)},
    {"OpenAlex status", xlsxText, 16, CELL(r.x().OpenAlexValidationStatus)},
    {"OpenAlex last attempt", xlsxDateTime, 20, CELL(r.x().OpenAlexLastAttemptAt)},
    {"OpenAlex matched", xlsxDateTime, 20, CELL(r.x().OpenAlexValidatedAt)},
    {"OpenAlex identity conf.", xlsxScore, 17, CELL(r.x().OpenAlexIdentityConfidence)},
    {"OpenAlex evidence conf.", xlsxScore, 18, CELL(r.x().OpenAlexEvidenceConfidence)},
    {"Crossref status", xlsxText, 16, CELL(r.x().CrossrefValidationStatus)},
    {"Crossref last attempt", xlsxDateTime, 20, CELL(r.x().CrossrefLastAttemptAt)},
    {"Crossref matched", xlsxDateTime, 20, CELL(r.x().CrossrefValidatedAt)},
    {"Crossref identity conf.", xlsxScore, 17, CELL(r.x().CrossrefIdentityConfidence)},
    {"Crossref evidence conf.", xlsxScore, 18, CELL(r.x().CrossrefEvidenceConfidence)},
    {"Expertise summary", xlsxText, 60, CELL(r.x().Summary)},
    {"Profile updated", xlsxDateTime, 20, CELL(r.x().UpdatedAt)},
    {"Validated", xlsxDateTime, 20, CELL(r.x().ValidatedAt)},
};
}  // namespace profile

namespace topic {
struct R {
  const Faculty& f;
  const ExpertiseTopic& t;
  const ExportLookup& lookup;
};
// Nothing here drops topics flagged Deleted, so they get rows like the others and the last column
// tells them apart.
const ExportColumn<R> kColumns[] = {
    {"Faculty", xlsxText, 28, CELL(r.f.Name)},
    {"Department", xlsxText, 38, CELL(r.lookup.departmentNameForExport(r.f.DepartmentID))},
    {"Topic", xlsxText, 36, CELL(r.t.Name)},
    {"Original topic", xlsxText, 36, CELL(r.t.OriginalName)},
    {"Provider", xlsxText, 16, CELL(r.t.Source)},
    {"Field", xlsxText, 28, CELL(r.t.Field)},
    {"Subfield", xlsxText, 28, CELL(r.t.Subfield)},
    {"Domain", xlsxText, 28, CELL(r.t.Domain)},
    {"Weight", xlsxScore, 10, CELL(r.t.Weight)},
    {"Work count", xlsxInteger, 11, CELL(r.t.WorkCount)},
    {"Recent work count", xlsxInteger, 15, CELL(r.t.RecentWorkCount)},
    {"User edited", xlsxYesNo, 12, CELL(yesNo(r.t.UserEdited))},
    {"Deleted", xlsxYesNo, 10, CELL(yesNo(r.t.Deleted))},
};
}  // namespace topic

namespace publication {
struct R {
  const Faculty& f;
  const PublicationEvidence& p;
  const ExportLookup& lookup;
};
// TopicNames is a list; joining it into one cell keeps a publication with several topics on a
// single row.
const ExportColumn<R> kColumns[] = {
    {"Faculty", xlsxText, 28, CELL(r.f.Name)},
    {"Department", xlsxText, 38, CELL(r.lookup.departmentNameForExport(r.f.DepartmentID))},
    {"Publication", xlsxText, 60, CELL(r.p.Title)},
    {"Year", xlsxNumber, 9, CELL(r.p.Year)},
    {"Venue", xlsxText, 34, CELL(r.p.Venue)},
    {"DOI", xlsxText, 32, CELL(r.p.DOI)},
    {"Cited by", xlsxInteger, 10, CELL(r.p.CitedByCount)},
    {"Provider", xlsxText, 16, CELL(r.p.Source)},
    {"Topics", xlsxText, 50, CELL(joinSemicolon(r.p.TopicNames))},
    {"Abstract", xlsxText, 70, CELL(r.p.Abstract)},
};
}  // namespace publication

namespace department {
// Starts from a department instead of a person, so a department without any faculty can still form
// a row.
struct R {
  const Department& d;
  const ExportLookup& lookup;
};
const ExportColumn<R> kColumns[] = {
    {"Institution", xlsxText, 36, CELL(r.lookup.institutionNameForCollegeExport(r.d.CollegeID))},
    {"College", xlsxText, 36, CELL(r.lookup.collegeNameForExport(r.d.CollegeID))},
    {"Department", xlsxText, 38, CELL(r.d.Name)},
    {"Enabled", xlsxYesNo, 10, CELL(yesNo(r.d.Enabled))},
    {"Faculty directory", xlsxText, 55, CELL(r.d.DirectoryURL)},
    {"Research URL", xlsxText, 50, CELL(r.d.ResearchURL)},
    {"Last status", xlsxText, 32, CELL(r.d.LastStatus)},
    {"Last count", xlsxInteger, 11, CELL(r.d.LastCount)},
    {"Last refresh", xlsxDateTime, 20, CELL(r.d.LastRefresh)},
};
}  // namespace department

#undef CELL

}  // namespace

// Only the profile sheet has its meta text extended with the query; the other three receive meta
// unchanged.
std::vector<xlsxSheetData> facultyExportSheets(const State& state, const ExportQuery& query,
                                               const std::string& meta) {
  // Shared because the row lambdas run while the workbook is written, after this function has
  // returned. Each lambda that captures the pointer by value keeps the lookup alive.
  auto lookup = std::make_shared<const ExportLookup>(state);
  // Holds pointers into state, not copies of the records. The filter reads the lookup, so the
  // lookup has to be built first.
  SharedRecords<Faculty> kept = std::make_shared<const std::vector<const Faculty*>>(
      filterFacultyForExport(state, query, *lookup));
  // These spans view tables with static storage, so they stay valid after this function returns.
  std::span<const ExportColumn<profile::R>> profileColumns(profile::kColumns);
  std::span<const ExportColumn<topic::R>> topicColumns(topic::kColumns);
  std::span<const ExportColumn<publication::R>> publicationColumns(publication::kColumns);
  std::span<const ExportColumn<department::R>> departmentColumns(department::kColumns);

  std::vector<xlsxSheetData> sheets;
  // Matches the four emplace_back calls below, so the vector does not reallocate and the
  // references to its elements stay valid. Raise it when adding a sheet.
  sheets.reserve(4);
  auto& profiles =
      sheets.emplace_back(exportSheet("Faculty Profiles", "Faculty & Researcher Profiles",
                                      metaWithFilter(meta, query), profileColumns));
  streamRecordRows(profiles, profileColumns, kept, [lookup](const Faculty& f) {
    return profile::R{f, *lookup};
  });
  auto& topics = sheets.emplace_back(
      exportSheet("Expertise Topics", "Evidence-Derived Expertise Topics", meta, topicColumns));
  // Each row is built from one person and one topic: two people with 3 and 0 topics give two
  // profile rows but three topic rows. The explicit const auto& return type matters, since a plain
  // lambda would return a copy of the whole list.
  streamDetailRows(
      topics, topicColumns, kept,
      [](const Faculty& f) -> const auto& { return f.Expertise.Topics; },
      [lookup](const Faculty& f, const ExpertiseTopic& t) {
        return topic::R{f, t, *lookup};
      });
  auto& publications = sheets.emplace_back(
      exportSheet("Publications", "Publication Evidence", meta, publicationColumns));
  streamDetailRows(
      publications, publicationColumns, kept,
      [](const Faculty& f) -> const auto& { return f.Expertise.Publications; },
      [lookup](const Faculty& f, const PublicationEvidence& p) {
        return publication::R{f, p, *lookup};
      });
  auto& departments = sheets.emplace_back(
      exportSheet("Departments", "Department Directory Status", meta, departmentColumns));
  // Covers every department whatever the query selects, including those with no kept person.
  for (const Department& d : state.Departments) {
    appendExportRow(departments, departmentColumns, {d, *lookup});
  }
  return sheets;
}

}  // namespace orvanta
