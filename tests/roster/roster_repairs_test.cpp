/*
 * Runs the load-time roster repairs on a default State and checks which people, texts and statuses
 * survive. The tests alter the stored list the way a user or an older save could have, call the
 * repairs, and look people up again by ID. Packaged people are taken from the seed list, so
 * expectations follow the packaged data instead of copying it. Tombstones, override keys and the
 * edited and manual flags decide whether a stored person is dropped, refreshed or left alone.
 */
#include "roster/roster_repairs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/defaults.hpp"
#include "roster/faculty_identity.hpp"
#include "roster/seed_faculty.hpp"

namespace orvanta {
namespace {

constexpr const char* kCSE = "qru-eng-cse";
// Must equal the packaged head count of kCSE, because tests below use it both as a total and as
// the index just past the packaged people.
constexpr std::size_t kCSECount = 29;

// The defaults (built-in hierarchy and the packaged roster) after both
// load-time repairs.
void repair(State& s) {
  ensureBuiltInRosterCoverage(s);
  repairNoisyFacultyResearch(s);
}

// Returns a pointer into s.Faculty, or null when the ID is absent. Look people up after a repair,
// since a pointer taken earlier may not outlast changes to the list.
const Faculty* findID(const State& s, const std::string& id) {
  auto it = std::ranges::find(s.Faculty, id, &Faculty::ID);
  return it == s.Faculty.end() ? nullptr : &*it;
}

std::size_t countIn(const State& s, const std::string& dept) {
  return std::ranges::count(s.Faculty, dept, &Faculty::DepartmentID);
}

std::vector<Faculty> packagedCSE() { return seedFacultyForDept(kCSE); }

TEST(RosterCoverage, AFirstStartShowsThePackagedRoster) {
  State s = defaultState();
  repair(s);
  ASSERT_EQ(s.Faculty.size(), 179u);
  for (const auto& f : s.Faculty) EXPECT_EQ(f.DirectoryStatus, "PACKAGED QRU ROSTER") << f.Name;
  std::vector<std::int64_t> counts;
  for (const auto& d : s.Departments) {
    EXPECT_EQ(d.LastStatus, "PACKAGED / IMPORTED ROSTER");
    EXPECT_EQ(d.DirectoryURL, "");
    counts.push_back(d.LastCount);
  }
  // The counts follow the order of s.Departments and add up to the 179 people above. Position 3 is
  // kCSE with 29, which the tombstone test reads by index.
  EXPECT_EQ(counts, (std::vector<std::int64_t>{18, 18, 26, 29, 18, 18, 27, 14, 11}));
}

TEST(RosterCoverage, TombstonesKeepPeopleAway) {
  State s = defaultState();
  auto cse = packagedCSE();
  // cse[0] is tombstoned by identity key and still stored; cse[1] was renamed
  // and then deleted, so its override key is the tombstone.
  s.DeletedFacultyKeys = {" " + facultyIdentityKey(cse[0]) + " ", "", facultyIdentityKey(cse[1])};
  Faculty renamed = cse[1];
  renamed.OverrideKey = facultyIdentityKey(cse[1]);
  renamed.Name = "Someone Else";
  renamed.UserEdited = true;
  // The packaged copy has to go before the renamed one is added, so that the override key is the
  // only link from the stored person to the tombstone.
  std::erase_if(s.Faculty, [&](const Faculty& f) { return f.ID == cse[1].ID; });
  s.Faculty.push_back(renamed);
  repair(s);
  EXPECT_EQ(findID(s, cse[0].ID), nullptr);
  EXPECT_EQ(findID(s, cse[1].ID), nullptr);
  // Two of 29 are gone, leaving 27. The stored renamed copy is removed and the packaged originals
  // are not added back, even though one tombstone has blanks around it and another is empty.
  EXPECT_EQ(countIn(s, kCSE), kCSECount - 2);
  EXPECT_EQ(s.Departments[3].LastCount, static_cast<std::int64_t>(kCSECount - 2));
}

TEST(RosterCoverage, AnEditedPackagedPersonKeepsItsTextsAndPlace) {
  State s = defaultState();
  auto cse = packagedCSE();
  // All changes through this reference come before the insert further down, which may move the
  // elements and leave it dangling.
  Faculty& stored = *std::ranges::find(s.Faculty, cse[2].ID, &Faculty::ID);
  stored.Title = "Professor; Graduate Coordinator";
  stored.Research = "Edited research";
  stored.UserEdited = true;
  stored.OverrideKey = facultyIdentityKey(stored);
  stored.DirectoryLastSeen = "2024-01-01T00:00:00Z";
  // A hand-added person stored before the packaged ones.
  Faculty added{.ID = "manual-1",
                .CollegeID = "qru-eng",
                .DepartmentID = kCSE,
                .Name = "Hand Added",
                .Enabled = true,
                .Manual = true};
  s.Faculty.insert(s.Faculty.begin(), added);
  repair(s);
  ASSERT_EQ(countIn(s, kCSE), kCSECount + 1);
  // After the repair the people of a department stand together, packaged ones first in packaged
  // order. That is why first[2] is cse[2], and why the hand-added person, stored at the very
  // front, ends up at index 29.
  auto first = std::ranges::find(s.Faculty, kCSE, &Faculty::DepartmentID);
  const Faculty& edited = first[2];
  EXPECT_EQ(edited.ID, cse[2].ID);
  EXPECT_EQ(edited.Title, "Professor; Graduate Coordinator");
  EXPECT_EQ(edited.Research, "Edited research");
  EXPECT_EQ(edited.DirectoryStatus, "USER UPDATED");
  EXPECT_EQ(edited.DirectoryLastSeen, "");
  EXPECT_EQ(first[kCSECount].ID, "manual-1");
  EXPECT_EQ(first[kCSECount].DirectoryStatus, "IMPORTED / MANUAL");
}

TEST(RosterCoverage, StoredDuplicatesBecomeOne) {
  State s = defaultState();
  Faculty a{.ID = "manual-a", .DepartmentID = kCSE, .Name = "Twin Person", .Manual = true};
  Faculty b{.ID = "manual-b", .DepartmentID = kCSE, .Name = "Twin Person, Ph.D.", .Title = "Dr"};
  Faculty c{.ID = "manual-c", .DepartmentID = "dept-x", .Name = "Other Twin"};
  Faculty d{.ID = "manual-d", .DepartmentID = "dept-x", .Name = "other  twin"};
  for (const auto& f : {a, b, c, d}) s.Faculty.push_back(f);
  repair(s);
  EXPECT_EQ(countIn(s, kCSE), kCSECount + 1);
  EXPECT_EQ(findID(s, "manual-b"), nullptr);
  // The earlier record survives and takes the title it lacked from the dropped one. A degree after
  // the name does not make a different person.
  EXPECT_EQ(findID(s, "manual-a")->Title, "Dr");
  // Departments that are not built in lose only their duplicates, and come first.
  EXPECT_EQ(s.Faculty[0].ID, "manual-c");
  // Names also match across case and repeated blanks, so "other  twin" is the same person as
  // "Other Twin".
  EXPECT_EQ(findID(s, "manual-d"), nullptr);
}

TEST(RosterCoverage, ASwitchedOffPersonStaysOff) {
  State s = defaultState();
  auto cse = packagedCSE();
  std::ranges::find(s.Faculty, cse[4].ID, &Faculty::ID)->Enabled = false;
  repair(s);
  EXPECT_FALSE(findID(s, cse[4].ID)->Enabled);
  EXPECT_TRUE(findID(s, cse[5].ID)->Enabled);
}

TEST(RosterCoverage, ARenamedOrMovedPackagedPersonGetsNoTwin) {
  State s = defaultState();
  auto cse = packagedCSE();
  Faculty& renamed = *std::ranges::find(s.Faculty, cse[6].ID, &Faculty::ID);
  // The key is taken before the name changes, because it has to record who the person was in the
  // packaged roster.
  renamed.OverrideKey = facultyIdentityKey(renamed);
  renamed.Name = "New Name";
  renamed.UserEdited = true;
  Faculty& moved = *std::ranges::find(s.Faculty, cse[7].ID, &Faculty::ID);
  // Here too the key comes first, while the record still has its packaged department.
  moved.OverrideKey = facultyIdentityKey(moved);
  moved.DepartmentID = "qru-eng-ece";
  moved.UserEdited = true;
  repair(s);
  EXPECT_EQ(std::ranges::count(s.Faculty, cse[6].ID, &Faculty::ID), 1);
  EXPECT_EQ(findID(s, cse[6].ID)->Name, "New Name");
  EXPECT_EQ(std::ranges::count(s.Faculty, cse[7].ID, &Faculty::ID), 1);
  EXPECT_EQ(findID(s, cse[7].ID)->DepartmentID, "qru-eng-ece");
  // The total stays at 179, so neither person was added a second time under the old name or in the
  // old department.
  EXPECT_EQ(s.Faculty.size(), 179u);
}

constexpr const char* kNavigation =
    "Skip to main content | Future Students | Privacy Statement | Search qru.edu";

TEST(RepairNoisyFacultyResearch, NavigationTextTakesThePackagedResearch) {
  State s = defaultState();
  auto cse = packagedCSE();
  // Used only before the push_back calls, which may move the stored elements.
  Faculty& packaged = *std::ranges::find(s.Faculty, cse[0].ID, &Faculty::ID);
  packaged.Research = kNavigation;
  s.Faculty.push_back(Faculty{.ID = "manual-n",
                              .DepartmentID = "dept-x",
                              .Name = "Not Packaged",
                              .Research = kNavigation,
                              .DirectoryStatus = "live verified · 2024"});
  s.Faculty.push_back(Faculty{.ID = "manual-k",
                              .DepartmentID = "dept-x",
                              .Name = "Kept Status",
                              .Research = "Hydrology",
                              .DirectoryStatus = "LIVE VERIFIED"});
  State clean = defaultState();  // the packaged research as a start repairs it
  repairNoisyFacultyResearch(clean);
  repairNoisyFacultyResearch(s);
  EXPECT_EQ(findID(s, cse[0].ID)->Research, findID(clean, cse[0].ID)->Research);
  // Nobody in the packaged roster matches this person, so there is no text to fall back on and the
  // field becomes empty.
  EXPECT_EQ(findID(s, "manual-n")->Research, "");
  EXPECT_EQ(findID(s, "manual-n")->DirectoryStatus, "PACKAGED QRU ROSTER");
  // A live status alone is left as it is; the record above lost its status along with its
  // navigation text.
  EXPECT_EQ(findID(s, "manual-k")->DirectoryStatus, "LIVE VERIFIED");
}

TEST(CleanFacultyResearchNameContamination, ListedPeopleLeaveResearch) {
  State s = defaultState();
  auto cse = packagedCSE();
  const std::string two = cse[1].Name + " and " + cse[2].Name;
  // Looks the person up on every call, so no reference is held across the later push_back calls.
  auto research = [&](const std::string& id) -> std::string& {
    return std::ranges::find(s.Faculty, id, &Faculty::ID)->Research;
  };
  research(cse[0].ID) = "Robotics | " + two;  // packaged: takes the packaged research
  Faculty other{.ID = "x1", .DepartmentID = "dept-x", .Name = "Ola Vik"};
  other.Research = "Robotics | " + cse[1].Name + " lab | " + two;  // cleaned by segment
  // Copies the contaminated research too, so the three added people differ only in ID, name and
  // flags.
  Faculty edited = other;
  edited.ID = "x2";
  edited.Name = "Edited Person";
  edited.UserEdited = true;
  Faculty imported = edited;
  imported.ID = "x3";
  imported.Name = "Imported Person";
  // Clearing UserEdited and setting Manual shows that either flag alone protects the text.
  imported.UserEdited = false;
  imported.Manual = true;
  for (const auto& f : {other, edited, imported}) s.Faculty.push_back(f);
  repair(s);
  EXPECT_EQ(findID(s, cse[0].ID)->Research, cse[0].Research);
  // Both later segments name listed people and are dropped, which leaves the first one.
  EXPECT_EQ(findID(s, "x1")->Research, "Robotics");
  EXPECT_EQ(findID(s, "x2")->Research, other.Research);
  EXPECT_EQ(findID(s, "x3")->Research, other.Research);
}

}  // namespace
}  // namespace orvanta
