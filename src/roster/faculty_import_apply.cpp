/*
 * Merges import rows into the stored roster, recording the changes in a StateUndo so they can be
 * taken back. The text work for each row is prepared first and needs no state. An Importer then
 * takes the rows in order, finding or making institution, college, department and person, with the
 * id from each level used to search the next. The look-up speaks in list positions, so each append
 * has to be reported to it and the roster may be sorted only after the last row.
 */
#include "roster/faculty_import_apply.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/state_store.hpp"
#include "core/state_undo.hpp"
#include "core/text.hpp"
#include "roster/faculty_identity.hpp"
#include "roster/faculty_import_lookup.hpp"
#include "roster/faculty_text.hpp"
#include "roster/record_ids.hpp"
#include "roster/roster_checks.hpp"
#include "roster/roster_edits.hpp"

namespace orvanta {
namespace {

constexpr const char* kImportSource = "Manual Excel import";

// Sets field to a given, different value; reports whether it changed.
bool setIfGiven(std::string& field, const std::string& value) {
  // A blank cell means nothing was given, so it never clears the stored text.
  if (value.empty() || value == field) return false;
  field = value;
  return true;
}

bool sameTrimmed(std::string_view a, std::string_view b) {
  return trimSpaceView(a) == trimSpaceView(b);
}

bool sameEmail(std::string_view a, std::string_view b) { return sameHierarchyName(a, b); }

// Whether the update makes the person someone the stored profile may not
// describe: another department, name, e-mail or profile address. The names
// come normalised.
bool identityChanged(const Faculty& stored, std::string_view storedName, const Faculty& updated,
                     std::string_view updatedName) {
  // Title, research and the enabled flag do not count. As the names are normalised, adding ",
  // Ph.D." to a name is no change of identity, while a move to another department is.
  return stored.DepartmentID != updated.DepartmentID || storedName != updatedName ||
         !sameEmail(stored.Email, updated.Email) ||
         !sameTrimmed(stored.ProfileURL, updated.ProfileURL);
}

// The roster's order by department id, then lower-cased name (stable): the
// i-th person of the sorted roster is roster[order[i]].
std::vector<std::size_t> rosterOrder(const List<Faculty>& roster) {
  // Lower-cased once for each person, as doing it inside the comparison would repeat the work many
  // times over.
  std::vector<std::string> names;
  names.reserve(roster.size());
  for (const Faculty& f : roster) names.push_back(toLowerUnicode(f.Name));
  std::vector<std::size_t> order(roster.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts positions instead of records, which leaves a permutation the undo can reverse. Names c,
  // a, b in one department give the order 1, 2, 0.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    if (roster[a].DepartmentID != roster[b].DepartmentID) {
      return roster[a].DepartmentID < roster[b].DepartmentID;
    }
    return names[a] < names[b];
  });
  return order;
}

// Sorts the roster into that order; the undo puts everyone back.
void sortRoster(State& state, StateUndo& undo) {
  std::vector<std::size_t> order = rosterOrder(state.Faculty);
  std::vector<Faculty>& roster = state.Faculty;
  std::vector<Faculty> sorted;
  sorted.reserve(roster.size());
  for (std::size_t i : order) sorted.push_back(std::move(roster[i]));
  roster.swap(sorted);
  // The inverse of the sort: with order 1, 2, 0 the person now at 0 goes back to 1. The undo steps
  // of replacePerson hold positions from before the sort, so this step has to be undone ahead of
  // them.
  undo.add([order = std::move(order)](State& s) {
    std::vector<Faculty>& people = s.Faculty;
    std::vector<Faculty> unsorted(people.size());
    for (std::size_t i = 0; i < order.size(); ++i) unsorted[order[i]] = std::move(people[i]);
    people.swap(unsorted);
  });
}

// One import over one state: each row finds or makes its hierarchy and person.
class Importer {
 public:
  // The time is read once, so every person changed by one import carries the same UpdatedAt. The
  // four references are kept, and what they refer to must outlive the importer.
  Importer(State& state, facultyImportSummary& summary, StateUndo& undo,
           FacultyImportLookup& lookup)
      : state_(state), summary_(summary), undo_(undo), lookup_(lookup), now_(nowISO()) {}

