/*
 * Switches one roster record on or off and carries the flag down the hierarchy. Each level hands
 * the ids it touched to the next: an institution's colleges select the departments, and both sets
 * select the people. Every flag is written through the undo record, so the whole cascade can be
 * taken back.
 */
#include <unordered_set>

#include "core/state_undo.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {

namespace {

using IDSet = std::unordered_set<std::string>;

// Sets the flag on every record whose key(record) is in `ids`, keeping each
// old flag in undo; returns the ids of the records it set.
template <class Record, class Key>
IDSet setWhere(State& state, List<Record> State::*list, const IDSet& ids, Key key, bool enabled,
               StateUndo& undo) {
  IDSet touched;
  const List<Record>& records = state.*list;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!ids.contains(key(records[i]))) continue;
    undo.setIn(state, list, i, &Record::Enabled, enabled);
    // Records that already had the wanted flag are returned too, so the level below is switched
    // even where this one did not change.
    touched.insert(records[i].ID);
  }
  return touched;
}

void setPeople(State& state, const IDSet& colleges, const IDSet& departments, bool enabled,
               StateUndo& undo) {
  for (std::size_t i = 0; i < state.Faculty.size(); ++i) {
    const Faculty& person = state.Faculty[i];
    // Either link is enough, so a person filed under another college still follows her department.
    // One test for both links sets each person once.
    if (colleges.contains(person.CollegeID) || departments.contains(person.DepartmentID)) {
      undo.setIn(state, &State::Faculty, i, &Faculty::Enabled, enabled);
    }
  }
}

constexpr auto byID = [](const auto& record) -> const std::string& { return record.ID; };
constexpr auto collegeOf = [](const Department& d) -> const std::string& { return d.CollegeID; };

}  // namespace

bool applySelectionToggle(State& state, std::string_view kind, std::string_view id, bool enabled,
                          StateUndo& undo) {
  const IDSet named{std::string(id)};
  IDSet found;
  if (kind == "institution") {
    found = setWhere(state, &State::Institutions, named, byID, enabled, undo);
    IDSet colleges = setWhere(
        state, &State::Colleges, named,
        [](const College& c) -> const std::string& { return c.InstitutionID; }, enabled, undo);
    IDSet departments = setWhere(state, &State::Departments, colleges, collegeOf, enabled, undo);
    setPeople(state, colleges, departments, enabled, undo);
  } else if (kind == "college") {
    found = setWhere(state, &State::Colleges, named, byID, enabled, undo);
    IDSet departments = setWhere(state, &State::Departments, named, collegeOf, enabled, undo);
    setPeople(state, named, departments, enabled, undo);
  } else if (kind == "department") {
    found = setWhere(state, &State::Departments, named, byID, enabled, undo);
    // A department names no colleges, so the empty set leaves only the department link to match.
    setPeople(state, {}, named, enabled, undo);
  } else if (kind == "faculty") {
    found = setWhere(state, &State::Faculty, named, byID, enabled, undo);
  }
  // Rests on the named record alone, not on the records below it.
  return !found.empty();
}

}  // namespace orvanta
