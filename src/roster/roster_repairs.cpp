/*
 * Mends a loaded roster in place: gives records that share an id ids of their own, files people
 * under their department's college, rebuilds the built-in departments and clears copied text out
 * of research fields. Identity keys tie a stored person to her packaged record, both in the
 * rebuild and in the research repairs. The rebuild gathers what the state holds for a department,
 * picks the packaged people to set beside it, merges the two lists and puts the result in place of
 * the department's old people. The navigation repair ends by running the name cleaning, so its
 * result covers both.
 */
#include "roster/roster_repairs.hpp"

#include <unordered_map>
#include <unordered_set>

#include "core/log.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "roster/faculty_merge.hpp"
#include "roster/faculty_text.hpp"
#include "roster/name_mentions.hpp"
#include "roster/record_ids.hpp"
#include "roster/seed_faculty.hpp"

namespace orvanta {

namespace {

constexpr std::string_view kPackagedLabel = "PACKAGED QRU ROSTER";

using KeySet = std::unordered_set<std::string>;
using ResearchByKey = std::unordered_map<std::string, std::string>;

// Callers build this map once before their loop, since each call makes the whole packaged roster
// anew. On a repeated key emplace keeps the first person's text.
ResearchByKey packagedResearchByKey() {
  ResearchByKey out;
  for (const auto& person : seedEngineeringFaculty()) {
    out.emplace(facultyIdentityKey(person), person.Research);
  }
  return out;
}

// What the stored roster already holds for one built-in department.
struct StoredDepartment {
  std::vector<Faculty> people;  // this department's, tombstoned ones left out
  KeySet identityKeys;
  // Keys carried by stored people of this department whose identity key may no longer be the
  // packaged one; a blank override key is not entered.
  KeySet overrideKeys;
  KeySet remainingIDs;  // of every person who stays in the state
};

// Sorts the whole roster in one pass. A tombstoned person of this department enters none of the
// sets, so she is gone once rebuildDepartment erases the department's old people. People of other
// departments add only their ids.
StoredDepartment storedPeopleOf(const State& state, const std::string& departmentID,
                                const KeySet& tombstones) {
  StoredDepartment stored;
  for (const auto& person : state.Faculty) {
    bool here = person.DepartmentID == departmentID;
    if (here && tombstones.contains(facultyDeleteKey(person))) continue;
    stored.remainingIDs.insert(person.ID);
    if (!here) continue;
    stored.identityKeys.insert(facultyIdentityKey(person));
    if (!person.OverrideKey.empty()) stored.overrideKeys.insert(person.OverrideKey);
    stored.people.push_back(person);
  }
  return stored;
}

// A packaged person the user renamed, or moved, is stored under another
// identity key; restoring the packaged record beside it would give two
// records with one id.
bool twinOfStored(const Faculty& packaged, const std::string& key, const StoredDepartment& stored) {
  if (stored.identityKeys.contains(key)) return false;  // they merge instead
  // The override key finds a person renamed within this department; the id also finds one moved to
  // another department, because remainingIDs spans the whole state.
  return stored.overrideKeys.contains(key) || stored.remainingIDs.contains(packaged.ID);
}

std::vector<Faculty> packagedPeopleOf(const std::string& departmentID, const KeySet& tombstones,
                                      const StoredDepartment& stored) {
  std::vector<Faculty> out;
  for (auto& person : seedFacultyForDept(departmentID)) {
    std::string key = facultyIdentityKey(person);
    if (tombstones.contains(key) || twinOfStored(person, key, stored)) continue;
    out.push_back(std::move(person));
  }
  // Deduping here leaves one record per packaged person, so the slots below packagedCount in
  // mergeFacultyRecords stand for packaged people only.
  return dedupeFaculty(std::move(out));
}

// The packaged people first, then the stored ones, one record per identity
// key. The first stored record of a packaged person decides its enabled flag:
// switching a person off is the user's choice and must survive a restart.
std::vector<Faculty> mergeFacultyRecords(std::vector<Faculty> packaged,
                                         std::vector<Faculty> stored) {
  const std::size_t packagedCount = packaged.size();
  std::vector<Faculty> all = std::move(packaged);
  all.insert(all.end(), std::make_move_iterator(stored.begin()),
             std::make_move_iterator(stored.end()));
  // Packaged slots whose flag a stored record has already set. With 3 packaged and 2 stored people
  // the stored ones have the indexes 3 and 4; if both match slot 1, index 3 sets Enabled and index
  // 4 merges without touching it.
  std::unordered_set<std::size_t> flagTaken;
  return dedupeFacultyBy(std::move(all), [&](Faculty& earlier, std::size_t slot,
                                             const Faculty& later, std::size_t index) {
    earlier = mergeFacultyRecord(earlier, later);
    bool packagedSlot = slot < packagedCount;
    if (packagedSlot && index >= packagedCount && flagTaken.insert(slot).second) {
      earlier.Enabled = later.Enabled;
    }
  });
}

std::string rosterLabel(const Faculty& person) {
  // The order matters: a person both added by hand and edited later is labelled as updated.
  if (person.UserEdited) return "USER UPDATED";
  if (person.Manual) return "IMPORTED / MANUAL";
  return std::string(kPackagedLabel);
}

// Works on copies of the stored people, so they must be gathered and merged before the
// department's records are erased. The merged people go to the end of the roster, which moves
// built-in departments behind the others.
void rebuildDepartment(State& state, Department& dept, const KeySet& tombstones) {
  StoredDepartment stored = storedPeopleOf(state, dept.ID, tombstones);
  std::vector<Faculty> merged =
      mergeFacultyRecords(packagedPeopleOf(dept.ID, tombstones, stored), std::move(stored.people));
  for (auto& person : merged) {
    person.DirectoryStatus = rosterLabel(person);
    person.DirectoryLastSeen.clear();
  }
  std::erase_if(state.Faculty, [&](const Faculty& f) { return f.DepartmentID == dept.ID; });
  state.Faculty.insert(state.Faculty.end(), std::make_move_iterator(merged.begin()),
                       std::make_move_iterator(merged.end()));
  dept.DirectoryURL.clear();
  dept.LastRefresh.clear();
  dept.LastStatus = "PACKAGED / IMPORTED ROSTER";
  // The move above emptied the elements, not the vector, so its size is still the number of
  // people.
  dept.LastCount = static_cast<std::int64_t>(merged.size());
}

bool researchIsUsers(const Faculty& person) { return person.UserEdited || person.Manual; }

// Research naming two or more other people is a copied list: the packaged
// text replaces it where there is one; otherwise only such segments go.
std::string cleanedResearch(const Faculty& person, const FacultyNameIndex& index,
                            const ResearchByKey& packaged) {
  // One mention can be a genuine collaborator, so it only leads to the segment cleaning below. The
  // packaged text is returned uncleaned; if it names two others itself, the next run yields the
  // same text and counts as no change.
  if (index.mentionCount(person.Research, person.Name) >= 2) {
    auto found = packaged.find(facultyIdentityKey(person));
    if (found != packaged.end()) return found->second;
  }
  return cleanResearchAgainstFacultyNames(person.Research, person.Name, index);
}

// Gives each record whose id an earlier one holds a free id. A blank id
// names nothing to keep apart and is left alone.
template <class Record>
bool separateSharedIDs(List<Record>& records, std::string_view kind) {
  std::unordered_map<std::string, std::size_t> firstHolder;
  KeySet taken;
  // Every id is collected before any is replaced, so a new id cannot collide with a record further
  // down the list. For the ids a, b, a only the third record changes, and its new id differs from
  // both a and b.
  for (const Record& r : records) taken.insert(r.ID);
  bool changed = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    Record& record = records[i];
    if (record.ID.empty()) continue;
    auto [first, fresh] = firstHolder.emplace(record.ID, i);
    if (fresh) continue;
    std::string id =
        freeRecordID(record.ID, [&](const std::string& c) { return taken.contains(c); });
    taken.insert(id);
    ORV_LOG("{} {} shared the id {} with the earlier {} {}; it now has the id {}", kind,
            quoteText(record.Name), quoteText(record.ID), kind,
            quoteText(records[first->second].Name), quoteText(id));
    // Replaced only after logging, which still needs the old id.
    record.ID = std::move(id);
    changed = true;
  }
  return changed;
}

}  // namespace

