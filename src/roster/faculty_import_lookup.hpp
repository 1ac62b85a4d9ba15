#pragma once

// The import's first-match lookups over one state's roster, kept as indexes
// so that a large workbook costs no scan per row. The import reports each
// record it adds or changes, so every row sees the roster as the earlier rows
// left it.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/state.hpp"

namespace orvanta {

class FacultyImportLookup {
 public:
  explicit FacultyImportLookup(const State& state);

  // Each returns the index of the first matching record in its list, or -1.
  // Names match trimmed and without regard to case, within the parent's id.
  int findInstitutionByName(std::string_view name) const;
  int findCollegeByName(std::string_view institutionID, std::string_view name) const;
  int findDepartmentByName(std::string_view collegeID, std::string_view name) const;
  // The first person anywhere with the (non-empty) e-mail, trimmed and
  // without regard to case; otherwise, or when none has it, the first person
  // of the department whose normalised name is the name's.
  int findFacultyForImport(std::string_view email, std::string_view departmentID,
                           std::string_view name) const;

  void addInstitution(const Institution& record, int index);
  void addCollege(const College& record, int index);
  void addDepartment(const Department& record, int index);
  void addFaculty(const Faculty& person, int index);
  // The person at index is replaced by `after`.
  void replaceFaculty(const Faculty& before, const Faculty& after, int index);

 private:
  using ParentAndName = std::pair<std::string, std::string>;

  void removeFaculty(const Faculty& person, int index);

  std::map<std::string, int, std::less<>> institutions_;
  std::map<ParentAndName, int> colleges_;
  std::map<ParentAndName, int> departments_;
  // Every holder of a key, so that the first one is known after a change.
  std::map<std::string, std::set<int>, std::less<>> emails_;
  std::map<ParentAndName, std::set<int>> names_;
};

}  // namespace orvanta
