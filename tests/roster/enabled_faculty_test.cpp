/*
 * Tests who counts as enabled and how switching a record on or off spreads. The lookup goes from a
 * person to the department, its college and that college's institution, each of which can shut the
 * person out. The toggle changes flags downward only and records what it did in a StateUndo. All
 * tests start from the small hierarchy below, whose gaps are deliberate, and compare compact
 * strings of IDs or flags.
 */
#include "roster/enabled_faculty.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/state_undo.hpp"

namespace orvanta {
namespace {

// IDs come in stored order, each followed by a space, so expected strings end with one.
std::string enabledIDs(const State& s) {
  std::string out;
  for (const auto& f : enabledFaculty(s)) out += f.ID + " ";
  return out;
}

Faculty person(const char* id, const char* college, const char* dept, bool enabled = true) {
  return Faculty{.ID = id, .CollegeID = college, .DepartmentID = dept, .Enabled = enabled};
}

// Institution i1 > college c1 > departments d1, d2; college c2 has no
// institution; c3 names an unknown one.
State hierarchy() {
  State s;
  s.Institutions = {Institution{.ID = "i1", .Enabled = true}};
  s.Colleges = {College{.ID = "c1", .InstitutionID = "i1", .Enabled = true},
                College{.ID = "c2", .InstitutionID = "", .Enabled = true},
                College{.ID = "c3", .InstitutionID = "nowhere", .Enabled = true}};
  s.Departments = {Department{.ID = "d1", .CollegeID = "c1", .Enabled = true},
                   Department{.ID = "d2", .CollegeID = "c1", .Enabled = true},
                   Department{.ID = "d3", .CollegeID = "c2", .Enabled = true},
                   Department{.ID = "d4", .CollegeID = "c3", .Enabled = true},
                   Department{.ID = "d5", .CollegeID = "gone", .Enabled = true}};
  // p1 is the plain case and p3 is off by its own flag. The others each have one unusual link: a
  // college that disagrees with the department (p2), no institution (p4), an unknown institution
  // (p5), no such department (p6), no such college (p7).
  s.Faculty = {person("p1", "c1", "d1"),        person("p2", "off-college", "d2"),
               person("p3", "c1", "d1", false), person("p4", "c2", "d3"),
               person("p5", "c3", "d4"),        person("p6", "c1", "missing"),
               person("p7", "c1", "d5")};
  return s;
}

TEST(EnabledFaculty, FollowsTheDepartmentsChain) {
  State s = hierarchy();
  // p2's own college plays no part; p6's department and p7's college are missing.
  EXPECT_EQ(enabledIDs(s), "p1 p2 p4 p5 ");
  // This is d2, the department of p2 alone.
  s.Departments[1].Enabled = false;
  EXPECT_EQ(enabledIDs(s), "p1 p4 p5 ");
  // p4 and p5 stay, because an empty or unknown institution does not block its college.
  s.Institutions[0].Enabled = false;
  EXPECT_EQ(enabledIDs(s), "p4 p5 ");
  // A later record with the same id counts.
  s.Institutions.push_back(Institution{.ID = "i1", .Enabled = true});
  EXPECT_EQ(enabledIDs(s), "p1 p4 p5 ");
  // Positions in the full faculty list, not in the filtered one: p4 is at 3 and p5 at 4.
  EXPECT_EQ(enabledFacultyIndices(s), (std::vector<std::size_t>{0, 3, 4}));
  EXPECT_EQ(enabledFacultyIDSet(s), (FacultyIDSet{"p1", "p4", "p5"}));
}

TEST(SymmetricIDDiff, IdsInExactlyOneSetSorted) {
  // "b" is in both sets and drops out.
  EXPECT_EQ(symmetricIDDiff({"b", "a"}, {"c", "b"}), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(symmetricIDDiff({"a"}, {"a"}).empty());
}

// One digit per record in stored order, grouped as colleges, departments and people. Institutions
// are not included, so tests check them separately.
std::string flags(const State& s) {
  std::string out;
  for (const auto& c : s.Colleges) out += c.Enabled ? '1' : '0';
  out += ' ';
  for (const auto& d : s.Departments) out += d.Enabled ? '1' : '0';
  out += ' ';
  for (const auto& f : s.Faculty) out += f.Enabled ? '1' : '0';
  return out;
}

TEST(ApplySelectionToggle, CascadesDownOnlyAndCanBeTakenBack) {
  State s = hierarchy();
  StateUndo undo;
  // p2 goes off through department d2 although its college differs; p6 and p7 go off through their
  // college although their departments lie outside c1.
  EXPECT_TRUE(applySelectionToggle(s, "college", "c1", false, undo));
  // d1, d2 and every person naming c1 or one of its departments go off.
  EXPECT_EQ(flags(s), "011 00111 0001100");
  EXPECT_TRUE(applySelectionToggle(s, "college", "c1", true, undo));
  EXPECT_EQ(flags(s), "111 11111 1111111");  // p3, off before, is on again

  EXPECT_TRUE(applySelectionToggle(s, "institution", "i1", false, undo));
  EXPECT_FALSE(s.Institutions[0].Enabled);
  EXPECT_EQ(flags(s), "011 00111 0001100");
  EXPECT_TRUE(applySelectionToggle(s, "faculty", "p1", true, undo));
  // Also switches on p3, the other person in d1, which gives the 1011100 checked below.
  EXPECT_TRUE(applySelectionToggle(s, "department", "d1", true, undo));
  EXPECT_FALSE(s.Colleges[0].Enabled);  // parents stay as they are
  // p1 is on and so is d1, but the college and institution above are still off.
  EXPECT_EQ(enabledIDs(s), "p4 p5 ");

  // Kinds are case-sensitive, so "Faculty" matches nothing and p4 keeps its flag.
  EXPECT_FALSE(applySelectionToggle(s, "Faculty", "p4", false, undo));
  EXPECT_FALSE(applySelectionToggle(s, "department", "nope", false, undo));
  EXPECT_EQ(flags(s), "011 10111 1011100");
  // One undo object collected all the toggles above, so a single call returns to the start, with
  // p3 off again.
  undo.undo(s);
  EXPECT_EQ(flags(s), flags(hierarchy()));
  EXPECT_EQ(s.Institutions[0].Enabled, hierarchy().Institutions[0].Enabled);
}

TEST(ApplySelectionToggle, RunsForPeopleOfAMissingRecord) {
  State s = hierarchy();
  StateUndo undo;
  // False means that no such department was found, not that nothing changed: p6 names the missing
  // department and is switched off all the same.
  EXPECT_FALSE(applySelectionToggle(s, "department", "missing", false, undo));
  EXPECT_FALSE(s.Faculty[5].Enabled);
}

}  // namespace
}  // namespace orvanta