bool separateSharedRecordIDs(State& state) {
  bool changed = separateSharedIDs(state.Institutions, "institution");
  changed |= separateSharedIDs(state.Colleges, "college");
  changed |= separateSharedIDs(state.Departments, "department");
  // The call stands left of the "or" so that people are checked even when an earlier list has
  // changed.
  return separateSharedIDs(state.Faculty, "person") || changed;
}

bool placePeopleInTheirDepartmentsCollege(State& state) {
  std::unordered_map<std::string, std::string> collegeOf;
  // Where two departments share an id, emplace keeps the first one's college, the same record that
  // keeps its id in separateSharedIDs.
  for (const Department& d : state.Departments) collegeOf.emplace(d.ID, d.CollegeID);
  bool changed = false;
  for (Faculty& person : state.Faculty) {
    auto department = collegeOf.find(person.DepartmentID);
    if (department == collegeOf.end() || department->second == person.CollegeID) continue;
    ORV_LOG(
        "person {} ({}) was filed under college {} while the department {} is in college "
        "{}; filed there now",
        quoteText(person.Name), quoteText(person.ID), quoteText(person.CollegeID),
        quoteText(person.DepartmentID), quoteText(department->second));
    person.CollegeID = department->second;
    changed = true;
  }
  return changed;
}

