#include "roster/enabled_faculty.hpp"

#include <string>
#include <unordered_map>

namespace orvanta {

namespace {

using EnabledByID = std::unordered_map<std::string, bool>;

EnabledByID enabledColleges(const State& state) {
  EnabledByID institutions;
  for (const auto& inst : state.Institutions) institutions[inst.ID] = inst.Enabled;
  EnabledByID colleges;
  for (const auto& college : state.Colleges) {
    auto inst = institutions.find(college.InstitutionID);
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
    departments[dept.ID] = dept.Enabled && college != colleges.end() && college->second;
  }
  return departments;
}

}  // namespace

std::vector<Faculty> enabledFaculty(const State& state) {
  EnabledByID departments = enabledDepartments(state);
  std::vector<Faculty> out;
  for (const auto& person : state.Faculty) {
    auto dept = departments.find(person.DepartmentID);
    if (person.Enabled && dept != departments.end() && dept->second) out.push_back(person);
  }
  return out;
}

}  // namespace orvanta
