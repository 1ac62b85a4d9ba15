// Load-time repairs and merges of a stored state (declared in state_store.hpp).

#include <algorithm>
#include <unordered_map>

#include "core/defaults.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "expertise/institution_label.hpp"
#include "roster/faculty_identity.hpp"
#include "roster/seed_faculty.hpp"

namespace orvanta {

namespace {

// Lower-cases both texts whole, so letters beyond ASCII match too. Blanks count; callers trim
// first where they should not.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return toLowerUnicode(a) == toLowerUnicode(b);
}

// Case-sensitive, and leaves the text as it is when from does not occur.
void replaceFirst(std::string& text, std::string_view from, std::string_view to) {
  auto pos = text.find(from);
  if (pos != std::string::npos) text.replace(pos, from.size(), to);
}

template <class Record>
bool hasID(const List<Record>& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(), [&](const Record& r) { return r.ID == id; });
}

// Records with different ids but the same normalized name get one key and are merged. The id
// stands in only when the name normalizes to nothing, so that nameless records do not all fall
// together.
std::string institutionMergeKey(const Institution& inst) {
  std::string label = normalizeInstitutionLabel(inst.Name);
  return label.empty() ? toLowerUnicode(trimSpace(inst.ID)) : label;
}

// Old institution id -> the id of the institution that stays.
using Repointing = std::unordered_map<std::string, std::string>;

// The home institution takes over the slot of an earlier record of the same
// institution; whatever pointed to that record now points to the home one.
void takeOverSlot(Institution& holder, const Institution& home, Repointing& repoint) {
  // Copied before holder is overwritten, because the repointing below still needs it.
  std::string oldID = holder.ID;
  Institution merged = home;
  // The home record's own values win; the earlier record only fills a blank URL and can keep the
  // institution enabled.
  if (isBlank(merged.RootURL)) merged.RootURL = holder.RootURL;
  merged.Enabled = home.Enabled || holder.Enabled;
  merged.BuiltIn = true;
  merged.Manual = false;
  holder = std::move(merged);
  // Records absorbed earlier point to the id that now disappears. With A, B and the home record in
  // that order, B was mapped to A; this loop moves both A and B to the home id, so no college is
  // left at A.
  for (auto& [from, to] : repoint) {
    if (to == oldID) to = home.ID;
  }
  repoint[oldID] = home.ID;
  repoint[home.ID] = home.ID;
}

// The holder keeps its id and name, and the other record only fills gaps. Nothing mapped to
// other.ID before, since it never held a slot, so one entry is enough.
void absorb(Institution& holder, const Institution& other, Repointing& repoint) {
  holder.Enabled = holder.Enabled || other.Enabled;
  if (isBlank(holder.RootURL)) holder.RootURL = other.RootURL;
  holder.BuiltIn = holder.BuiltIn || other.BuiltIn;
  // Uses BuiltIn as just updated: a record merged with a built-in one is no longer manual.
  holder.Manual = !holder.BuiltIn && (holder.Manual || other.Manual);
  repoint[other.ID] = holder.ID;
}

List<Institution> mergeSameInstitutions(const List<Institution>& institutions,
                                        Repointing& repoint) {
  // Starts as an empty list, not a null one, so the result is never null even without input.
  List<Institution> merged = List<Institution>::emptyValue();
  // Positions in merged, which stay right while it grows. Order follows the first record of each
  // key.
  std::unordered_map<std::string, std::size_t> slotOfKey;
  for (const auto& inst : institutions) {
    std::string key = institutionMergeKey(inst);
    auto slot = slotOfKey.find(key);
    if (slot == slotOfKey.end()) {
      slotOfKey.emplace(key, merged.size());
      merged.push_back(inst);
      repoint[inst.ID] = inst.ID;
      continue;
    }
    Institution& holder = merged[slot->second];
    // The home id must survive a merge wherever it stands in the list, since built-in records and
    // blank college links refer to it. Otherwise the first record stays.
    if (inst.ID == kHomeInstitutionID && holder.ID != kHomeInstitutionID) {
      takeOverSlot(holder, inst, repoint);
    } else {
      absorb(holder, inst, repoint);
    }
  }
  return merged;
}

