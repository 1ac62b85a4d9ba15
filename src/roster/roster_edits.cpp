/*
 * Applies adds, updates, deletes, switches and topic edits to the roster held in State, and
 * reports for each one a reply plus the ids of the people it affects. The add, update and delete
 * edits finish their checks before the first write, so a refusal from them leaves the state as it
 * was. Changes go through StateUndo, which is why list entries aren't assigned directly. Deletes
 * leave tombstones in the Deleted lists, and adds take the matching one away again. Parents are
 * looked up by id, and a delete also takes everything below the record.
 */
#include "roster/roster_edits.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/dates.hpp"
#include "core/defaults.hpp"
#include "core/ids.hpp"
#include "core/input_limits.hpp"
#include "core/state_undo.hpp"
#include "core/text.hpp"
#include "expertise/topic_edit.hpp"
#include "roster/enabled_faculty.hpp"
#include "roster/faculty_identity.hpp"
#include "roster/faculty_text.hpp"
#include "roster/record_ids.hpp"
#include "roster/roster_checks.hpp"

namespace orvanta {
namespace {

using IDSet = std::unordered_set<std::string>;

// Returns the error half alone, so one helper serves every edit whatever its success type is.
Unexpected<EditRefusal> refuse(int status, std::string text) {
  return Unexpected(EditRefusal{status, std::move(text)});
}

// The largest size_t, which no list position reaches. Test for it before indexing.
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The position of the first record with the id, or kNotFound.
template <class Record>
std::size_t positionOf(const List<Record>& records, std::string_view id) {
  auto it = std::ranges::find_if(records, [&](const Record& r) { return r.ID == id; });
  return it == records.end() ? kNotFound : static_cast<std::size_t>(it - records.begin());
}

// The name of the first record with the id, or the id when none has it.
template <class Record>
std::string nameOf(const List<Record>& records, std::string_view id) {
  const std::size_t at = positionOf(records, id);
  return at == kNotFound ? std::string(id) : records[at].Name;
}

// Removes the departments of the colleges and the people of the colleges or
// departments, tombstoning each once. Returns the removed people's ids and
// counts the departments.
std::vector<std::string> removeBranch(State& state, StateUndo& undo, const IDSet& colleges,
                                      IDSet departments, std::int64_t& departmentCount) {
  // Counts just the departments found through a college. Ones passed in by id are neither counted
  // nor tombstoned here; deleteDepartment does that for its own.
  departmentCount = 0;
  // This loop has to come first, because it completes the department set that both removals below
  // test against. It reads Departments while tombstone appends to a different list, so the
  // iteration stays valid.
  for (const auto& d : state.Departments) {
    if (!colleges.contains(d.CollegeID)) continue;
    departments.insert(d.ID);
    tombstone(state, undo, &State::DeletedDepartmentIDs, d.ID);
    ++departmentCount;
  }
  undo.removeWhere(state, &State::Departments,
                   [&](const Department& d) { return departments.contains(d.ID); });
  std::vector<std::string> removed;
  std::vector<std::string> keys;
  undo.removeWhere(state, &State::Faculty, [&](const Faculty& f) {
    // Either id is enough. A person whose CollegeID differs from the college of their department
    // still goes when that department goes.
    if (!colleges.contains(f.CollegeID) && !departments.contains(f.DepartmentID)) return false;
    // The key is built from the record, so it is taken while the record is still there; the
    // tombstones are written once the removal is over.
    keys.push_back(facultyDeleteKey(f));
    removed.push_back(f.ID);
    return true;
  });
  for (const std::string& key : keys) tombstone(state, undo, &State::DeletedFacultyKeys, key);
  return removed;
}

std::vector<std::string> peopleWhere(const State& state, auto predicate) {
  std::vector<std::string> ids;
  // The ids come out in roster order.
  for (const auto& f : state.Faculty) {
    if (predicate(f)) ids.push_back(f.ID);
  }
  return ids;
}

std::optional<EditRefusal> checkFacultyContact(const FacultyInput& in, const Faculty* stored) {
  // A value that equals the stored one is not checked again, so an old entry that would fail
  // today's rules doesn't block an edit of the title or name. The comparison is exact: a stored
  // "di@x" sent back as "Di@x" counts as changed and is validated.
  if (!stored || trimSpace(in.Email) != stored->Email) {
    if (auto why = validateOptionalEmail(in.Email)) return EditRefusal{400, "email: " + *why};
  }
  if (!stored || trimSpace(in.ProfileURL) != stored->ProfileURL) {
    if (auto why = validateOptionalHTTPURL(in.ProfileURL)) {
      return EditRefusal{400, "profile URL: " + *why};
    }
  }
  return std::nullopt;
}

// Whether key could be the person's identity key, which starts with their
// department id and "|": a cheap test that spares the name's normalisation
// for everyone outside the department.
bool keyFitsDepartment(std::string_view key, const Faculty& person) {
  const std::string& department = person.DepartmentID;
  // The size test guards the index after it. With department "d1", the key "d1|di" fits, while
  // "d12|di" starts with "d1" but has "2" where the bar must be.
  return key.size() > department.size() && key.starts_with(department) &&
         key[department.size()] == '|';
}

// A person is placed in a department the state holds, under that
// department's college: the roster tree shows a person only under both, so
// one placed anywhere else could not be opened, edited or deleted there while
// still counting in the totals and in matching, and a delete of the other
// college would take her along. A blank college is taken from the
// department; a sent one must be it. The college to store, or the refusal.
Expected<std::string, EditRefusal> placementCollege(const State& state, std::string_view college,
                                                    std::string_view department) {
  // An unknown college is refused before the department is looked at, so the user hears that the
  // college is gone and not that the two don't match.
  if (!college.empty() && !holdsID(state.Colleges, college)) {
    return refuse(400, missingRecordProblem("collegeId", "college " + quoteText(college)));
  }
  const std::size_t at = positionOf(state.Departments, department);
  if (at == kNotFound) {
    return refuse(400, missingRecordProblem("departmentId", "department " + quoteText(department)));
  }
  const Department& holder = state.Departments[at];
  // The answer is the department's own college in both cases. For a department in "c1", a blank
  // college and "c1" both give "c1", and an existing "c2" falls through to the refusal.
  if (college.empty() || college == holder.CollegeID) return holder.CollegeID;
  return refuse(
      400, fmt::format("collegeId: department {} is in college {}, not in college {}; "
                       "reload the page",
                       quoteText(holder.Name), quoteText(nameOf(state.Colleges, holder.CollegeID)),
                       quoteText(nameOf(state.Colleges, college))));
}

// Why a switch names nothing the state holds: a type none of the four, or a
// record of that type gone (deleted in another tab) or never there.
std::string toggleTargetProblem(std::string_view kind, std::string_view id) {
  // A switch sends no name, so the message shows the id alone.
  if (kind == "faculty") return missingPersonProblem("id", id);
  if (kind == "institution" || kind == "college" || kind == "department") {
    return missingRecordProblem("id", std::string(kind) + " " + quoteText(id));
  }
  return "type must be institution, college, department or faculty, not " + quoteText(kind);
}

bool identityTaken(const State& state, const std::string& key, std::string_view exceptID) {
  return std::ranges::any_of(state.Faculty, [&](const Faculty& f) {
    // The prefix test stands before facultyIdentityKey so that the costly key is built just for
    // people of the same department. exceptID keeps an edited person from clashing with their own
    // record.
    return f.ID != exceptID && keyFitsDepartment(key, f) && facultyIdentityKey(f) == key;
  });
}

}  // namespace

void tombstone(State& state, StateUndo& undo, List<std::string> State::*list,
               std::string_view value) {
  std::string text = trimSpace(value);
  // Blank values are dropped, and a value already listed isn't added twice, so deleting the same
  // thing again doesn't lengthen the list.
  if (text.empty() || std::ranges::find(state.*list, text) != (state.*list).end()) return;
  undo.append(state, list, std::move(text));
}

void untombstone(State& state, StateUndo& undo, List<std::string> State::*list,
                 std::string_view value) {
  // The match is exact, while tombstone stores trimmed text, so the value must come without blanks
  // around it.
  undo.removeWhere(state, list, [&](const std::string& entry) { return entry == value; });
}

RosterEdit<Institution> addInstitution(State& state, const InstitutionInput& in, StateUndo& undo) {
  std::string name = trimSpace(in.Name);
  if (hierarchyNameExistsInstitution(state.Institutions, name, "")) {
    return refuse(409, "institution already exists; use Update instead");
  }
  // If an institution was created under this name and renamed since, it still holds the id the
  // name makes, and the new one gets that id with "-2".
  Institution added{.ID = freeRecordID(state.Institutions, "inst-" + stableID({name})),
                    .Name = name,
                    .RootURL = trimSpace(in.URL),
                    .Enabled = true,
                    .BuiltIn = false,
                    .Manual = true};
  undo.append(state, &State::Institutions, added);
  // Adding a deleted name again can make the very id on the deleted list. Without this the record
  // would be present and marked as deleted at once.
  untombstone(state, undo, &State::DeletedInstitutionIDs, added.ID);
  return RosterChange<Institution>{added, {}};
}

RosterEdit<Institution> updateInstitution(State& state, const InstitutionInput& in,
                                          StateUndo& undo) {
  std::string id = trimSpace(in.ID);
  const std::size_t at = positionOf(state.Institutions, id);
  if (at == kNotFound) return refuse(404, "institution not found");
  // Passing the record's own id lets it keep its name or change just the case of it.
  if (hierarchyNameExistsInstitution(state.Institutions, in.Name, id)) {
    return refuse(409, "another institution already uses that name");
  }
  constexpr auto list = &State::Institutions;
  // Read before the writes below, which overwrite it; the comparison further down needs the old
  // value.
  bool wasEnabled = state.Institutions[at].Enabled;
  undo.setIn(state, list, at, &Institution::Name, trimSpace(in.Name));
  undo.setIn(state, list, at, &Institution::RootURL, trimSpace(in.URL));
  // An update that doesn't send the switch leaves it as it is.
  if (in.Enabled) undo.setIn(state, list, at, &Institution::Enabled, *in.Enabled);
  // Copied after the writes, so the reply shows the new values.
  RosterChange<Institution> change{state.Institutions[at], {}};
  // A new name or URL affects nobody; a real flip of the switch does. People carry a college id
  // and no institution is read from them, so they are found through the institution's colleges.
  if (change.reply.Enabled != wasEnabled) {
    IDSet colleges;
    for (const auto& c : state.Colleges) {
      if (c.InstitutionID == id) colleges.insert(c.ID);
    }
    change.affected =
        peopleWhere(state, [&](const Faculty& f) { return colleges.contains(f.CollegeID); });
  }
  return change;
}

RosterEdit<DeleteCounts> deleteInstitution(State& state, std::string_view rawID, StateUndo& undo) {
  std::string id = trimSpace(rawID);
  const std::size_t at = positionOf(state.Institutions, id);
  if (at == kNotFound) return refuse(404, "institution not found");
  // The name is saved now because the record is gone by the time the counts are returned.
  DeleteCounts counts{.Deleted = state.Institutions[at].Name};
  IDSet colleges;
  for (const auto& c : state.Colleges) {
    if (c.InstitutionID != id) continue;
    colleges.insert(c.ID);
    tombstone(state, undo, &State::DeletedCollegeIDs, c.ID);
  }
  // The colleges can go before their branches, since removeBranch works from the collected ids and
  // doesn't look the colleges up.
  undo.removeWhere(state, &State::Colleges,
                   [&](const College& c) { return colleges.contains(c.ID); });
  std::int64_t departments = 0;
  auto removed = removeBranch(state, undo, colleges, {}, departments);
  undo.removeWhere(state, &State::Institutions, [&](const Institution& i) { return i.ID == id; });
  tombstone(state, undo, &State::DeletedInstitutionIDs, id);
  counts.Colleges = static_cast<std::int64_t>(colleges.size());
  counts.Departments = departments;
  // Taken before removed is moved into the result on the next line.
  counts.Faculty = static_cast<std::int64_t>(removed.size());
  return RosterChange<DeleteCounts>{counts, std::move(removed)};
}

RosterEdit<College> addCollege(State& state, const CollegeInput& in, StateUndo& undo) {
  std::string institution = trimSpace(in.InstitutionID);
  // The fallback id goes through the same existence check as a sent one, so the add is refused
  // with 404 if the state doesn't hold it.
  if (institution.empty()) institution = "qru";
  if (!holdsID(state.Institutions, institution)) {
    return refuse(404, "institution not found");
  }
  // Names have to differ within one institution; two institutions may each have a college of the
  // same name.
  bool exists = std::ranges::any_of(state.Colleges, [&](const College& c) {
    return c.InstitutionID == institution && sameHierarchyName(c.Name, in.Name);
  });
  if (exists) return refuse(409, "college already exists; use Update instead");
  // The institution goes into the id as well, so that equal college names under different
  // institutions make different ids.
  College added{.ID = freeRecordID(state.Colleges, "college-" + stableID({institution, in.Name})),
                .InstitutionID = institution,
                .Name = trimSpace(in.Name),
                .RootURL = trimSpace(in.URL),
                .Enabled = true,
                .BuiltIn = false,
                .Manual = true};
  undo.append(state, &State::Colleges, added);
  untombstone(state, undo, &State::DeletedCollegeIDs, added.ID);
  return RosterChange<College>{added, {}};
}

RosterEdit<College> updateCollege(State& state, const CollegeInput& in, StateUndo& undo) {
  std::string id = trimSpace(in.ID);
  std::string institution = trimSpace(in.InstitutionID);
  // No default is filled in here as addCollege does: an update has to send the institution even
  // when it stays the same.
  if (!holdsID(state.Institutions, institution)) {
    return refuse(404, "institution not found");
  }
  const std::size_t at = positionOf(state.Colleges, id);
  if (at == kNotFound) return refuse(404, "college not found");
  // The test runs against the institution that was sent, so moving a college to where its name is
  // already used is refused too.
  bool taken = std::ranges::any_of(state.Colleges, [&](const College& c) {
    return c.ID != id && c.InstitutionID == institution && sameHierarchyName(c.Name, in.Name);
  });
  if (taken) return refuse(409, "another college under that institution already uses this name");
  constexpr auto list = &State::Colleges;
  // Both old values must be read before setIn replaces them, or neither a move nor a flip would be
  // noticed.
  bool moved = state.Colleges[at].InstitutionID != institution;
  bool wasEnabled = state.Colleges[at].Enabled;
  undo.setIn(state, list, at, &College::InstitutionID, institution);
  undo.setIn(state, list, at, &College::Name, trimSpace(in.Name));
  undo.setIn(state, list, at, &College::RootURL, trimSpace(in.URL));
  if (in.Enabled) undo.setIn(state, list, at, &College::Enabled, *in.Enabled);
  RosterChange<College> change{state.Colleges[at], {}};
  // People refer to the college by its id, which a move keeps, so their records need no change and
  // are merely reported as affected.
  if (moved || change.reply.Enabled != wasEnabled) {
    change.affected = peopleWhere(state, [&](const Faculty& f) { return f.CollegeID == id; });
  }
  return change;
}

RosterEdit<DeleteCounts> deleteCollege(State& state, std::string_view rawID, StateUndo& undo) {
  std::string id = trimSpace(rawID);
  const std::size_t at = positionOf(state.Colleges, id);
  if (at == kNotFound) return refuse(404, "college not found");
  DeleteCounts counts{.Deleted = state.Colleges[at].Name};
  std::int64_t departments = 0;
  // The set holds this one college; its departments and people go here, and the college itself is
  // removed and tombstoned below.
  auto removed = removeBranch(state, undo, {id}, {}, departments);
  undo.removeWhere(state, &State::Colleges, [&](const College& c) { return c.ID == id; });
  tombstone(state, undo, &State::DeletedCollegeIDs, id);
  counts.Departments = departments;
  counts.Faculty = static_cast<std::int64_t>(removed.size());
  return RosterChange<DeleteCounts>{counts, std::move(removed)};
}

RosterEdit<Department> addDepartment(State& state, const DepartmentInput& in, StateUndo& undo) {
  std::string college = trimSpace(in.CollegeID);
  if (!holdsID(state.Colleges, college)) return refuse(404, "college not found");
  bool exists = std::ranges::any_of(state.Departments, [&](const Department& d) {
    return d.CollegeID == college && sameHierarchyName(d.Name, in.Name);
  });
  if (exists) return refuse(409, "department already exists; use Update instead");
  // The new department starts with the manual status, an empty refresh time and a count of 0, as
  // nothing has been fetched for it.
  Department added{
      .ID = freeRecordID(state.Departments, "dept-" + stableID({in.CollegeID, in.Name})),
      .CollegeID = college,
      .Name = trimSpace(in.Name),
      .DirectoryURL = trimSpace(in.URL),
      .ResearchURL = trimSpace(in.ResearchURL),
      .Enabled = true,
      .BuiltIn = false,
      .Manual = true,
      .LastRefresh = "",
      .LastStatus = kManualStatus,
      .LastCount = 0};
  undo.append(state, &State::Departments, added);
  untombstone(state, undo, &State::DeletedDepartmentIDs, added.ID);
  return RosterChange<Department>{added, {}};
}

RosterEdit<Department> updateDepartment(State& state, const DepartmentInput& in, StateUndo& undo) {
  std::string id = trimSpace(in.ID);
  std::string college = trimSpace(in.CollegeID);
  if (!holdsID(state.Colleges, college)) return refuse(404, "college not found");
  const std::size_t at = positionOf(state.Departments, id);
  if (at == kNotFound) return refuse(404, "department not found");
  bool taken = std::ranges::any_of(state.Departments, [&](const Department& d) {
    return d.ID != id && d.CollegeID == college && sameHierarchyName(d.Name, in.Name);
  });
  if (taken) return refuse(409, "another department under that college already uses this name");
  constexpr auto list = &State::Departments;
  bool moved = state.Departments[at].CollegeID != college;
  bool wasEnabled = state.Departments[at].Enabled;
  undo.setIn(state, list, at, &Department::CollegeID, college);
  undo.setIn(state, list, at, &Department::Name, trimSpace(in.Name));
  undo.setIn(state, list, at, &Department::DirectoryURL, trimSpace(in.URL));
  undo.setIn(state, list, at, &Department::ResearchURL, trimSpace(in.ResearchURL));
  if (in.Enabled) undo.setIn(state, list, at, &Department::Enabled, *in.Enabled);
  // A manual department goes back to the manual status and an empty refresh time on each update;
  // the others keep what they had.
  if (state.Departments[at].Manual) {
    undo.setIn(state, list, at, &Department::LastStatus, kManualStatus);
    undo.setIn(state, list, at, &Department::LastRefresh, "");
  }
  RosterChange<Department> change{state.Departments[at], {}};
  bool switched = change.reply.Enabled != wasEnabled;
  for (std::size_t i = 0; i < state.Faculty.size(); ++i) {
    if (state.Faculty[i].DepartmentID != id) continue;
    // People store the college next to the department, so a move has to rewrite it in each of
    // them. Otherwise they would no longer stand under their department's college, which
    // placementCollege demands.
    if (moved) undo.setIn(state, &State::Faculty, i, &Faculty::CollegeID, college);
    // A rename or a new URL alone reports nobody.
    if (moved || switched) change.affected.push_back(state.Faculty[i].ID);
  }
  return change;
}

RosterEdit<DeleteCounts> deleteDepartment(State& state, std::string_view rawID, StateUndo& undo) {
  std::string id = trimSpace(rawID);
  const std::size_t at = positionOf(state.Departments, id);
  if (at == kNotFound) return refuse(404, "department not found");
  DeleteCounts counts{.Deleted = state.Departments[at].Name};
  std::int64_t departments = 0;
  // The college set is empty and the department is passed by id, so removeBranch takes its people
  // and the record but leaves the tombstone to the next line. The count stays 0 and isn't used.
  auto removed = removeBranch(state, undo, {}, {id}, departments);
  tombstone(state, undo, &State::DeletedDepartmentIDs, id);
  counts.Faculty = static_cast<std::int64_t>(removed.size());
  return RosterChange<DeleteCounts>{counts, std::move(removed)};
}

Faculty newFaculty(const FacultyInput& in) {
  // Derives the research text and role class from the input; the other overload takes them from a
  // caller that already has them.
  return newFaculty(in, sanitizeUserResearch(in.Research), classifyRole(trimSpace(in.Title)));
}

Faculty newFaculty(const FacultyInput& in, std::string research, std::string roleClass) {
  // This id is a first choice and may be taken. addFaculty passes it through freeRecordID before
  // storing the person.
  return Faculty{.ID = "manual-" + stableID({in.CollegeID, in.DepartmentID, in.Name}),
                 .CollegeID = in.CollegeID,
                 .DepartmentID = in.DepartmentID,
                 .Name = trimSpace(in.Name),
                 .Title = trimSpace(in.Title),
                 .Email = toLowerUnicode(trimSpace(in.Email)),
                 .ProfileURL = trimSpace(in.ProfileURL),
                 .Research = std::move(research),
                 .RoleClass = std::move(roleClass),
                 .Enabled = true,
                 .SourceURL = "Manual entry",
                 .UpdatedAt = nowISO(),
                 .Manual = true,
                 .DirectoryStatus = kManualStatus};
}

RosterEdit<Faculty> addFaculty(State& state, const FacultyInput& in, StateUndo& undo) {
  auto college = placementCollege(state, in.CollegeID, in.DepartmentID);
  if (!college) return Unexpected(college.error());
  FacultyInput placed = in;
  // The college must be filled in before newFaculty runs, because it goes into the id as well as
  // the record. A blank one would make another id than the same person sent with the college.
  if (placed.CollegeID.empty()) placed.CollegeID = *college;
  Faculty added = newFaculty(placed);
  // A second person with the same name and department would simply get an id ending in "-2" here,
  // so duplicates are caught by the identity key below and not by the id.
  added.ID = freeRecordID(state.Faculty, added.ID);
  std::string key = facultyIdentityKey(added);
  if (identityTaken(state, key, ""))
    return refuse(409, "faculty already exists; use Update instead");
  untombstone(state, undo, &State::DeletedFacultyKeys, key);
  undo.append(state, &State::Faculty, added);
  undo.set(state, &State::FacultyVerificationNeedsScholarlyRefresh, true);
  undo.set(state, &State::MatchingStatus, "Pending — faculty added");
  return RosterChange<Faculty>{added, {added.ID}};
}

RosterEdit<Faculty> updateFaculty(State& state, const FacultyInput& in, StateUndo& undo) {
  const std::size_t at = positionOf(state.Faculty, in.ID);
  if (at == kNotFound) return refuse(404, "faculty not found");
  // Points into the list and is good until the replace below. The edit is built in the copy next,
  // and the state isn't touched until all checks have passed.
  const Faculty* stored = &state.Faculty[at];
  const std::string college = trimSpace(in.CollegeID);
  const std::string department = trimSpace(in.DepartmentID);
  auto placed = placementCollege(state, college, department);
  if (!placed) return Unexpected(placed.error());
  if (auto refusal = checkFacultyContact(in, stored)) return Unexpected(*refusal);
  const std::string keyBefore = facultyIdentityKey(*stored);
  Faculty next = *stored;
  next.CollegeID = *placed;
  next.DepartmentID = department;
  next.Name = trimSpace(in.Name);
  next.Title = trimSpace(in.Title);
  next.Email = toLowerUnicode(trimSpace(in.Email));
  next.Research = sanitizeUserResearch(in.Research);
  next.ProfileURL = trimSpace(in.ProfileURL);
  if (in.Enabled) next.Enabled = *in.Enabled;
  next.RoleClass = classifyRole(next.Title);
  next.UserEdited = true;
  // Set on the first edit and kept from then on. Someone renamed from A to B and later to C still
  // carries the key of A.
  if (next.OverrideKey.empty()) next.OverrideKey = keyBefore;
  next.DirectoryStatus = "USER UPDATED";
  next.UpdatedAt = nowISO();
  const std::string keyAfter = facultyIdentityKey(next);
  // Two stored people with one identity would be merged into one at the next start.
  if (identityTaken(state, keyAfter, in.ID)) {
    return refuse(409, "another faculty member in that department already uses this name");
  }
  // A change of spelling that normPersonName evens out is not a new identity. A real one drops the
  // expertise profile, which was stored for the person under the earlier name or department.
  bool identityMoved = next.DepartmentID != stored->DepartmentID ||
                       normPersonName(next.Name) != normPersonName(stored->Name);
  if (identityMoved) next.Expertise = ExpertiseProfile{};
  // The flag is raised here and not lowered otherwise, so an edit of the title alone leaves an
  // earlier request standing.
  if (identityMoved || next.ProfileURL != trimSpace(stored->ProfileURL) ||
      next.Email != trimSpace(stored->Email)) {
    undo.set(state, &State::FacultyVerificationNeedsScholarlyRefresh, true);
  }
  undo.replace(state, &State::Faculty, at, next);
  // Both the key from before the first edit and the present one are cleared; a tombstone left
  // under either would still mark this person as deleted.
  undo.removeWhere(state, &State::DeletedFacultyKeys,
                   [&](const std::string& k) { return k == next.OverrideKey || k == keyAfter; });
  undo.set(state, &State::MatchingStatus, "Pending — faculty updated");
  return RosterChange<Faculty>{next, {next.ID}};
}

RosterEdit<DeleteCounts> deleteFaculty(State& state, std::string_view id, StateUndo& undo) {
  const std::size_t at = positionOf(state.Faculty, id);
  if (at == kNotFound) return refuse(404, "faculty not found");
  DeleteCounts counts{.Deleted = state.Faculty[at].Name};
  tombstone(state, undo, &State::DeletedFacultyKeys, facultyDeleteKey(state.Faculty[at]));
  // Copied because the record it comes from disappears in the next step, while the result still
  // needs the id.
  std::string removedID = state.Faculty[at].ID;
  undo.removeWhere(state, &State::Faculty, [&](const Faculty& f) { return f.ID == removedID; });
  undo.set(state, &State::MatchingStatus, "Pending — faculty deleted");
  return RosterChange<DeleteCounts>{counts, {removedID}};
}

RosterEdit<ToggleReply> toggleSelection(State& state, std::string_view kind, std::string_view id,
                                        bool enabled, StateUndo& undo) {
  // Has to be taken before the switch is applied, since the affected people are found by comparing
  // the enabled sets before and after.
  FacultyIDSet before = enabledFacultyIDSet(state);
  if (!applySelectionToggle(state, kind, id, enabled, undo)) {
    return refuse(400, toggleTargetProblem(kind, id));
  }
  // People in both sets or in neither aren't listed. If the switch takes three people out of the
  // enabled set, the delta is 3, and switching them back gives 3 as well, not a negative number.
  std::vector<std::string> changed = symmetricIDDiff(before, enabledFacultyIDSet(state));
  undo.set(state, &State::MatchingStatus, "Pending — matching population changed");
  // The size is read before changed is moved into the result.
  const ToggleReply reply{.FacultyDelta = static_cast<std::int64_t>(changed.size())};
  return RosterChange<ToggleReply>{reply, std::move(changed)};
}

RosterEdit<bool> editExpertiseTopic(State& state, std::string_view facultyID, std::string_view key,
                                    std::string_view action, std::string_view name,
                                    std::string_view field, StateUndo& undo) {
  std::string id = trimSpace(facultyID);
  const std::size_t at = positionOf(state.Faculty, id);
  if (at == kNotFound) return refuse(404, "faculty not found");
  // setTopicOverride works on the stored profile directly and not through undo, so the profile is
  // handed to undo first; afterwards the old one would be lost.
  undo.keepIn(state, &State::Faculty, at, &Faculty::Expertise);
  Status set = setTopicOverride(state.Faculty[at].Expertise, trimSpace(key),
                                toLowerUnicode(trimSpace(action)), name, field);
  if (!set) return refuse(400, set.error().text());
  // Without opportunities there is nothing to match against, so the status says it is waiting and
  // not that a run is pending.
  undo.set(state, &State::MatchingStatus,
           state.Opportunities.empty() ? kWaitingForOpportunities
                                       : "Pending — expertise category edited");
  return RosterChange<bool>{true, {id}};
}

}  // namespace orvanta