bool ensureBuiltInRosterCoverage(State& state) {
  // Copies to compare with at the end, since the rebuild rewrites people and departments whether
  // or not anything differs. The comparison covers every field of a record, UpdatedAt included.
  const List<Faculty> peopleBefore = state.Faculty;
  const List<Department> departmentsBefore = state.Departments;
  const KeySet tombstones = deletedFacultyKeySet(state);
  for (auto& dept : state.Departments) {
    if (dept.BuiltIn) rebuildDepartment(state, dept, tombstones);
  }
  // Each rebuild merges within one department only; this pass runs over the whole roster, after
  // the last department is done.
  state.Faculty = dedupeFaculty(std::move(state.Faculty));
  return state.Faculty != peopleBefore || state.Departments != departmentsBefore;
}

bool repairNoisyFacultyResearch(State& state) {
  const ResearchByKey packaged = packagedResearchByKey();
  bool changed = false;
  for (auto& person : state.Faculty) {
    // Research a user typed or imported is theirs, whatever words it uses.
    if (researchIsUsers(person) || !looksLikeQRUNavigationBlob(person.Research)) continue;
    auto found = packaged.find(facultyIdentityKey(person));
    // Without a packaged text the field is emptied, as navigation text says nothing about the
    // person's research.
    person.Research = found == packaged.end() ? "" : found->second;
    // The replaced text no longer comes from a live page, so a status claiming that gives way to
    // the packaged label. Other statuses stay.
    if (toUpperUnicode(person.DirectoryStatus).starts_with("LIVE VERIFIED")) {
      person.DirectoryStatus = kPackagedLabel;
    }
    changed = true;
  }
  // Runs after the navigation texts are replaced, and left of the "or" so that it is not skipped
  // when the loop has already changed something.
  return cleanFacultyResearchNameContamination(state.Faculty) || changed;
}

bool cleanFacultyResearchNameContamination(List<Faculty>& people) {
  // The index takes the names of all people, edited and manual ones too: their own research is
  // left alone, but their names still count in the research of others.
  std::vector<std::string> names;
  names.reserve(people.size());
  for (const auto& person : people) names.push_back(person.Name);
  const FacultyNameIndex index(names);
  const ResearchByKey packaged = packagedResearchByKey();
  bool changed = false;
  for (auto& person : people) {
    if (researchIsUsers(person)) continue;
    std::string research = cleanedResearch(person, index, packaged);
    if (research == person.Research) continue;
    person.Research = std::move(research);
    changed = true;
  }
  return changed;
}

}  // namespace orvanta