  void apply(const facultyImportRow& row, const PreparedImportRow& keys) {
    ++summary_.RowsProcessed;
    // The order matters: a college is searched for under its institution's id and a department
    // under its college's, so each parent must exist first.
    const std::string institutionID = institutionFor(row, keys);
    const std::string collegeID = collegeFor(row, keys, institutionID);
    const std::string departmentID = departmentFor(row, keys, collegeID);
    // A position in the roster, negative when nobody matches. It stays right during the import
    // because people are only appended or replaced in place until finish.
    int found = lookup_.findFacultyForImport(keys.EmailKey, departmentID, keys.PersonName);
    if (found < 0) {
      createPerson(row, keys, collegeID, departmentID);
    } else {
      updatePerson(row, keys, collegeID, departmentID, found);
    }
  }

  // Call once, after the last row: the sort makes the look-up's positions stale, and the outcome
  // is moved out.
  FacultyImportOutcome finish() {
    // A person several rows changed counts once.
    std::vector<std::string>& ids = outcome_.ChangedIDs;
    std::ranges::sort(ids);
    // unique drops only neighbours that are equal, hence the sort before it.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    sortRoster(state_, undo_);
    return std::move(outcome_);
  }

 private:
  std::string institutionFor(const facultyImportRow& row, const PreparedImportRow& keys) {
    int found = lookup_.findInstitution(keys.InstitutionKey);
    if (found < 0) {
      Institution made{
          .ID = freeRecordID(state_.Institutions, "inst-" + stableID({row.InstitutionName})),
          .Name = row.InstitutionName,
          .RootURL = row.InstitutionURL,
          .Enabled = true,
          .Manual = true};
      // The id is derived from the name, so it can be that of an institution deleted earlier; the
      // tombstone has to go when the record comes back.
      untombstone(state_, undo_, &State::DeletedInstitutionIDs, made.ID);
      ++summary_.InstitutionsCreated;
      return append(&State::Institutions, std::move(made),
                    [&](const Institution& r, int i) { lookup_.addInstitution(r, i); });
    }
    const Institution& institution = state_.Institutions[found];
    // Only a manual institution takes the address from the row; any other is matched and left as
    // it is.
    if (institution.Manual &&
        setGiven(&State::Institutions, found, &Institution::RootURL, row.InstitutionURL)) {
      ++summary_.InstitutionsUpdated;
    }
    return institution.ID;
  }

  // Works like institutionFor one level down. The institution's id is part of both the search and
  // the new id, so colleges of the same name in two institutions stay apart.
  std::string collegeFor(const facultyImportRow& row, const PreparedImportRow& keys,
                         const std::string& institutionID) {
    int found = lookup_.findCollege(institutionID, keys.CollegeKey);
    if (found < 0) {
      College made{.ID = freeRecordID(state_.Colleges,
                                      "college-" + stableID({institutionID, row.CollegeName})),
                   .InstitutionID = institutionID,
                   .Name = row.CollegeName,
                   .RootURL = row.CollegeURL,
                   .Enabled = true,
                   .Manual = true};
      untombstone(state_, undo_, &State::DeletedCollegeIDs, made.ID);
      ++summary_.CollegesCreated;
      return append(&State::Colleges, std::move(made),
                    [&](const College& r, int i) { lookup_.addCollege(r, i); });
    }
    const College& college = state_.Colleges[found];
    if (college.Manual && setGiven(&State::Colleges, found, &College::RootURL, row.CollegeURL)) {
      ++summary_.CollegesUpdated;
    }
    return college.ID;
  }

