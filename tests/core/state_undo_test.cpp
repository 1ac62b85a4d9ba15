#include "core/state_undo.hpp"

#include <gtest/gtest.h>

#include "json/record_equal.hpp"

namespace orvanta {
namespace {

State smallRoster() {
  State s;
  s.Colleges = {College{.ID = "c1", .Name = "Arts", .Enabled = true},
                College{.ID = "c2", .Name = "Biology"}};
  for (const char* id : {"p1", "p2", "p3", "p4", "p5"}) {
    Faculty f{.ID = id, .Name = std::string("Person ") + id, .Enabled = true};
    f.Expertise.Topics = {ExpertiseTopic{.Name = std::string("Topic of ") + id}};
    s.Faculty.push_back(f);
  }
  s.DeletedCollegeIDs = {"c9"};
  s.MatchingStatus = "Current";
  return s;
}

// Every kind of step, several on the same records and lists, undone newest
// first: the state comes back member by member, the null lists null again.
TEST(StateUndo, TakesEveryKindOfStepBackNewestFirst) {
  State s = smallRoster();
  const State before = s;
  StateUndo undo;
  undo.set(s, &State::MatchingStatus, "Pending");
  undo.set(s, &State::MatchingStatus, "Pending again");
  undo.setIn(s, &State::Colleges, 1, &College::Enabled, true);
  undo.setIn(s, &State::Colleges, 1, &College::Name, "Botany");
  undo.keepIn(s, &State::Faculty, 0, &Faculty::Expertise);
  s.Faculty[0].Expertise.Topics.clear();
  undo.replace(s, &State::Faculty, 1, Faculty{.ID = "p2", .Name = "Renamed"});
  // p1, p3 and p5 go; a person added after keeps the positions honest.
  EXPECT_EQ(undo.removeWhere(s, &State::Faculty,
                             [](const Faculty& f) { return f.ID != "p2" && f.ID != "p4"; }),
            3u);
  undo.append(s, &State::Faculty, Faculty{.ID = "p6"});
  undo.append(s, &State::DeletedFacultyKeys, std::string("key"));
  undo.removeWhere(s, &State::DeletedCollegeIDs, [](const std::string&) { return true; });
  undo.removeWhere(s, &State::DeletedDepartmentIDs, [](const std::string&) { return true; });
  ASSERT_EQ(s.Faculty.size(), 3u);
  EXPECT_EQ(s.Faculty[0].Name, "Renamed");
  EXPECT_FALSE(s.DeletedFacultyKeys.isNull());
  undo.undo(s);
  EXPECT_TRUE(json::sameValue(s, before));
  EXPECT_TRUE(s.DeletedFacultyKeys.isNull());
  EXPECT_TRUE(s.DeletedDepartmentIDs.isNull());
  EXPECT_TRUE(undo.empty());
}

TEST(StateUndo, SettingAnEqualValueRecordsNothing) {
  State s = smallRoster();
  StateUndo undo;
  undo.setIn(s, &State::Faculty, 2, &Faculty::Enabled, true);
  EXPECT_TRUE(undo.empty());
}

}  // namespace
}  // namespace orvanta
