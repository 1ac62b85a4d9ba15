/*
 * Resolves the enabled flags from the top of the roster down: institutions, then colleges, then
 * departments, then people. Each level is looked up by id in a map of the level above, and those
 * maps are rebuilt on every call, so a changed flag counts at the next call. The copies, pointers
 * and id set all derive from the same index list and therefore agree on who is included.
 */
#include "roster/enabled_faculty.hpp"

#include <algorithm>
#include <unordered_map>

namespace orvanta {

namespace {

// A later record with the same id overrides an earlier one.
using EnabledByID = std::unordered_map<std::string, bool>;

EnabledByID enabledColleges(const State& state) {
  EnabledByID institutions;
  for (const auto& inst : state.Institutions) institutions[inst.ID] = inst.Enabled;
  EnabledByID colleges;
  for (const auto& college : state.Colleges) {
    auto inst = institutions.find(college.InstitutionID);
    // The order of the tests matters: inst->second is read only once inst is known not to be
    // end(). An enabled college in a disabled institution ends up false.
    bool underEnabled = college.InstitutionID.empty() || inst == institutions.end() || inst->second;
    colleges[college.ID] = college.Enabled && underEnabled;
  }
  return colleges;
}

EnabledByID enabledDepartments(const State& state) {
  EnabledByID colleges = enabledColleges(state);
  EnabledByID departments;
  for (const auto& dept : state.Departments) {
    auto college = colleges.find(dept.CollegeID);
    // Stricter than the step above: a department whose college is unknown, or that names none,
    // counts as disabled unless a college record has that very id.
    departments[dept.ID] = dept.Enabled && college != colleges.end() && college->second;
  }
  return departments;
}

}  // namespace

std::vector<std::size_t> enabledFacultyIndices(const State& state) {
  EnabledByID departments = enabledDepartments(state);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < state.Faculty.size(); ++i) {
    const Faculty& person = state.Faculty[i];
    auto dept = departments.find(person.DepartmentID);
    if (person.Enabled && dept != departments.end() && dept->second) out.push_back(i);
  }
  return out;
}

std::vector<Faculty> enabledFaculty(const State& state) {
  std::vector<Faculty> out;
  for (std::size_t i : enabledFacultyIndices(state)) out.push_back(state.Faculty[i]);
  return out;
}

std::vector<const Faculty*> enabledFacultyRefs(const State& state) {
  std::vector<const Faculty*> out;
  for (std::size_t i : enabledFacultyIndices(state)) out.push_back(&state.Faculty[i]);
  return out;
}

FacultyIDSet enabledFacultyIDSet(const State& state) {
  FacultyIDSet ids;
  for (std::size_t i : enabledFacultyIndices(state)) ids.insert(state.Faculty[i].ID);
  return ids;
}

std::vector<std::string> symmetricIDDiff(const FacultyIDSet& before, const FacultyIDSet& after) {
  // The two loops cannot add the same id, so the result has no duplicates: {a, b} against {b, c}
  // gives a, c. Sorting is needed because an unordered set has no fixed order.
  std::vector<std::string> out;
  for (const auto& id : before) {
    if (!after.contains(id)) out.push_back(id);
  }
  for (const auto& id : after) {
    if (!before.contains(id)) out.push_back(id);
  }
  std::ranges::sort(out);
  return out;
}

}  // namespace orvanta