  // As for the levels above, the parent id is part of both the search and the new id. A new
  // department also starts with the manual status.
  std::string departmentFor(const facultyImportRow& row, const PreparedImportRow& keys,
                            const std::string& collegeID) {
    int found = lookup_.findDepartment(collegeID, keys.DepartmentKey);
    if (found < 0) {
      Department made{.ID = freeRecordID(state_.Departments,
                                         "dept-" + stableID({collegeID, row.DepartmentName})),
                      .CollegeID = collegeID,
                      .Name = row.DepartmentName,
                      .DirectoryURL = row.DepartmentDirectoryURL,
                      .ResearchURL = row.DepartmentResearchURL,
                      .Enabled = true,
                      .Manual = true,
                      .LastStatus = kManualStatus};
      untombstone(state_, undo_, &State::DeletedDepartmentIDs, made.ID);
      ++summary_.DepartmentsCreated;
      return append(&State::Departments, std::move(made),
                    [&](const Department& r, int i) { lookup_.addDepartment(r, i); });
    }
    constexpr auto list = &State::Departments;
    if (state_.Departments[found].Manual) {
      // Both calls are made before the test below. Written inside the || the second would be
      // skipped whenever the first address had changed.
      bool directory = setGiven(list, found, &Department::DirectoryURL, row.DepartmentDirectoryURL);
      bool research = setGiven(list, found, &Department::ResearchURL, row.DepartmentResearchURL);
      // A manual department gets its status and an empty refresh time from each row that names it,
      // even when no address changed. Only a changed address counts as an update.
      undo_.setIn(state_, list, found, &Department::LastStatus, kManualStatus);
      undo_.setIn(state_, list, found, &Department::LastRefresh, "");
      if (directory || research) ++summary_.DepartmentsUpdated;
    }
    return state_.Departments[found].ID;
  }

  void createPerson(const facultyImportRow& row, const PreparedImportRow& keys,
                    const std::string& collegeID, const std::string& departmentID) {
    // The input's Research stays empty because the text sanitised during preparation is passed
    // separately, along with the role class.
    Faculty person = newFaculty(FacultyInput{.ID = {},
                                             .CollegeID = collegeID,
                                             .DepartmentID = departmentID,
                                             .Name = row.FacultyName,
                                             .Title = row.FacultyTitle,
                                             .Email = row.FacultyEmail,
                                             .Research = {},
                                             .ProfileURL = row.FacultyProfileURL,
                                             .Enabled = row.Enabled},
                                keys.Research, keys.RoleClass);
    // The id must be final before the identity key is built, since the key falls back on it for a
    // person with neither a usable name nor an e-mail.
    person.ID = freePersonID(person.ID);
    person.Enabled = row.Enabled;
    person.SourceURL = kImportSource;
    person.UpdatedAt = now_;
    untombstone(state_, undo_, &State::DeletedFacultyKeys,
                facultyIdentityKey(person, keys.PersonName));
    ++summary_.FacultyCreated;
    // The id is copied here because the person is moved into the roster below.
    outcome_.ChangedIDs.push_back(person.ID);
    outcome_.ScholarlyRefresh = true;
    append(&State::Faculty, std::move(person),
           [&](const Faculty& r, int i) { lookup_.addFaculty(r, i, keys.PersonName); });
  }

  Faculty updatedForm(const Faculty& stored, std::string_view storedName,
                      const facultyImportRow& row, const PreparedImportRow& keys,
                      const std::string& collegeID, const std::string& departmentID) const {
    // A cheap copy, as updatePerson has already taken the profile out of stored.
    Faculty next = stored;
    next.CollegeID = collegeID;
    next.DepartmentID = departmentID;
    next.Name = row.FacultyName;
    // Title follows the row even when its cell is blank, which clears the stored one. A blank
    // e-mail or profile address keeps what is stored.
    next.Title = row.FacultyTitle;
    setIfGiven(next.Email, row.FacultyEmail);
    setIfGiven(next.ProfileURL, row.FacultyProfileURL);
    next.Research = keys.Research;
    next.RoleClass = keys.RoleClass;
    next.Enabled = row.Enabled;
    next.UserEdited = true;
    // Built from the stored record, and only at the first edit. Ann Lee of department d1, renamed
    // Ann Ray, keeps "d1|ann lee", and a later rename does not replace it, so facultyDeleteKey
    // still gives the original identity.
    if (next.OverrideKey.empty()) next.OverrideKey = facultyIdentityKey(stored, storedName);
    next.UpdatedAt = now_;
    if (stored.Manual) {
      next.SourceURL = kImportSource;
      next.DirectoryStatus = kManualStatus;
    } else {
      next.DirectoryStatus = "USER UPDATED";
    }
    return next;
  }

