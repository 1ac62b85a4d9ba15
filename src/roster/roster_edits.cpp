#include "roster/roster_edits.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/dates.hpp"
#include "core/defaults.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "expertise/topic_edit.hpp"
#include "roster/enabled_faculty.hpp"
#include "roster/faculty_identity.hpp"
#include "roster/faculty_text.hpp"
#include "roster/roster_checks.hpp"

namespace orvanta {
namespace {


using IDSet = std::unordered_set<std::string>;

std::unexpected<EditRefusal> refuse(int status, std::string text) {
  return std::unexpected(EditRefusal{status, std::move(text)});
}

template <class Record>
Record* findByID(List<Record>& records, std::string_view id) {
  auto it = std::ranges::find_if(records, [&](const Record& r) { return r.ID == id; });
  return it == records.end() ? nullptr : &*it;
}

// Removes the departments of the colleges and the people of the colleges or
// departments, tombstoning each once. Returns the removed people's ids and
// counts the departments.
std::vector<std::string> removeBranch(State& state, const IDSet& colleges, IDSet departments,
                                      std::int64_t& departmentCount) {
  departmentCount = 0;
  for (const auto& d : state.Departments) {
    if (!colleges.contains(d.CollegeID)) continue;
    departments.insert(d.ID);
    appendUniqueString(state.DeletedDepartmentIDs, d.ID);
    ++departmentCount;
  }
  std::erase_if(state.Departments,
                [&](const Department& d) { return departments.contains(d.ID); });
  std::vector<std::string> removed;
  std::erase_if(state.Faculty, [&](const Faculty& f) {
    if (!colleges.contains(f.CollegeID) && !departments.contains(f.DepartmentID)) return false;
    appendUniqueString(state.DeletedFacultyKeys, facultyDeleteKey(f));
    removed.push_back(f.ID);
    return true;
  });
  return removed;
}

std::vector<std::string> peopleWhere(const State& state, auto predicate) {
  std::vector<std::string> ids;
  for (const auto& f : state.Faculty) {
    if (predicate(f)) ids.push_back(f.ID);
  }
  return ids;
}

std::optional<EditRefusal> checkFacultyContact(const FacultyInput& in, const Faculty* stored) {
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

bool identityTaken(const State& state, const std::string& key, std::string_view exceptID) {
  return std::ranges::any_of(state.Faculty, [&](const Faculty& f) {
    return f.ID != exceptID && facultyIdentityKey(f) == key;
  });
}

}  // namespace

RosterEdit<Institution> addInstitution(State& state, const InstitutionInput& in) {
  std::string name = trimSpace(in.Name);
  if (hierarchyNameExistsInstitution(state.Institutions, name, "")) {
    return refuse(409, "institution already exists; use Update instead");
  }
  Institution added{.ID = "inst-" + stableID({name}),
                    .Name = name,
                    .RootURL = trimSpace(in.URL),
                    .Enabled = true,
                    .BuiltIn = false,
                    .Manual = true};
  state.Institutions.push_back(added);
  dropFromList(state.DeletedInstitutionIDs, added.ID);
  return RosterChange<Institution>{added, {}};
}

RosterEdit<Institution> updateInstitution(State& state, const InstitutionInput& in) {
  std::string id = trimSpace(in.ID);
  Institution* found = findByID(state.Institutions, id);
  if (!found) return refuse(404, "institution not found");
  if (hierarchyNameExistsInstitution(state.Institutions, in.Name, id)) {
    return refuse(409, "another institution already uses that name");
  }
  bool wasEnabled = found->Enabled;
  found->Name = trimSpace(in.Name);
  found->RootURL = trimSpace(in.URL);
  if (in.Enabled) found->Enabled = *in.Enabled;
  RosterChange<Institution> change{*found, {}};
  if (found->Enabled != wasEnabled) {
    IDSet colleges;
    for (const auto& c : state.Colleges) {
      if (c.InstitutionID == id) colleges.insert(c.ID);
    }
    change.affected =
        peopleWhere(state, [&](const Faculty& f) { return colleges.contains(f.CollegeID); });
  }
  return change;
}

RosterEdit<DeleteCounts> deleteInstitution(State& state, std::string_view rawID) {
  std::string id = trimSpace(rawID);
  Institution* found = findByID(state.Institutions, id);
  if (!found) return refuse(404, "institution not found");
  DeleteCounts counts{.Deleted = found->Name};
  IDSet colleges;
  for (const auto& c : state.Colleges) {
    if (c.InstitutionID != id) continue;
    colleges.insert(c.ID);
    appendUniqueString(state.DeletedCollegeIDs, c.ID);
  }
  std::erase_if(state.Colleges, [&](const College& c) { return colleges.contains(c.ID); });
  std::int64_t departments = 0;
  auto removed = removeBranch(state, colleges, {}, departments);
  std::erase_if(state.Institutions, [&](const Institution& i) { return i.ID == id; });
  appendUniqueString(state.DeletedInstitutionIDs, id);
  counts.Colleges = static_cast<std::int64_t>(colleges.size());
  counts.Departments = departments;
  counts.Faculty = static_cast<std::int64_t>(removed.size());
  return RosterChange<DeleteCounts>{counts, std::move(removed)};
}

RosterEdit<College> addCollege(State& state, const CollegeInput& in) {
  std::string institution = trimSpace(in.InstitutionID);
  if (institution.empty()) institution = "qru";
  if (!hasInstitution(state.Institutions, institution)) {
    return refuse(404, "institution not found");
  }
  bool exists = std::ranges::any_of(state.Colleges, [&](const College& c) {
    return c.InstitutionID == institution && sameHierarchyName(c.Name, in.Name);
  });
  if (exists) return refuse(409, "college already exists; use Update instead");
  College added{.ID = "college-" + stableID({institution, in.Name}),
                .InstitutionID = institution,
                .Name = trimSpace(in.Name),
                .RootURL = trimSpace(in.URL),
                .Enabled = true,
                .BuiltIn = false,
                .Manual = true};
  state.Colleges.push_back(added);
  dropFromList(state.DeletedCollegeIDs, added.ID);
  return RosterChange<College>{added, {}};
}

RosterEdit<College> updateCollege(State& state, const CollegeInput& in) {
  std::string id = trimSpace(in.ID);
  std::string institution = trimSpace(in.InstitutionID);
  if (!hasInstitution(state.Institutions, institution)) {
    return refuse(404, "institution not found");
  }
  College* found = findByID(state.Colleges, id);
  if (!found) return refuse(404, "college not found");
  bool taken = std::ranges::any_of(state.Colleges, [&](const College& c) {
    return c.ID != id && c.InstitutionID == institution && sameHierarchyName(c.Name, in.Name);
  });
  if (taken) return refuse(409, "another college under that institution already uses this name");
  bool moved = found->InstitutionID != institution;
  bool wasEnabled = found->Enabled;
  found->InstitutionID = institution;
  found->Name = trimSpace(in.Name);
  found->RootURL = trimSpace(in.URL);
  if (in.Enabled) found->Enabled = *in.Enabled;
  RosterChange<College> change{*found, {}};
  if (moved || found->Enabled != wasEnabled) {
    change.affected = peopleWhere(state, [&](const Faculty& f) { return f.CollegeID == id; });
  }
  return change;
}

RosterEdit<DeleteCounts> deleteCollege(State& state, std::string_view rawID) {
  std::string id = trimSpace(rawID);
  College* found = findByID(state.Colleges, id);
  if (!found) return refuse(404, "college not found");
  DeleteCounts counts{.Deleted = found->Name};
  std::int64_t departments = 0;
  auto removed = removeBranch(state, {id}, {}, departments);
  std::erase_if(state.Colleges, [&](const College& c) { return c.ID == id; });
  appendUniqueString(state.DeletedCollegeIDs, id);
  counts.Departments = departments;
  counts.Faculty = static_cast<std::int64_t>(removed.size());
  return RosterChange<DeleteCounts>{counts, std::move(removed)};
}

RosterEdit<Department> addDepartment(State& state, const DepartmentInput& in) {
  std::string college = trimSpace(in.CollegeID);
  if (!hasCollege(state.Colleges, college)) return refuse(404, "college not found");
  bool exists = std::ranges::any_of(state.Departments, [&](const Department& d) {
    return d.CollegeID == college && sameHierarchyName(d.Name, in.Name);
  });
  if (exists) return refuse(409, "department already exists; use Update instead");
  Department added{.ID = "dept-" + stableID({in.CollegeID, in.Name}),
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
  state.Departments.push_back(added);
  dropFromList(state.DeletedDepartmentIDs, added.ID);
  return RosterChange<Department>{added, {}};
}

RosterEdit<Department> updateDepartment(State& state, const DepartmentInput& in) {
  std::string id = trimSpace(in.ID);
  std::string college = trimSpace(in.CollegeID);
  if (!hasCollege(state.Colleges, college)) return refuse(404, "college not found");
  Department* found = findByID(state.Departments, id);
  if (!found) return refuse(404, "department not found");
  bool taken = std::ranges::any_of(state.Departments, [&](const Department& d) {
    return d.ID != id && d.CollegeID == college && sameHierarchyName(d.Name, in.Name);
  });
  if (taken) return refuse(409, "another department under that college already uses this name");
  bool moved = found->CollegeID != college;
  bool wasEnabled = found->Enabled;
  found->CollegeID = college;
  found->Name = trimSpace(in.Name);
  found->DirectoryURL = trimSpace(in.URL);
  found->ResearchURL = trimSpace(in.ResearchURL);
  if (in.Enabled) found->Enabled = *in.Enabled;
  if (found->Manual) {
    found->LastStatus = kManualStatus;
    found->LastRefresh.clear();
  }
  RosterChange<Department> change{*found, {}};
  bool switched = found->Enabled != wasEnabled;
  for (auto& person : state.Faculty) {
    if (person.DepartmentID != id) continue;
    if (moved) person.CollegeID = college;
    if (moved || switched) change.affected.push_back(person.ID);
  }
  return change;
}

RosterEdit<DeleteCounts> deleteDepartment(State& state, std::string_view rawID) {
  std::string id = trimSpace(rawID);
  Department* found = findByID(state.Departments, id);
  if (!found) return refuse(404, "department not found");
  DeleteCounts counts{.Deleted = found->Name};
  std::int64_t departments = 0;
  auto removed = removeBranch(state, {}, {id}, departments);
  appendUniqueString(state.DeletedDepartmentIDs, id);
  counts.Faculty = static_cast<std::int64_t>(removed.size());
  return RosterChange<DeleteCounts>{counts, std::move(removed)};
}

Faculty newFaculty(const FacultyInput& in) {
  return Faculty{.ID = "manual-" + stableID({in.CollegeID, in.DepartmentID, in.Name}),
                 .CollegeID = in.CollegeID,
                 .DepartmentID = in.DepartmentID,
                 .Name = trimSpace(in.Name),
                 .Title = trimSpace(in.Title),
                 .Email = toLowerUnicode(trimSpace(in.Email)),
                 .ProfileURL = trimSpace(in.ProfileURL),
                 .Research = sanitizeUserResearch(in.Research),
                 .RoleClass = classifyRole(trimSpace(in.Title)),
                 .Enabled = true,
                 .SourceURL = "Manual entry",
                 .UpdatedAt = nowISO(),
                 .Manual = true,
                 .DirectoryStatus = kManualStatus};
}

RosterEdit<Faculty> addFaculty(State& state, const FacultyInput& in) {
  Faculty added = newFaculty(in);
  std::string key = facultyIdentityKey(added);
  if (identityTaken(state, key, "")) return refuse(409, "faculty already exists; use Update instead");
  dropFromList(state.DeletedFacultyKeys, key);
  state.Faculty.push_back(added);
  state.FacultyVerificationNeedsScholarlyRefresh = true;
  state.MatchingStatus = "Pending — faculty added";
  return RosterChange<Faculty>{added, {added.ID}};
}

RosterEdit<Faculty> updateFaculty(State& state, const FacultyInput& in) {
  Faculty* stored = findByID(state.Faculty, in.ID);
  if (!stored) return refuse(404, "faculty not found");
  if (auto refusal = checkFacultyContact(in, stored)) return std::unexpected(*refusal);
  const std::string keyBefore = facultyIdentityKey(*stored);
  Faculty next = *stored;
  std::string college = trimSpace(in.CollegeID);
  if (!college.empty()) next.CollegeID = college;
  next.DepartmentID = trimSpace(in.DepartmentID);
  next.Name = trimSpace(in.Name);
  next.Title = trimSpace(in.Title);
  next.Email = toLowerUnicode(trimSpace(in.Email));
  next.Research = sanitizeUserResearch(in.Research);
  next.ProfileURL = trimSpace(in.ProfileURL);
  if (in.Enabled) next.Enabled = *in.Enabled;
  next.RoleClass = classifyRole(next.Title);
  next.UserEdited = true;
  if (next.OverrideKey.empty()) next.OverrideKey = keyBefore;
  next.DirectoryStatus = "USER UPDATED";
  next.UpdatedAt = nowISO();
  const std::string keyAfter = facultyIdentityKey(next);
  // Two stored people with one identity would be merged into one at the next start.
  if (identityTaken(state, keyAfter, in.ID)) {
    return refuse(409, "another faculty member in that department already uses this name");
  }
  bool identityMoved = next.DepartmentID != stored->DepartmentID ||
                       normPersonName(next.Name) != normPersonName(stored->Name);
  if (identityMoved) next.Expertise = ExpertiseProfile{};
  if (identityMoved || next.ProfileURL != trimSpace(stored->ProfileURL) ||
      next.Email != trimSpace(stored->Email)) {
    state.FacultyVerificationNeedsScholarlyRefresh = true;
  }
  *stored = next;
  std::erase_if(state.DeletedFacultyKeys, [&](const std::string& k) {
    return k == next.OverrideKey || k == keyAfter;
  });
  state.MatchingStatus = "Pending — faculty updated";
  return RosterChange<Faculty>{next, {next.ID}};
}

RosterEdit<DeleteCounts> deleteFaculty(State& state, std::string_view id) {
  Faculty* found = findByID(state.Faculty, id);
  if (!found) return refuse(404, "faculty not found");
  DeleteCounts counts{.Deleted = found->Name};
  appendUniqueString(state.DeletedFacultyKeys, facultyDeleteKey(*found));
  std::string removedID = found->ID;
  std::erase_if(state.Faculty, [&](const Faculty& f) { return f.ID == removedID; });
  state.MatchingStatus = "Pending — faculty deleted";
  return RosterChange<DeleteCounts>{counts, {removedID}};
}

ToggleResult toggleSelection(State& state, std::string_view kind, std::string_view id,
                             bool enabled) {
  FacultyIDSet before = enabledFacultyIDSet(state);
  ToggleResult result;
  result.found = applySelectionToggle(state, kind, id, enabled);
  result.changed = symmetricIDDiff(before, enabledFacultyIDSet(state));
  if (result.found) state.MatchingStatus = "Pending — matching population changed";
  return result;
}

RosterEdit<bool> editExpertiseTopic(State& state, std::string_view facultyID, std::string_view key,
                                    std::string_view action, std::string_view name,
                                    std::string_view field) {
  std::string id = trimSpace(facultyID);
  Faculty* found = findByID(state.Faculty, id);
  if (!found) return refuse(404, "faculty not found");
  Status set = setTopicOverride(found->Expertise, trimSpace(key),
                                toLowerUnicode(trimSpace(action)), name, field);
  if (!set) return refuse(400, set.error().text());
  state.MatchingStatus = state.Opportunities.empty() ? kWaitingForOpportunities
                                                     : "Pending — expertise category edited";
  return RosterChange<bool>{true, {id}};
}

RosterSnapshot takeRosterSnapshot(const State& state) {
  return RosterSnapshot{state.Institutions,
                        state.Colleges,
                        state.Departments,
                        state.Faculty,
                        state.DeletedFacultyKeys,
                        state.DeletedInstitutionIDs,
                        state.DeletedCollegeIDs,
                        state.DeletedDepartmentIDs,
                        state.MatchingStatus,
                        state.FacultyVerificationNeedsScholarlyRefresh,
                        state.MatchingPending,
                        state.MatchingPendingReason,
                        state.MatchingPendingAt};
}

void restoreRosterSnapshot(State& state, RosterSnapshot s) {
  state.Institutions = std::move(s.institutions);
  state.Colleges = std::move(s.colleges);
  state.Departments = std::move(s.departments);
  state.Faculty = std::move(s.faculty);
  state.DeletedFacultyKeys = std::move(s.deletedFaculty);
  state.DeletedInstitutionIDs = std::move(s.deletedInstitutions);
  state.DeletedCollegeIDs = std::move(s.deletedColleges);
  state.DeletedDepartmentIDs = std::move(s.deletedDepartments);
  state.MatchingStatus = std::move(s.matchingStatus);
  state.FacultyVerificationNeedsScholarlyRefresh = s.needsScholarlyRefresh;
  state.MatchingPending = s.pending;
  state.MatchingPendingReason = std::move(s.pendingReason);
  state.MatchingPendingAt = std::move(s.pendingAt);
}

}  // namespace orvanta
