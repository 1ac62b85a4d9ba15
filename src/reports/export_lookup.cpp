/*
 * Resolves ids to records and names for the exports and formats amounts and match lists for cells.
 * The constructor indexes four lists of the state, and the name methods then answer from those
 * maps, mostly falling back to the id itself so that a cell still shows something. Keys and values
 * both point into the state's records, so changing those lists while a lookup is in use would
 * leave it dangling.
 */
#include "reports/export_lookup.hpp"

#include <fmt/format.h>

namespace orvanta {

namespace {

// The first record of each id wins, as a linear scan would find it.
template <class T, class Map>
void indexByID(const List<T>& list, Map& map) {
  map.reserve(list.size());
  // try_emplace leaves an existing entry alone, which keeps the first of duplicate ids.
  for (const T& record : list) map.try_emplace(record.ID, &record);
}

// Turns a missing id into nullptr, so that callers can test and use the result in one step.
template <class Map>
auto find(const Map& map, std::string_view id) -> typename Map::mapped_type {
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

}  // namespace

ExportLookup::ExportLookup(const State& state) {
  indexByID(state.Institutions, institutions_);
  indexByID(state.Colleges, colleges_);
  indexByID(state.Departments, departments_);
  indexByID(state.Faculty, people_);
}

std::string ExportLookup::departmentNameForExport(std::string_view id) const {
  if (const Department* d = find(departments_, id)) return d->Name;
  // Reached only when no department has the id, so a department wins over a person with the same
  // id.
  if (const Faculty* f = find(people_, id)) {
    if (const Department* d = find(departments_, f->DepartmentID)) return d->Name;
    return f->DepartmentID;
  }
  return std::string(id);
}

std::string ExportLookup::collegeNameForExport(std::string_view collegeID) const {
  const College* c = find(colleges_, collegeID);
  return c ? c->Name : std::string(collegeID);
}

std::string ExportLookup::institutionIDForCollegeExport(std::string_view collegeID) const {
  const College* c = find(colleges_, collegeID);
  return c ? c->InstitutionID : std::string();
}

std::string ExportLookup::institutionNameForExport(std::string_view institutionID) const {
  const Institution* i = find(institutions_, institutionID);
  return i ? i->Name : std::string(institutionID);
}

std::string ExportLookup::institutionNameForCollegeExport(std::string_view collegeID) const {
  // An unknown college passes on an empty id, so the college's own id is not shown as an
  // institution.
  return institutionNameForExport(institutionIDForCollegeExport(collegeID));
}

std::string ExportLookup::facultyDepartmentID(std::string_view facultyID) const {
  const Faculty* f = find(people_, facultyID);
  return f ? f->DepartmentID : std::string();
}

const Faculty* ExportLookup::person(std::string_view facultyID) const {
  return find(people_, facultyID);
}

const Department* ExportLookup::department(std::string_view id) const {
  return find(departments_, id);
}

const College* ExportLookup::college(std::string_view id) const { return find(colleges_, id); }

const Institution* ExportLookup::institution(std::string_view id) const {
  return find(institutions_, id);
}

std::int64_t opportunityExportValue(const Opportunity& opportunity) {
  // With no program funding and a ceiling of 500000 the value is 500000; the floor is returned as
  // it stands, even when 0.
  if (opportunity.ProgramFunding > 0) return opportunity.ProgramFunding;
  if (opportunity.AwardCeiling > 0) return opportunity.AwardCeiling;
  return opportunity.AwardFloor;
}

std::string matchesWithScores(const List<FacultyMatch>& matches) {
  std::string out;
  for (const FacultyMatch& m : matches) {
    if (!out.empty()) out += "; ";
    out += fmt::format("{} ({})", m.Name, m.Score);
  }
  return out;
}

std::string commaInt(std::int64_t n) {
  std::string digits = std::to_string(n);
  std::size_t start = digits[0] == '-' ? 1 : 0;
  // Working from the right keeps the positions still to come valid: "-1234567" becomes
  // "-1234,567", then "-1,234,567". Starting after the sign keeps "-100" from becoming "-,100".
  for (std::size_t i = digits.size(); i > start + 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

}  // namespace orvanta
