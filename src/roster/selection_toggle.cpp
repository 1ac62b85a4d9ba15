#include <unordered_set>

#include "roster/enabled_faculty.hpp"

namespace orvanta {

namespace {

using IDSet = std::unordered_set<std::string>;

// Sets the flag on every record whose key(record) is in `ids`; returns the
// ids of the records it set.
template <class Record, class Key>
IDSet setWhere(List<Record>& records, const IDSet& ids, Key key, bool enabled) {
  IDSet touched;
  for (auto& record : records) {
    if (!ids.contains(key(record))) continue;
    record.Enabled = enabled;
    touched.insert(record.ID);
  }
  return touched;
}

void setPeople(State& state, const IDSet& colleges, const IDSet& departments, bool enabled) {
  for (auto& person : state.Faculty) {
    if (colleges.contains(person.CollegeID) || departments.contains(person.DepartmentID)) {
      person.Enabled = enabled;
    }
  }
}

constexpr auto byID = [](const auto& record) -> const std::string& { return record.ID; };

}  // namespace

bool applySelectionToggle(State& state, std::string_view kind, std::string_view id, bool enabled) {
  const IDSet named{std::string(id)};
  IDSet found;
  if (kind == "institution") {
    found = setWhere(state.Institutions, named, byID, enabled);
    IDSet colleges = setWhere(
        state.Colleges, named, [](const College& c) { return c.InstitutionID; }, enabled);
    IDSet departments = setWhere(
        state.Departments, colleges, [](const Department& d) { return d.CollegeID; }, enabled);
    setPeople(state, colleges, departments, enabled);
  } else if (kind == "college") {
    found = setWhere(state.Colleges, named, byID, enabled);
    IDSet departments = setWhere(
        state.Departments, named, [](const Department& d) { return d.CollegeID; }, enabled);
    setPeople(state, named, departments, enabled);
  } else if (kind == "department") {
    found = setWhere(state.Departments, named, byID, enabled);
    setPeople(state, {}, named, enabled);
  } else if (kind == "faculty") {
    found = setWhere(state.Faculty, named, byID, enabled);
  }
  return !found.empty();
}

}  // namespace orvanta
