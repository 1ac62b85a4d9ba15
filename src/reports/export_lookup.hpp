#pragma once

// Lookups and cell formatting shared by every Excel export. The id maps are
// built once per export so that a sheet of many rows does not scan the
// hierarchy lists for each one.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/state.hpp"

namespace orvanta {

class ExportLookup {
 public:
  // Keeps pointers into state, which must outlive the lookup.
  explicit ExportLookup(const State& state);

  // The department's name; for a person's id, the name of that person's
  // department (the department id itself when unknown); else the id.
  std::string departmentNameForExport(std::string_view id) const;
  // The college's name, or the id when no college has it.
  std::string collegeNameForExport(std::string_view collegeID) const;
  // The college's institution id, or empty when no college has the id.
  std::string institutionIDForCollegeExport(std::string_view collegeID) const;
  // The institution's name, or the id when no institution has it.
  std::string institutionNameForExport(std::string_view institutionID) const;
  std::string institutionNameForCollegeExport(std::string_view collegeID) const;
  // The person's department id, or empty when no person has the id.
  std::string facultyDepartmentID(std::string_view facultyID) const;
  // The record with the id, or nullptr.
  const Faculty* person(std::string_view facultyID) const;
  const Department* department(std::string_view id) const;
  const College* college(std::string_view id) const;
  const Institution* institution(std::string_view id) const;

 private:
  template <class T>
  using ByID = std::unordered_map<std::string_view, const T*>;

  ByID<Institution> institutions_;
  ByID<College> colleges_;
  ByID<Department> departments_;
  ByID<Faculty> people_;
};

// ProgramFunding, else AwardCeiling, else AwardFloor (first above 0).
std::int64_t opportunityExportValue(const Opportunity& opportunity);

// "Name (score)" of each match, joined by "; ".
std::string matchesWithScores(const List<FacultyMatch>& matches);

// 1234567 -> "1,234,567"; -1000 -> "-1,000".
std::string commaInt(std::int64_t n);
inline const char* yesNo(bool flag) { return flag ? "Yes" : "No"; }
inline std::int64_t maxInt(std::int64_t a, std::int64_t b) { return a > b ? a : b; }

}  // namespace orvanta
