#pragma once

// The roster edits the page makes, as changes of a State. Each records in
// its StateUndo what it changes, so that the edit can be taken back, and
// returns the record (or counts) to answer and the ids of the people whose
// matching inputs changed, or the status and text of the refusal; a refused
// edit changes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/expected.hpp"
#include "core/state.hpp"
#include "json/field_table.hpp"

namespace orvanta {

class StateUndo;

// The directory status of a record made or edited by hand.
inline constexpr const char* kManualStatus = "MANUAL — not directory refreshed";

struct EditRefusal {
  int status = 400;
  std::string text;
};

template <class T>
struct RosterChange {
  T reply{};
  std::vector<std::string> affected{};  // ids of people whose inputs changed
};

template <class T>
using RosterEdit = Expected<RosterChange<T>, EditRefusal>;

struct DeleteCounts {
  bool Ok = true;
  std::string Deleted{};
  std::optional<std::int64_t> Colleges{};
  std::optional<std::int64_t> Departments{};
  std::optional<std::int64_t> Faculty{};
};

inline constexpr auto jsonFields(json::Tag<DeleteCounts>) {
  using R = DeleteCounts;
  using json::field, json::kOmitEmpty;
  return std::tuple{field("ok", &R::Ok), field("deleted", &R::Deleted),
                    field("colleges", &R::Colleges, kOmitEmpty),
                    field("departments", &R::Departments, kOmitEmpty),
                    field("faculty", &R::Faculty, kOmitEmpty)};
}

// The request values of the edits; ids and names as sent.
struct InstitutionInput {
  std::string ID, Name, URL;
  std::optional<bool> Enabled;
};
struct CollegeInput {
  std::string ID, InstitutionID, Name, URL;
  std::optional<bool> Enabled;
};
struct DepartmentInput {
  std::string ID, CollegeID, Name, URL, ResearchURL;
  std::optional<bool> Enabled;
};
struct FacultyInput {
  std::string ID, CollegeID, DepartmentID, Name, Title, Email, Research, ProfileURL;
  std::optional<bool> Enabled;
};

RosterEdit<Institution> addInstitution(State& state, const InstitutionInput& in, StateUndo& undo);
RosterEdit<Institution> updateInstitution(State& state, const InstitutionInput& in,
                                          StateUndo& undo);
RosterEdit<DeleteCounts> deleteInstitution(State& state, std::string_view id, StateUndo& undo);
RosterEdit<College> addCollege(State& state, const CollegeInput& in, StateUndo& undo);
RosterEdit<College> updateCollege(State& state, const CollegeInput& in, StateUndo& undo);
RosterEdit<DeleteCounts> deleteCollege(State& state, std::string_view id, StateUndo& undo);
RosterEdit<Department> addDepartment(State& state, const DepartmentInput& in, StateUndo& undo);
RosterEdit<Department> updateDepartment(State& state, const DepartmentInput& in, StateUndo& undo);
RosterEdit<DeleteCounts> deleteDepartment(State& state, std::string_view id, StateUndo& undo);

// Tombstone lists (the deleted ids and people's keys), changed with undo:
// tombstone adds the trimmed value unless blank or there already;
// untombstone removes every entry equal to the value.
void tombstone(State& state, StateUndo& undo, List<std::string> State::*list,
               std::string_view value);
void untombstone(State& state, StateUndo& undo, List<std::string> State::*list,
                 std::string_view value);

// The person as add-faculty stores it (nothing looked up).
Faculty newFaculty(const FacultyInput& in);
// The same with the research already sanitised and the title's role class
// already worked out (a bulk import does that before it takes the lock).
Faculty newFaculty(const FacultyInput& in, std::string research, std::string roleClass);
// Both store the person under her department's college: a blank college is
// taken from the department, and a college the state does not hold, a
// department it does not hold, or a college that does not hold the
// department is refused 400, naming them. A new person's id is one no
// stored person holds.
RosterEdit<Faculty> addFaculty(State& state, const FacultyInput& in, StateUndo& undo);
// Also refuses what adding refuses: a changed e-mail or profile URL that
// fails its check (400) and another person's identity (409).
RosterEdit<Faculty> updateFaculty(State& state, const FacultyInput& in, StateUndo& undo);
RosterEdit<DeleteCounts> deleteFaculty(State& state, std::string_view id, StateUndo& undo);

struct ToggleReply {
  bool Ok = true;
  std::int64_t FacultyDelta = 0;  // people whose membership in matching changed
};

inline constexpr auto jsonFields(json::Tag<ToggleReply>) {
  return std::tuple{json::field("ok", &ToggleReply::Ok),
                    json::field("facultyDelta", &ToggleReply::FacultyDelta)};
}

// Switches the record of the kind ("institution", "college", "department" or
// "faculty") with exactly the id, and what lies below it; affected holds the
// people whose membership in matching changed. Refused 400 naming the type
// or the record when the state holds no such record.
RosterEdit<ToggleReply> toggleSelection(State& state, std::string_view kind, std::string_view id,
                                        bool enabled, StateUndo& undo);

// The user's edit of one expertise topic of the first person with the
// (trimmed) id: 404 "faculty not found", or 400 with the topic edit's refusal.
RosterEdit<bool> editExpertiseTopic(State& state, std::string_view facultyID, std::string_view key,
                                    std::string_view action, std::string_view name,
                                    std::string_view field, StateUndo& undo);

}  // namespace orvanta