  // Builds the changed record beside the stored one and compares the two before anything is
  // recorded, so a row that brings nothing new leaves no undo step and no changed id.
  void updatePerson(const facultyImportRow& row, const PreparedImportRow& keys,
                    const std::string& collegeID, const std::string& departmentID, int index) {
    Faculty& stored = state_.Faculty[index];
    // Used only before replaceFaculty below, which gives the look-up the new name for this
    // position.
    const std::string& storedName = lookup_.personNameAt(index);
    // The profile is the bulk of a record: set aside while the updated form
    // is built, never copied.
    ExpertiseProfile profile = std::exchange(stored.Expertise, ExpertiseProfile{});
    Faculty next = updatedForm(stored, storedName, row, keys, collegeID, departmentID);
    const bool identity = identityChanged(stored, storedName, next, keys.PersonName);
    if (identity) outcome_.ScholarlyRefresh = true;
    if (facultyImportEquivalent(stored, next)) {
      // The profile was taken out of the stored record above; without this line an unchanged
      // person would lose it.
      stored.Expertise = std::move(profile);
      ++summary_.FacultyUnchanged;
      return;
    }
    // This step, the look-up and the changed id all read next, so they come before replacePerson,
    // which moves it away.
    untombstone(state_, undo_, &State::DeletedFacultyKeys,
                facultyIdentityKey(next, keys.PersonName));
    lookup_.replaceFaculty(next, index, keys.PersonName);
    outcome_.ChangedIDs.push_back(next.ID);
    replacePerson(static_cast<std::size_t>(index), std::move(next), std::move(profile), identity);
    ++summary_.FacultyUpdated;
  }

  // Puts the updated person in place, the profile with them unless their
  // identity changed. The undo keeps the stored record without its profile,
  // which it takes back from the record in place or, when it was dropped,
  // from the undo itself: the profile is never copied.
  void replacePerson(std::size_t index, Faculty next, ExpertiseProfile profile, bool dropProfile) {
    std::optional<ExpertiseProfile> dropped;
    if (dropProfile) {
      dropped = std::move(profile);
    } else {
      next.Expertise = std::move(profile);
    }
    // The record that comes out has an empty profile, since updatePerson set it aside, so the undo
    // holds little.
    Faculty stored = std::exchange(state_.Faculty[index], std::move(next));
    // Mutable because the step moves its captured records out, which also means it can run only
    // once.
    undo_.add([index, stored = std::move(stored), dropped = std::move(dropped)](State& s) mutable {
      Faculty& person = s.Faculty[index];
      // The profile must be taken from the person in place before the next line overwrites that
      // record.
      stored.Expertise = dropped ? std::move(*dropped) : std::move(person.Expertise);
      person = std::move(stored);
    });
  }

  // The id for a new person that no person holds, the stored ones or those
  // the import added: the people's ids are gathered once, as a large roster
  // would cost a scan per row.
  std::string freePersonID(const std::string& preferred) {
    // Updates keep a person's id, so the set stays right once it has been gathered.
    if (personIDs_.empty()) {
      for (const Faculty& f : state_.Faculty) personIDs_.insert(f.ID);
    }
    std::string id =
        freeRecordID(preferred, [&](const std::string& c) { return personIDs_.contains(c); });
    // Recorded at once, so that a later new person who prefers the same id is given another.
    personIDs_.insert(id);
    return id;
  }

  // Sets a member of a record to a given, different value; reports whether
  // it changed.
  template <class Record>
  bool setGiven(StateUndo::ListOf<Record> list, int index, std::string Record::*member,
                const std::string& value) {
    // Returns before the undo is touched, so it holds no step for a blank or equal value.
    if (value.empty() || value == (state_.*list)[index].*member) return false;
    undo_.setIn(state_, list, static_cast<std::size_t>(index), member, value);
    return true;
  }

  // Appends the record, tells the index where it went and returns its id.
  template <class Record, class Index>
  std::string append(StateUndo::ListOf<Record> list, Record record, Index&& index) {
    // The record is moved into the list, so the look-up and the returned id both read it from
    // there. Reporting the position lets the next row with the same name find this record instead
    // of making a second one.
    undo_.append(state_, list, std::move(record));
    const List<Record>& records = state_.*list;
    index(records.back(), static_cast<int>(records.size()) - 1);
    return records.back().ID;
  }

  State& state_;
  facultyImportSummary& summary_;
  StateUndo& undo_;
  // Holds positions in the state's lists, so it must be told of each append and replacement.
  FacultyImportLookup& lookup_;
  const std::string now_;
  FacultyImportOutcome outcome_;
  std::unordered_set<std::string> personIDs_;  // filled at the first new person
};

}  // namespace

