/*
 * Checks the view of a state that keeps only matches and teams of people who are still enabled. A
 * helper builds stored results that mix enabled and disabled people, the projection is run on
 * them, and the lists, ranks and scores derived from them are compared with hand-worked values.
 * JSON encodings then show that the input stays untouched and that nothing outside opportunities
 * and news differs.
 */
#include "matching/projection.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace {

FacultyMatch match(std::string id, std::int64_t score, std::string department = "dept-1") {
  return {.FacultyID = std::move(id), .DepartmentID = std::move(department), .Score = score};
}

TeamRecommendation team(std::int64_t rank, std::int64_t score, List<std::string> ids) {
  return {.Rank = rank, .Score = score, .FacultyIDs = std::move(ids)};
}

// The small state (fac-a enabled, fac-x disabled) with stored results that
// name both, as a run made before fac-x was switched off would have left.
State stateWithResults() {
  State s = test_fixtures::smallState();
  // This order differs from the signal's stored DepartmentIDs below, so the two orders can be told
  // apart.
  s.Departments = {{.ID = "dept-c", .CollegeID = "qru-eng", .Enabled = true},
                   {.ID = "dept-1", .CollegeID = "qru-eng", .Enabled = true},
                   {.ID = "dept-a", .CollegeID = "qru-eng", .Enabled = true}};
  s.Faculty.push_back({.ID = "fac-c", .DepartmentID = "dept-c", .Enabled = true});
  s.Faculty.push_back({.ID = "fac-d", .DepartmentID = "dept-a", .Enabled = true});
  Opportunity& o = s.Opportunities[0];
  // Unsorted on purpose: the kept best is not the first.
  o.Matches = {match("fac-a", 40), match("fac-x", 90), match("fac-c", 70)};
  o.MatchScore = 90;
  // Only the second and fourth teams can survive: the first includes fac-x and the third has no
  // members.
  o.Teams = {team(1, 88, {"fac-a", "fac-x"}), team(2, 60, {"fac-a", "fac-c"}), team(3, 50, {}),
             team(4, 75, {"fac-c"})};
  o.TeamScore = 88;
  NewsItem& n = s.News[0];
  // Only fac-x brings dept-1, so that department must leave the list along with the match.
  n.FacultyMatches = {match("fac-x", 95, "dept-1"), match("fac-c", 80, "dept-c"),
                      match("fac-d", 70, "dept-a"), match("fac-a", 65, "dept-gone"),
                      match("fac-c", 60, "")};
  n.DepartmentIDs = {"dept-1", "dept-c", "dept-a"};
  n.SignalStrength = 95;
  return s;
}

TEST(ProjectStateForSelection, LimitsMatchesAndTeamsToEnabledPeople) {
  const State live = stateWithResults();
  const std::string before = json::encodeJSON(live);
  State view = projectStateForSelection(live);

  const Opportunity& o = view.Opportunities[0];
  ASSERT_EQ(o.Matches.size(), 2u);
  EXPECT_EQ(o.Matches[0].FacultyID, "fac-a");
  EXPECT_EQ(o.Matches[1].FacultyID, "fac-c");
  // The stored 90 belonged to fac-x; the best of the remaining 40 and 70 is taken, though it is
  // not first.
  EXPECT_EQ(o.MatchScore, 70);
  ASSERT_EQ(o.Teams.size(), 2u) << "a team with a disabled member or no member goes";
  EXPECT_EQ(o.Teams[0].Score, 60);
  // Surviving teams keep their order but are numbered again, from 2 and 4 to 1 and 2. TeamScore is
  // the highest score, 75, not that of rank 1.
  EXPECT_EQ(o.Teams[0].Rank, 1);
  EXPECT_EQ(o.Teams[1].Score, 75);
  EXPECT_EQ(o.Teams[1].Rank, 2);
  EXPECT_EQ(o.TeamScore, 75);

  const NewsItem& n = view.News[0];
  ASSERT_EQ(n.FacultyMatches.size(), 4u);
  EXPECT_EQ(n.FacultyMatches[0].FacultyID, "fac-c");
  EXPECT_EQ(n.DepartmentIDs, (List<std::string>{"dept-c", "dept-a"}))
      << "department-list order; an unknown department and a blank one are dropped";
  // Unlike MatchScore, the strength is not lowered to the best remaining match, which is 80.
  EXPECT_EQ(n.SignalStrength, 95);

  EXPECT_EQ(json::encodeJSON(live), before) << "the given state is not changed";
  State expected = live;  // everything but the two lists is the given state's
  expected.Opportunities = view.Opportunities;
  expected.News = view.News;
  EXPECT_EQ(json::encodeJSON(view), json::encodeJSON(expected));
}

TEST(ProjectStateForSelection, EverythingGoneLeavesZeroScores) {
  State s = stateWithResults();
  // fac-a stays enabled, so this shows that a disabled department alone is enough to remove a
  // person.
  s.Departments[1].Enabled = false;  // fac-a's department
  // Drops fac-c and fac-d, which were added last, so their matches and teams name people the state
  // no longer holds.
  s.Faculty.resize(2);
  State view = projectStateForSelection(s);
  EXPECT_TRUE(view.Opportunities[0].Matches.empty());
  EXPECT_EQ(view.Opportunities[0].MatchScore, 0);
  EXPECT_TRUE(view.Opportunities[0].Teams.empty());
  EXPECT_EQ(view.Opportunities[0].TeamScore, 0);
  EXPECT_TRUE(view.News[0].DepartmentIDs.empty());
  // The list must come back empty, not missing.
  EXPECT_FALSE(view.News[0].DepartmentIDs.isNull());
}

}  // namespace
}  // namespace orvanta