// Returns whether any college now points elsewhere.
bool repointColleges(List<College>& colleges, const Repointing& repoint) {
  bool changed = false;
  for (auto& college : colleges) {
    std::string before = college.InstitutionID;
    // Filled before the lookup, so that a college without an institution follows the home mapping
    // as well. An id that the map does not know is kept.
    if (isBlank(college.InstitutionID)) college.InstitutionID = kHomeInstitutionID;
    auto to = repoint.find(college.InstitutionID);
    if (to != repoint.end() && !to->second.empty()) college.InstitutionID = to->second;
    changed = changed || college.InstitutionID != before;
  }
  return changed;
}

// Returns whether it appended any.
template <class Record, class Skip>
bool appendMissing(List<Record>& stored, const std::vector<Record>& builtIns, Skip skip) {
  bool appended = false;
  for (const auto& record : builtIns) {
    // A stored record with the same id is left untouched, even where the built-in one differs. The
    // test sees records appended in this loop, so a repeated id is added once.
    if (hasID(stored, record.ID) || skip(record)) continue;
    stored.push_back(record);
    appended = true;
  }
  return appended;
}

// A packaged person whose id a stored person holds, or whose identity the
// user's edits moved away from (the stored override key), is already there.
bool storedUnderOtherIdentity(const State& state, const Faculty& packaged, const std::string& key) {
  // The override key counts only within the same department, whereas an equal id counts anywhere.
  return std::any_of(state.Faculty.begin(), state.Faculty.end(), [&](const Faculty& f) {
    return f.ID == packaged.ID || (f.DepartmentID == packaged.DepartmentID && f.OverrideKey == key);
  });
}

}  // namespace

bool repairV2251ScholarlyReadiness(State& state) {
  // All of these must hold, so that a refresh that really is outstanding keeps its flag. The flag
  // is itself a condition, which makes a second run return false.
  bool applies =
      trimSpace(state.Version) == "2.2.51" && state.FacultyVerificationNeedsScholarlyRefresh &&
      !isBlank(state.LastFacultyRefresh) && !isBlank(state.LastExpertiseRefresh) &&
      equalIgnoringCase(trimSpace(state.ExpertiseRefreshStatus), "PARTIAL") &&
      !state.ExpertiseRefreshFailedTasks.empty() &&
      toLowerUnicode(state.ExpertiseRefreshMessage)
              .find("scholarly verification completed with provider issues") != std::string::npos;
  if (!applies) return false;
  state.FacultyVerificationNeedsScholarlyRefresh = false;
  // For example "Scholarly verification completed with provider issues: X; retry failed provider
  // checks" becomes "Scholarly verification complete with warnings: X; failed provider checks can
  // be retried later". The status and the failed tasks stay as stored.
  replaceFirst(state.ExpertiseRefreshMessage,
               "Scholarly verification completed with provider issues:",
               "Scholarly verification complete with warnings:");
  replaceFirst(state.ExpertiseRefreshMessage, "; retry failed provider checks",
               "; failed provider checks can be retried later");
  return true;
}

bool normalizeInstitutionHierarchy(State& state) {
  HashedStrings deleted = hierarchyStringSet(state.DeletedInstitutionIDs);
  bool added = false;
  // Added before the merge and at the end of the list, so that a stored record with the same
  // normalized name hands its slot and its colleges to the home id.
  if (!hasID(state.Institutions, kHomeInstitutionID) && !deleted.contains(kHomeInstitutionID)) {
    state.Institutions.push_back(builtInInstitution());
    added = true;
  }
  Repointing repoint;
  List<Institution> merged = mergeSameInstitutions(state.Institutions, repoint);
  // Every merge removes a record; a list without duplicates comes back as it was.
  bool mergedAny = merged.size() != state.Institutions.size() || state.Institutions.isNull();
  state.Institutions = std::move(merged);
  // Has to follow the merge, which fills repoint.
  bool repointed = repointColleges(state.Colleges, repoint);
  return added || mergedAny || repointed;
}