// Compares just what a row can bring. The time stamp, edit mark, override key and statuses are
// left out, because updatedForm sets them for every row and nothing would ever count as unchanged.
// Blank addresses make no difference either, as updatedForm has already filled in the stored ones.
bool facultyImportEquivalent(const Faculty& stored, const Faculty& updated) {
  return stored.CollegeID == updated.CollegeID && stored.DepartmentID == updated.DepartmentID &&
         sameTrimmed(stored.Name, updated.Name) && sameTrimmed(stored.Title, updated.Title) &&
         sameEmail(stored.Email, updated.Email) &&
         sameTrimmed(stored.ProfileURL, updated.ProfileURL) &&
         sameTrimmed(stored.Research, updated.Research) && stored.Enabled == updated.Enabled;
}

// Needs no state, so it can run ahead of the import itself. The result keeps the order of the
// rows, and Lookup is left unset.
PreparedFacultyImport prepareFacultyImport(const std::vector<facultyImportRow>& rows) {
  PreparedFacultyImport prepared;
  prepared.Rows.reserve(rows.size());
  for (const facultyImportRow& row : rows) {
    prepared.Rows.push_back(
        PreparedImportRow{.InstitutionKey = importNameKey(row.InstitutionName),
                          .CollegeKey = importNameKey(row.CollegeName),
                          .DepartmentKey = importNameKey(row.DepartmentName),
                          .EmailKey = importEmailKey(row.FacultyEmail),
                          .PersonName = normPersonName(row.FacultyName),
                          .Research = sanitizeUserResearch(row.ResearchExpertise),
                          .RoleClass = classifyRole(row.FacultyTitle)});
  }
  return prepared;
}

// The prepared rows must come from these same rows in the same order, as they are paired by
// position. The merge stands first in its test so that it runs even when a look-up was handed in,
// and a merge that changed something forces a new one. Sorting at the end makes the look-up stale,
// so prepared serves a single import.
FacultyImportOutcome applyFacultyImport(State& state, const std::vector<facultyImportRow>& rows,
                                        PreparedFacultyImport& prepared,
                                        facultyImportSummary& summary, StateUndo& undo) {
  // Small lists, kept whole: the merge may rewrite them.
  undo.keep(state, &State::Institutions);
  undo.keep(state, &State::Colleges);
  // Look-ups built before the merge changed the hierarchy would point astray.
  if (normalizeInstitutionHierarchy(state) || !prepared.Lookup) prepared.Lookup.emplace(state);
  Importer importer(state, summary, undo, *prepared.Lookup);
  for (std::size_t i = 0; i < rows.size(); ++i) importer.apply(rows[i], prepared.Rows[i]);
  return importer.finish();
}

// Prepares and applies in one call, for callers that have no prepared rows; the look-up is built
// inside.
FacultyImportOutcome applyFacultyImport(State& state, const std::vector<facultyImportRow>& rows,
                                        facultyImportSummary& summary, StateUndo& undo) {
  PreparedFacultyImport prepared = prepareFacultyImport(rows);
  return applyFacultyImport(state, rows, prepared, summary, undo);
}

std::string facultyImportCompletionMessage(const facultyImportSummary& s) {
  const bool nothingChanged = s.InstitutionsCreated == 0 && s.InstitutionsUpdated == 0 &&
                              s.CollegesCreated == 0 && s.CollegesUpdated == 0 &&
                              s.DepartmentsCreated == 0 && s.DepartmentsUpdated == 0 &&
                              s.FacultyCreated == 0 && s.FacultyUpdated == 0;
  // Both conditions are needed. If 40 known people come with one new college, the general message
  // is used, with 0 new, 0 updated and 40 up to date. An import of no rows gets the general
  // message too.
  if (nothingChanged && s.RowsProcessed > 0 && s.RowsProcessed == s.FacultyUnchanged) {
    return fmt::format(
        "Import completed successfully. No new records were added because all {} faculty row(s) "
        "in this file are already imported and up to date.",
        s.RowsProcessed);
  }
  return fmt::format(
      "Import completed successfully. Processed {} faculty row(s): {} new, {} updated, {} already "
      "imported/up to date.",
      s.RowsProcessed, s.FacultyCreated, s.FacultyUpdated, s.FacultyUnchanged);
}

}  // namespace orvanta
