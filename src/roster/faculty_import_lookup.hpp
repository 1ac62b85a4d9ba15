#pragma once

// The import's first-match lookups over one state's roster, kept as indexes
// so that a large workbook costs no scan per row. The import reports each
// record it adds or changes, so every row sees the roster as the earlier rows
// left it. Look-ups take names and e-mails in their compared forms (the key
// functions below), so that an import can work those out before it changes
// the state.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/state.hpp"

namespace orvanta {

// A hierarchy name as the look-ups compare it: trimmed and lower-cased.
std::string importNameKey(std::string_view name);
// An e-mail as the look-ups compare it: trimmed and lower-cased.
std::string importEmailKey(std::string_view email);

class FacultyImportLookup {
 public:
  explicit FacultyImportLookup(const State& state);

  // Each returns the index of the first matching record in its list, or -1.
  // Names match by their keys, within the parent's id.
  int findInstitution(std::string_view nameKey) const;
  int findCollege(std::string_view institutionID, std::string_view nameKey) const;
  int findDepartment(std::string_view collegeID, std::string_view nameKey) const;
  // The first person anywhere with the (non-empty) e-mail key; otherwise, or
  // when none has it, the first person of the department with the normalised
  // name (normPersonName).
  int findFacultyForImport(std::string_view emailKey, std::string_view departmentID,
                           std::string_view personName) const;
  // The normalised name of the person at index.
  const std::string& personNameAt(int index) const;

  void addInstitution(const Institution& record, int index);
  void addCollege(const College& record, int index);
  void addDepartment(const Department& record, int index);
  // personName: the person's normalised name.
  void addFaculty(const Faculty& person, int index, std::string personName);
  // The person at index is replaced by `after`, whose normalised name is afterName.
  void replaceFaculty(const Faculty& after, int index, std::string afterName);

 private:
  using ParentAndName = std::pair<std::string, std::string>;

  // What a person is found by.
  struct PersonKeys {
    std::string email;
    ParentAndName name;
  };

  void removeFaculty(int index);

  std::map<std::string, int, std::less<>> institutions_;
  std::map<ParentAndName, int> colleges_;
  std::map<ParentAndName, int> departments_;
  // Every holder of a key, so that the first one is known after a change.
  std::map<std::string, std::set<int>, std::less<>> emails_;
  std::map<ParentAndName, std::set<int>> names_;
  std::vector<PersonKeys> people_;  // by index
};

}  // namespace orvanta
