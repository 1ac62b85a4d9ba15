#include "roster/faculty_import_lookup.hpp"

#include "core/text.hpp"
#include "roster/faculty_identity.hpp"

namespace orvanta {
namespace {

std::string nameKey(std::string_view name) { return toLowerUnicode(trimSpaceView(name)); }

std::string emailKey(std::string_view email) { return toLowerUnicode(trimSpaceView(email)); }

template <class Map, class Key>
int firstOf(const Map& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() || it->second.empty() ? -1 : *it->second.begin();
}

template <class Map, class Key>
int indexOf(const Map& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() ? -1 : it->second;
}

}  // namespace

FacultyImportLookup::FacultyImportLookup(const State& state) {
  for (int i = 0; i < static_cast<int>(state.Institutions.size()); ++i) {
    addInstitution(state.Institutions[i], i);
  }
  for (int i = 0; i < static_cast<int>(state.Colleges.size()); ++i) {
    addCollege(state.Colleges[i], i);
  }
  for (int i = 0; i < static_cast<int>(state.Departments.size()); ++i) {
    addDepartment(state.Departments[i], i);
  }
  for (int i = 0; i < static_cast<int>(state.Faculty.size()); ++i) addFaculty(state.Faculty[i], i);
}

int FacultyImportLookup::findInstitutionByName(std::string_view name) const {
  return indexOf(institutions_, nameKey(name));
}

int FacultyImportLookup::findCollegeByName(std::string_view institutionID,
                                           std::string_view name) const {
  return indexOf(colleges_, ParentAndName(institutionID, nameKey(name)));
}

int FacultyImportLookup::findDepartmentByName(std::string_view collegeID,
                                              std::string_view name) const {
  return indexOf(departments_, ParentAndName(collegeID, nameKey(name)));
}

int FacultyImportLookup::findFacultyForImport(std::string_view email, std::string_view departmentID,
                                              std::string_view name) const {
  if (std::string key = emailKey(email); !key.empty()) {
    if (int found = firstOf(emails_, key); found >= 0) return found;
  }
  return firstOf(names_, ParentAndName(departmentID, normPersonName(name)));
}

// Records are only appended, so an index already held keeps the first.
void FacultyImportLookup::addInstitution(const Institution& record, int index) {
  institutions_.emplace(nameKey(record.Name), index);
}

void FacultyImportLookup::addCollege(const College& record, int index) {
  colleges_.emplace(ParentAndName(record.InstitutionID, nameKey(record.Name)), index);
}

void FacultyImportLookup::addDepartment(const Department& record, int index) {
  departments_.emplace(ParentAndName(record.CollegeID, nameKey(record.Name)), index);
}

void FacultyImportLookup::addFaculty(const Faculty& person, int index) {
  if (std::string key = emailKey(person.Email); !key.empty()) emails_[key].insert(index);
  names_[ParentAndName(person.DepartmentID, normPersonName(person.Name))].insert(index);
}

void FacultyImportLookup::removeFaculty(const Faculty& person, int index) {
  if (auto it = emails_.find(emailKey(person.Email)); it != emails_.end()) {
    it->second.erase(index);
  }
  if (auto it = names_.find(ParentAndName(person.DepartmentID, normPersonName(person.Name)));
      it != names_.end()) {
    it->second.erase(index);
  }
}

void FacultyImportLookup::replaceFaculty(const Faculty& before, const Faculty& after, int index) {
  removeFaculty(before, index);
  addFaculty(after, index);
}

}  // namespace orvanta
