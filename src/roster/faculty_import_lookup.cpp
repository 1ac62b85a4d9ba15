/*
 * Answers which stored record an import row means, from maps instead of scans. The constructor
 * files the state's lists in index order, and later records go through the same add functions with
 * their position in the list as the index. Hierarchy maps hold one index per key, while people are
 * filed in sets under e-mail and name, since a replacement can take a person out of either.
 * people_ remembers the keys a person is filed under, so that the old filing can be undone.
 */
#include "roster/faculty_import_lookup.hpp"

#include "core/text.hpp"
#include "roster/faculty_identity.hpp"

namespace orvanta {
namespace {

// A set stays in the map after its last index is erased, so an empty one counts as no match. Sets
// are ordered: holders 7 and 3 give 3.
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

std::string importNameKey(std::string_view name) { return toLowerUnicode(trimSpaceView(name)); }

std::string importEmailKey(std::string_view email) { return toLowerUnicode(trimSpaceView(email)); }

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
  people_.reserve(state.Faculty.size());
  for (int i = 0; i < static_cast<int>(state.Faculty.size()); ++i) {
    const Faculty& person = state.Faculty[i];
    addFaculty(person, i, normPersonName(person.Name));
  }
}

int FacultyImportLookup::findInstitution(std::string_view nameKey) const {
  return indexOf(institutions_, nameKey);
}

int FacultyImportLookup::findCollege(std::string_view institutionID,
                                     std::string_view nameKey) const {
  return indexOf(colleges_, ParentAndName(institutionID, nameKey));
}

int FacultyImportLookup::findDepartment(std::string_view collegeID,
                                        std::string_view nameKey) const {
  return indexOf(departments_, ParentAndName(collegeID, nameKey));
}

int FacultyImportLookup::findFacultyForImport(std::string_view emailKey,
                                              std::string_view departmentID,
                                              std::string_view personName) const {
  if (!emailKey.empty()) {
    // An e-mail match wins even when that person is in another department; a key nobody holds
    // falls through to the name.
    if (int found = firstOf(emails_, emailKey); found >= 0) return found;
  }
  return firstOf(names_, ParentAndName(departmentID, personName));
}

// The index must already be filed. The reference lasts until that person is replaced or people_
// has to grow.
const std::string& FacultyImportLookup::personNameAt(int index) const {
  return people_[index].name.second;
}

// Records are only appended, so an index already held keeps the first.
void FacultyImportLookup::addInstitution(const Institution& record, int index) {
  institutions_.emplace(importNameKey(record.Name), index);
}

void FacultyImportLookup::addCollege(const College& record, int index) {
  colleges_.emplace(ParentAndName(record.InstitutionID, importNameKey(record.Name)), index);
}

void FacultyImportLookup::addDepartment(const Department& record, int index) {
  departments_.emplace(ParentAndName(record.CollegeID, importNameKey(record.Name)), index);
}

void FacultyImportLookup::addFaculty(const Faculty& person, int index, std::string personName) {
  PersonKeys keys{importEmailKey(person.Email),
                  ParentAndName(person.DepartmentID, std::move(personName))};
  if (!keys.email.empty()) emails_[keys.email].insert(index);
  names_[keys.name].insert(index);
  if (static_cast<std::size_t>(index) >= people_.size()) people_.resize(index + 1);
  people_[index] = std::move(keys);
}

// Goes by the remembered keys, not by the record's present text, and leaves people_[index] for
// addFaculty to overwrite.
void FacultyImportLookup::removeFaculty(int index) {
  const PersonKeys& keys = people_[index];
  if (auto it = emails_.find(keys.email); it != emails_.end()) it->second.erase(index);
  if (auto it = names_.find(keys.name); it != names_.end()) it->second.erase(index);
}

// The old keys must be unfiled first, because addFaculty overwrites them. When person 3 gives up
// an e-mail key that person 7 also holds, the next search for it returns 7.
void FacultyImportLookup::replaceFaculty(const Faculty& after, int index, std::string afterName) {
  removeFaculty(index);
  addFaculty(after, index, std::move(afterName));
}

}  // namespace orvanta