bool mergeBuiltIns(State& state) {
  // Runs first, so that the built-ins below are compared with ids that are already settled.
  bool changed = normalizeInstitutionHierarchy(state);
  HashedStrings institutions = hierarchyStringSet(state.DeletedInstitutionIDs);
  HashedStrings colleges = hierarchyStringSet(state.DeletedCollegeIDs);
  HashedStrings departments = hierarchyStringSet(state.DeletedDepartmentIDs);
  // With |= the append runs even when changed is already true; || would skip it.
  changed |= appendMissing(state.Institutions, {builtInInstitution()},
                           [&](const Institution& i) { return institutions.contains(i.ID); });
  changed |= appendMissing(state.Colleges, builtInColleges(), [&](const College& c) {
    return colleges.contains(c.ID) || institutions.contains(c.InstitutionID);
  });
  changed |= appendMissing(state.Departments, builtInDepartments(), [&](const Department& d) {
    return departments.contains(d.ID) || colleges.contains(d.CollegeID);
  });
  changed |=
      appendMissing(state.Sources, defaultSources(), [](const SourceHealth&) { return false; });
  return changed;
}

// Adds the packaged people who are neither deleted, nor in a deleted department or college, nor
// stored already. Stored people are not updated from the package.
bool mergeSeedFaculty(State& state) {
  bool appended = false;
  HashedStrings deletedPeople = deletedFacultyKeySet(state);
  HashedStrings departments = hierarchyStringSet(state.DeletedDepartmentIDs);
  HashedStrings colleges = hierarchyStringSet(state.DeletedCollegeIDs);
  for (auto& person : seedEngineeringFaculty()) {
    std::string key = facultyIdentityKey(person);
    if (deletedPeople.contains(key) || departments.contains(person.DepartmentID) ||
        colleges.contains(person.CollegeID) || storedUnderOtherIdentity(state, person, key)) {
      continue;
    }
    // Also compares with people appended earlier in this loop, so two packaged entries for one
    // person add one record.
    bool present = std::any_of(state.Faculty.begin(), state.Faculty.end(),
                               [&](const Faculty& f) { return sameFacultyIdentity(f, person); });
    if (present) continue;
    state.Faculty.push_back(std::move(person));
    appended = true;
  }
  return appended;
}

// An equal e-mail is enough, even across departments. Different e-mails do not keep two records
// apart: the same department and name, such as " Lee " and "lee", still make them one person.
bool sameFacultyIdentity(const Faculty& a, const Faculty& b) {
  // An e-mail of blanks only is no e-mail: it must not make two people one.
  std::string emailA = trimSpace(a.Email);
  std::string emailB = trimSpace(b.Email);
  if (!emailA.empty() && !emailB.empty() && equalIgnoringCase(emailA, emailB)) return true;
  return a.DepartmentID == b.DepartmentID &&
         equalIgnoringCase(trimSpace(a.Name), trimSpace(b.Name));
}

HashedStrings deletedFacultyKeySet(const State& state) {
  return hierarchyStringSet(state.DeletedFacultyKeys);
}

// Trims entries and drops blank ones, so [" a ", "", "a"] gives just "a". Case is kept, so lookups
// must match it exactly.
HashedStrings hierarchyStringSet(const List<std::string>& list) {
  HashedStrings out;
  for (const auto& entry : list) {
    std::string trimmed = trimSpace(entry);
    if (!trimmed.empty()) out.insert(std::move(trimmed));
  }
  return out;
}

}  // namespace orvanta
