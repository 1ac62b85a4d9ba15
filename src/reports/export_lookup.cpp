#include "reports/export_lookup.hpp"

#include <fmt/format.h>

#include <charconv>

#include "core/text.hpp"

namespace orvanta {

namespace {

// The first record of each id wins, as a linear scan would find it.
template <class T, class Map>
void indexByID(const List<T>& list, Map& map) {
  map.reserve(list.size());
  for (const T& record : list) map.try_emplace(record.ID, &record);
}

template <class Map>
auto find(const Map& map, std::string_view id) -> typename Map::mapped_type {
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

// The first four characters read as a whole number equal to year.
bool dateInYear(std::string_view date, std::int64_t year) {
  if (date.size() < 4) return false;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(date.data(), date.data() + 4, value);
  return ec == std::errc{} && end == date.data() + 4 && value == year;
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
  return institutionNameForExport(institutionIDForCollegeExport(collegeID));
}

std::string ExportLookup::facultyDepartmentID(std::string_view facultyID) const {
  const Faculty* f = find(people_, facultyID);
  return f ? f->DepartmentID : std::string();
}

const Faculty* ExportLookup::person(std::string_view facultyID) const {
  return find(people_, facultyID);
}

std::int64_t fundedProjectExportAmount(const FundedProject& project) {
  if (project.AttributedAmount > 0) return project.AttributedAmount;
  if (project.AwardAmount > 0) return project.AwardAmount;
  return project.LatestFYAmount;
}

std::int64_t opportunityExportValue(const Opportunity& opportunity) {
  if (opportunity.ProgramFunding > 0) return opportunity.ProgramFunding;
  if (opportunity.AwardCeiling > 0) return opportunity.AwardCeiling;
  return opportunity.AwardFloor;
}

bool fundedProjectHasYear(const FundedProject& project, std::int64_t year) {
  for (const FiscalAmount& amount : project.FiscalAmounts) {
    if (amount.FiscalYear == year) return true;
  }
  return dateInYear(project.StartDate, year) || dateInYear(project.EndDate, year);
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
  for (std::size_t i = digits.size(); i > start + 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

std::string sortDateKey(std::string_view date) {
  return trimSpaceView(date).empty() ? "9999-99-99" : std::string(date);
}

}  // namespace orvanta
