/*
 * Turns the stored faculty, departments, colleges and institutions into seven sheets of raw
 * records. Column tables in nested namespaces pair each heading with a cell expression, and a row
 * type R gives those expressions what they read. rawFacultyExportSheets builds one ExportLookup
 * from the state and shares it. appendPeopleSheets runs first and attaches row producers to four
 * sheets that draw on the same faculty list; three plain list sheets follow. Row structs hold
 * references rather than copies, so the state has to stay in place until the workbook has been
 * written.
 */
#include "reports/export_columns.hpp"
#include "reports/export_datasets.hpp"
#include "reports/export_lookup.hpp"

namespace orvanta {

namespace {

// A short local name for the tables below. The expressions inside it call the current row r, and
// the macro is undefined after the last table so that it doesn't reach the export functions.
#define CELL EXPORT_CELL

namespace person {
// One output row for a person. It is an aggregate filled as {f, *lookup}, so the order of the
// members is part of how it is built. It copies nothing and must not outlive the Faculty record or
// the lookup.
struct R {
  const Faculty& f;
  const ExportLookup& lookup;
  // Filled by its default initializer, which reads f, so it has to stay declared after f: members
  // are initialized in declaration order. It lets the columns write r.p.Status in place of
  // r.f.Expertise.Status.
  const ExpertiseProfile& p = f.Expertise;
};
// Both institution columns are derived from CollegeID through the lookup. Lists such as
// IdentityReasons are joined into one cell, while Topics, TopicOverrides and Publications appear
// just as counts, since their entries have sheets of their own. The whole list is passed to
// countOf, so a person with three topics, one of them flagged Deleted, shows 3. Years use
// xlsxNumber and counts use xlsxInteger.
const ExportColumn<R> kColumns[] = {
    {"ID", xlsxText, 28, CELL(r.f.ID)},
    {"Institution ID", xlsxText, 22, CELL(r.lookup.institutionIDForCollegeExport(r.f.CollegeID))},
    {"Institution", xlsxText, 36, CELL(r.lookup.institutionNameForCollegeExport(r.f.CollegeID))},
    {"College ID", xlsxText, 22, CELL(r.f.CollegeID)},
    {"College", xlsxText, 36, CELL(r.lookup.collegeNameForExport(r.f.CollegeID))},
    {"Department ID", xlsxText, 24, CELL(r.f.DepartmentID)},
    {"Department", xlsxText, 40, CELL(r.lookup.departmentNameForExport(r.f.DepartmentID))},
    {"Name", xlsxText, 28, CELL(r.f.Name)},
    {"Title", xlsxText, 30, CELL(r.f.Title)},
    {"Email", xlsxText, 28, CELL(r.f.Email)},
    {"Profile URL", xlsxText, 55, CELL(r.f.ProfileURL)},
    {"Research", xlsxText, 70, CELL(r.f.Research)},
    {"Role class", xlsxText, 15, CELL(r.f.RoleClass)},
    {"Enabled", xlsxYesNo, 10, CELL(r.f.Enabled)},
    {"Source URL", xlsxText, 55, CELL(r.f.SourceURL)},
    {"Faculty updated at", xlsxDateTime, 20, CELL(r.f.UpdatedAt)},
    {"Manual", xlsxYesNo, 9, CELL(r.f.Manual)},
    {"User edited", xlsxYesNo, 11, CELL(r.f.UserEdited)},
    {"Override key", xlsxText, 34, CELL(r.f.OverrideKey)},
    {"Directory status", xlsxText, 28, CELL(r.f.DirectoryStatus)},
    {"Directory last seen", xlsxDateTime, 20, CELL(r.f.DirectoryLastSeen)},
    {"Expertise status", xlsxText, 18, CELL(r.p.Status)},
    {"OpenAlex author ID", xlsxText, 25, CELL(r.p.OpenAlexAuthorID)},
    {"ORCID", xlsxText, 22, CELL(r.p.ORCID)},
    {"Identity confidence", xlsxScore, 16, CELL(r.p.IdentityConfidence)},
    {"Evidence confidence", xlsxScore, 16, CELL(r.p.EvidenceConfidence)},
    {"Identity reasons", xlsxText, 60, CELL(joinSemicolon(r.p.IdentityReasons))},
    {"Expertise summary", xlsxText, 70, CELL(r.p.Summary)},
    {"Publication count", xlsxInteger, 14, CELL(r.p.PublicationCount)},
    {"Recent publication count", xlsxInteger, 18, CELL(r.p.RecentPublicationCount)},
    {"Latest publication year", xlsxNumber, 18, CELL(r.p.LatestPublicationYear)},
    {"Coauthor OpenAlex IDs", xlsxText, 60, CELL(joinSemicolon(r.p.CoauthorOpenAlexIDs))},
    {"Evidence source", xlsxText, 24, CELL(r.p.Source)},
    {"Expertise updated at", xlsxDateTime, 20, CELL(r.p.UpdatedAt)},
    {"Validated at", xlsxDateTime, 20, CELL(r.p.ValidatedAt)},
    {"Validation note", xlsxText, 60, CELL(r.p.ValidationNote)},
    {"OpenAlex validated at", xlsxDateTime, 20, CELL(r.p.OpenAlexValidatedAt)},
    {"Crossref validated at", xlsxDateTime, 20, CELL(r.p.CrossrefValidatedAt)},
    {"OpenAlex identity confidence", xlsxScore, 20, CELL(r.p.OpenAlexIdentityConfidence)},
    {"Crossref identity confidence", xlsxScore, 20, CELL(r.p.CrossrefIdentityConfidence)},
    {"OpenAlex evidence confidence", xlsxScore, 21, CELL(r.p.OpenAlexEvidenceConfidence)},
    {"Crossref evidence confidence", xlsxScore, 21, CELL(r.p.CrossrefEvidenceConfidence)},
    {"OpenAlex validation status", xlsxText, 20, CELL(r.p.OpenAlexValidationStatus)},
    {"Crossref validation status", xlsxText, 20, CELL(r.p.CrossrefValidationStatus)},
    {"OpenAlex last attempt", xlsxDateTime, 20, CELL(r.p.OpenAlexLastAttemptAt)},
    {"Crossref last attempt", xlsxDateTime, 20, CELL(r.p.CrossrefLastAttemptAt)},
    {"Topic count", xlsxInteger, 11, CELL(countOf(r.p.Topics))},
    {"Override count", xlsxInteger, 13, CELL(countOf(r.p.TopicOverrides))},
    {"Stored publication rows", xlsxInteger, 18, CELL(countOf(r.p.Publications))},
};
}  // namespace person

// Profile detail rows open with their person's id, name and department.
// clang-format off
#define PERSON_COLUMNS                                          \
  {"Faculty ID", xlsxText, 28, CELL(r.f.ID)},                   \
  {"Faculty name", xlsxText, 28, CELL(r.f.Name)},               \
  {"Department ID", xlsxText, 24, CELL(r.f.DepartmentID)},      \
  {"Department", xlsxText, 40,                                  \
   CELL(r.lookup.departmentNameForExport(r.f.DepartmentID))}
// clang-format on

namespace raw_topic {
// A topic together with the person who holds it. PERSON_COLUMNS reads r.f and r.lookup by name, so
// a row type whose table uses the macro must have both members under these names.
struct R {
  const Faculty& f;
  const ExpertiseTopic& t;
  const ExportLookup& lookup;
};
// The macro ends without a comma, so the one after its use is needed. Deleted and User edited are
// columns here, not filters: nothing in this table or in the code that feeds it drops a topic
// marked as deleted.
const ExportColumn<R> kColumns[] = {
    PERSON_COLUMNS,
    {"Topic ID", xlsxText, 28, CELL(r.t.ID)},
    {"Name", xlsxText, 36, CELL(r.t.Name)},
    {"Subfield", xlsxText, 30, CELL(r.t.Subfield)},
    {"Field", xlsxText, 30, CELL(r.t.Field)},
    {"Domain", xlsxText, 30, CELL(r.t.Domain)},
    {"Weight", xlsxScore, 10, CELL(r.t.Weight)},
    {"Work count", xlsxInteger, 11, CELL(r.t.WorkCount)},
    {"Recent work count", xlsxInteger, 15, CELL(r.t.RecentWorkCount)},
    {"Source", xlsxText, 18, CELL(r.t.Source)},
    {"Source key", xlsxText, 34, CELL(r.t.SourceKey)},
    {"Original name", xlsxText, 36, CELL(r.t.OriginalName)},
    {"User edited", xlsxYesNo, 11, CELL(r.t.UserEdited)},
    {"Deleted", xlsxYesNo, 9, CELL(r.t.Deleted)},
};
}  // namespace raw_topic

namespace topic_override {
// Pairs a stored override with its person. The override is shown as stored and isn't applied to
// the topic rows, which come from Expertise.Topics on their own.
struct R {
  const Faculty& f;
  const ExpertiseTopicOverride& o;
  const ExportLookup& lookup;
};
// Replacement name reads the override's Name member. It stands beside OriginalName so that a
// rename from one to the other can be read from a single row.
const ExportColumn<R> kColumns[] = {
    PERSON_COLUMNS,
    {"Key", xlsxText, 34, CELL(r.o.Key)},
    {"Source", xlsxText, 18, CELL(r.o.Source)},
    {"Original name", xlsxText, 36, CELL(r.o.OriginalName)},
    {"Replacement name", xlsxText, 36, CELL(r.o.Name)},
    {"Field", xlsxText, 30, CELL(r.o.Field)},
    {"Deleted", xlsxYesNo, 9, CELL(r.o.Deleted)},
    {"Updated at", xlsxDateTime, 20, CELL(r.o.UpdatedAt)},
};
}  // namespace topic_override

namespace raw_publication {
// Here p is the publication, not the expertise profile that p stands for in person::R.
struct R {
  const Faculty& f;
  const PublicationEvidence& p;
  const ExportLookup& lookup;
};
// TopicIDs and TopicNames are each joined into a cell of their own; the table doesn't pair an ID
// with its name. Year takes the same xlsxNumber format as the latest publication year in the
// person table.
const ExportColumn<R> kColumns[] = {
    PERSON_COLUMNS,
    {"Publication ID", xlsxText, 34, CELL(r.p.ID)},
    {"Title", xlsxText, 65, CELL(r.p.Title)},
    {"Year", xlsxNumber, 9, CELL(r.p.Year)},
    {"DOI", xlsxText, 34, CELL(r.p.DOI)},
    {"Venue", xlsxText, 36, CELL(r.p.Venue)},
    {"Cited by count", xlsxInteger, 13, CELL(r.p.CitedByCount)},
    {"Abstract", xlsxText, 80, CELL(r.p.Abstract)},
    {"Topic IDs", xlsxText, 60, CELL(joinSemicolon(r.p.TopicIDs))},
    {"Topic names", xlsxText, 60, CELL(joinSemicolon(r.p.TopicNames))},
    {"Source", xlsxText, 18, CELL(r.p.Source)},
};
}  // namespace raw_publication

namespace raw_department {
struct R {
  const Department& d;
  const ExportLookup& lookup;
};
// The institution columns take the same route from CollegeID as in the person table, so a person
// and a department with the same college show the same institution.
const ExportColumn<R> kColumns[] = {
    {"ID", xlsxText, 24, CELL(r.d.ID)},
    {"Institution ID", xlsxText, 22, CELL(r.lookup.institutionIDForCollegeExport(r.d.CollegeID))},
    {"Institution", xlsxText, 36, CELL(r.lookup.institutionNameForCollegeExport(r.d.CollegeID))},
    {"College ID", xlsxText, 22, CELL(r.d.CollegeID)},
    {"Name", xlsxText, 40, CELL(r.d.Name)},
    {"Directory URL", xlsxText, 55, CELL(r.d.DirectoryURL)},
    {"Research URL", xlsxText, 55, CELL(r.d.ResearchURL)},
    {"Enabled", xlsxYesNo, 10, CELL(r.d.Enabled)},
    {"Built in", xlsxYesNo, 10, CELL(r.d.BuiltIn)},
    {"Manual", xlsxYesNo, 10, CELL(r.d.Manual)},
    {"Last refresh", xlsxDateTime, 20, CELL(r.d.LastRefresh)},
    {"Last status", xlsxText, 35, CELL(r.d.LastStatus)},
    {"Last count", xlsxInteger, 11, CELL(r.d.LastCount)},
};
}  // namespace raw_department

namespace college {
struct R {
  const College& c;
  const ExportLookup& lookup;
};
// A college carries InstitutionID itself, so the ID is shown as stored and just the name needs the
// lookup. That is why this table calls institutionNameForExport, which is given an institution ID,
// and not the variant that is given a college ID.
const ExportColumn<R> kColumns[] = {
    {"ID", xlsxText, 24, CELL(r.c.ID)},
    {"Institution ID", xlsxText, 22, CELL(r.c.InstitutionID)},
    {"Institution", xlsxText, 36, CELL(r.lookup.institutionNameForExport(r.c.InstitutionID))},
    {"Name", xlsxText, 40, CELL(r.c.Name)},
    {"Root URL", xlsxText, 55, CELL(r.c.RootURL)},
    {"Enabled", xlsxYesNo, 10, CELL(r.c.Enabled)},
    {"Built in", xlsxYesNo, 10, CELL(r.c.BuiltIn)},
    {"Manual", xlsxYesNo, 10, CELL(r.c.Manual)},
};
}  // namespace college

namespace institution {
using R = Institution;
// The columns read the Institution directly, so the record itself serves as the row and listSheet
// is given no conversion function.
const ExportColumn<R> kColumns[] = {
    {"ID", xlsxText, 24, CELL(r.ID)},
    {"Name", xlsxText, 42, CELL(r.Name)},
    {"Root URL", xlsxText, 55, CELL(r.RootURL)},
    {"Enabled", xlsxYesNo, 10, CELL(r.Enabled)},
    {"Built in", xlsxYesNo, 10, CELL(r.BuiltIn)},
    {"Manual", xlsxYesNo, 10, CELL(r.Manual)},
};
}  // namespace institution

#undef PERSON_COLUMNS
#undef CELL

// Streamed like the opportunities' complete dataset; the lookup and the
// state outlive the writing.
void appendPeopleSheets(const State& state, std::shared_ptr<const ExportLookup> lookup,
                        const std::string& meta, std::vector<xlsxSheetData>& sheets) {
  // One list serves all four sheets, so the Faculty ID in a detail row can be matched with the ID
  // column of Raw Faculty.
  SharedRecords<Faculty> all = allRecords<Faculty>(state.Faculty);
  // The spans view constant arrays with static storage, so they stay valid after this function
  // returns.
  std::span<const ExportColumn<person::R>> columns(person::kColumns);
  std::span<const ExportColumn<raw_topic::R>> topicColumns(raw_topic::kColumns);
  std::span<const ExportColumn<topic_override::R>> overrideColumns(topic_override::kColumns);
  std::span<const ExportColumn<raw_publication::R>> publicationColumns(raw_publication::kColumns);
  // emplace_back returns a reference into the vector. It is used before the next sheet is added,
  // and the caller has reserved the room, so growth can't leave it dangling.
  auto& people = sheets.emplace_back(
      exportSheet("Raw Faculty", "Raw Faculty & Researcher Records", meta, columns));
  // The lambda copies the shared_ptr, which keeps the lookup alive for as long as the lambda
  // exists, even past the end of this function. The lookup reference inside person::R relies on
  // that.
  streamRecordRows(people, columns, all, [lookup](const Faculty& f) {
    return person::R{f, *lookup};
  });
  auto& topics = sheets.emplace_back(
      exportSheet("Raw Expertise Topics", "Raw Expertise Topic Records", meta, topicColumns));
  // The first lambda picks the person's list and the second joins one entry with its person. The
  // const auto& return type matters: with the default deduction the lambda would return a copy of
  // the topics, and references kept in the rows would point into a temporary.
  streamDetailRows(
      topics, topicColumns, all, [](const Faculty& f) -> const auto& { return f.Expertise.Topics; },
      [lookup](const Faculty& f, const ExpertiseTopic& t) {
        return raw_topic::R{f, t, *lookup};
      });
  auto& overrides = sheets.emplace_back(exportSheet(
      "Raw Topic Overrides", "Raw Expertise Topic Override Records", meta, overrideColumns));
  streamDetailRows(
      overrides, overrideColumns, all,
      [](const Faculty& f) -> const auto& { return f.Expertise.TopicOverrides; },
      [lookup](const Faculty& f, const auto& o) {
        return topic_override::R{f, o, *lookup};
      });
  auto& publications = sheets.emplace_back(exportSheet(
      "Raw Publications", "Raw Publication Evidence Records", meta, publicationColumns));
  streamDetailRows(
      publications, publicationColumns, all,
      [](const Faculty& f) -> const auto& { return f.Expertise.Publications; },
      [lookup](const Faculty& f, const PublicationEvidence& p) {
        return raw_publication::R{f, p, *lookup};
      });
}

}  // namespace

// Returns people and their details first, then departments, colleges and institutions. The people
// sheets go on reading state after the return, so a caller must not pass a temporary that ends
// with the call.
std::vector<xlsxSheetData> rawFacultyExportSheets(const State& state, const std::string& meta) {
  // Built once and held by shared_ptr, because the row functions of the people sheets still need
  // it when this function has returned.
  auto shared = std::make_shared<const ExportLookup>(state);
  const ExportLookup& lookup = *shared;
  std::vector<xlsxSheetData> sheets;
  // Four people sheets and three list sheets make seven. With the room reserved, adding them
  // doesn't move the earlier ones; a further sheet means raising this number.
  sheets.reserve(7);
  appendPeopleSheets(state, shared, meta, sheets);
  // lookup is a plain reference in this lambda and in the one for colleges, so neither extends the
  // life of the lookup as the captured shared_ptr of the streamed sheets does.
  sheets.push_back(listSheet("Raw Departments", "Raw Department Records", meta,
                             raw_department::kColumns, state.Departments,
                             [&lookup](const Department& d) {
                               return raw_department::R{d, lookup};
                             }));
  sheets.push_back(listSheet("Raw Colleges", "Raw College Records", meta, college::kColumns,
                             state.Colleges, [&lookup](const College& c) {
                               return college::R{c, lookup};
                             }));
  sheets.push_back(listSheet("Raw Institutions", "Raw Institution Records", meta,
                             institution::kColumns, state.Institutions));
  return sheets;
}

}  // namespace orvanta
