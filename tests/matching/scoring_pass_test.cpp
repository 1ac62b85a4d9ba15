/*
 * Drives the full scoring pass, and the targeted update of single records, over small in-memory
 * worlds and checks what they leave in the state. The fixture freezes the clock for each test, and
 * its pass helper records the progress callbacks beside the returned stats, so a test can compare
 * counts, progress and stored results of one run. Several tests run a pass twice on the same
 * state, because reuse depends on fingerprints the earlier pass stored there. The percentile test
 * needs no fixture, as assignPercentiles works on a plain list of matches.
 */
#include "matching/scoring_pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/defaults.hpp"
#include "matching/fingerprints.hpp"
#include "matching/targeted_scoring.hpp"
#include "run_fixtures.hpp"

namespace orvanta {
namespace {

using namespace std::chrono;
using namespace test_fixtures;

// 15:05 UTC, which the pass stamps as 09:05 with offset -06:00; the expected LastScoringRun
// strings below depend on this value.
const TimePoint kNow = sys_days{March / 4 / 2026} + 15h + 5min;

class ScoringPassTest : public testing::Test {
 protected:
  // The clock is shared outside the fixture, so TearDown has to release it or later tests would
  // run at this frozen time.
  void SetUp() override { clock::setFixed(kNow); }
  void TearDown() override { clock::clearFixed(); }

  // Runs a pass and keeps the progress it reported.
  incrementalScoreStats pass(State& s, bool force = false, CancelTest cancelled = {}) {
    // Cleared on each call, so a second pass in the same test is compared with its own progress
    // only.
    reports.clear();
    return scoreIncrementalProgressCancelable(
        s, force, [this](int done, int total) { reports.emplace_back(done, total); },
        std::move(cancelled));
  }

  // Pairs of (done, total) in the order the callback received them; a plain vector without a lock,
  // so it relies on callbacks not overlapping.
  std::vector<std::pair<int, int>> reports;
};

std::vector<std::int64_t> percentilesOf(const std::vector<FacultyMatch>& matches) {
  std::vector<std::int64_t> out;
  for (const FacultyMatch& m : matches) out.push_back(m.RankPercentile);
  return out;
}

std::vector<std::string> idsOf(const std::vector<FacultyMatch>& matches) {
  std::vector<std::string> out;
  for (const FacultyMatch& m : matches) out.push_back(m.FacultyID);
  return out;
}

// The best match gets 100 and the last place in the population 0, with even steps between. In a
// population of ten, second place has eight of nine steps below it: 800 / 9 = 88.9, rounded to 89.
// A single entry gets 100, where the step formula would divide by zero.
TEST(AssignPercentiles, PositionsInTheScoredPopulation) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> scores;
    std::size_t population;
    std::vector<std::int64_t> want;
  };
  const std::vector<Case> cases = {
      {"one entry", {40}, 1, {100}},
      {"five, ties by position", {30, 50, 50, 10, 30}, 5, {100, 75, 50, 25, 0}},
      {"kept part of ten", {60, 80}, 10, {100, 89}},
      {"empty", {}, 3, {}},
  };
  for (const Case& c : cases) {
    std::vector<FacultyMatch> matches;
    for (std::size_t i = 0; i < c.scores.size(); ++i) {
      matches.push_back({.FacultyID = std::to_string(i), .Score = c.scores[i]});
    }
    // Sorts the list as well as numbering it, so the percentiles read back are in ranked order:
    // {60, 80} becomes 80, 60 with 100, 89.
    assignPercentiles(matches, c.population);
    EXPECT_EQ(percentilesOf(matches), c.want) << c.name;
  }
  // Equal scores keep their order: "1" before "2".
  std::vector<FacultyMatch> five = {{.FacultyID = "0", .Score = 30},
                                    {.FacultyID = "1", .Score = 50},
                                    {.FacultyID = "2", .Score = 50}};
  assignPercentiles(five);
  EXPECT_EQ(idsOf(five), (std::vector<std::string>{"1", "2", "0"}));
}

TEST_F(ScoringPassTest, NothingOpenReportsOnceAndStamps) {
  // The only call is closed, so there is nothing to score. The old match, fingerprint and
  // recipient are planted to show which of them the pass touches.
  State s = worldWith({quantumResearcher("a", 4)});
  s.Opportunities = {closedCall("old")};
  s.Opportunities[0].Matches = {{.FacultyID = "kept", .Score = 70}};
  s.Opportunities[0].MatchFingerprint = "old-fingerprint";
  s.Opportunities[0].PastRecipients = {{.FacultyID = "stale"}};
  incrementalScoreStats stats = pass(s);
  // With a total of zero, progress is still reported once as (1, 1), so a listener sees the run
  // finish, while stats.Total stays 0.
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(stats.Total, 0);
  EXPECT_EQ(stats.Scored, 0);
  EXPECT_FALSE(stats.Cancelled);
  // A closed opportunity keeps its matches and fingerprint; its past
  // recipients are looked up afresh.
  EXPECT_EQ(idsOf(s.Opportunities[0].Matches), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(s.Opportunities[0].MatchFingerprint, "old-fingerprint");
  EXPECT_TRUE(s.Opportunities[0].PastRecipients.empty());
  // The population hash, time and model names are stored even though nothing was scored.
  EXPECT_EQ(s.MatchingPopulationHash, matchingPopulationFingerprint(s));
  EXPECT_EQ(s.LastScoringRun, "2026-03-04T09:05:00-06:00");
  EXPECT_EQ(s.ScoringModel, kDefaultScoringModel);
  EXPECT_EQ(s.ExpertiseModel, kDefaultExpertiseModel);
}

TEST_F(ScoringPassTest, ScoresStaleRecordsThenReusesThemUnlessForced) {
  State s = worldWith({quantumResearcher("a", 6), poet("p"), quantumResearcher("b", 6)});
  s.Opportunities = {quantumCall("q1"), closedCall("old"), quantumCall("q2")};
  s.News = {quantumSignal("n1")};
  incrementalScoreStats first = pass(s);
  EXPECT_EQ(first.Scored, 2);
  EXPECT_EQ(first.Reused, 0);
  EXPECT_EQ(first.Total, 2);
  EXPECT_EQ(first.NewsScored, 1);
  EXPECT_EQ(first.NewsTotal, 1);
  // Two open calls and one signal make a total of 3; the closed call is left out. Progress comes
  // when the calls are done (2) and when the signal is done (3).
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{2, 3}, {3, 3}}));
  const Opportunity& q1 = s.Opportunities[0];
  // The stored fingerprint is built from the stored population hash, which is what lets the next
  // pass recognise the record as current.
  EXPECT_EQ(q1.MatchFingerprint, opportunityMatchFingerprint(s.MatchingPopulationHash, q1));
  // Equal researchers keep roster order; the poet is not kept but counts in
  // the population of three.
  EXPECT_EQ(idsOf(q1.Matches), (std::vector<std::string>{"a", "b"}));
  // Second of three people has one of two steps below it, so 50. Ranked among the two kept matches
  // alone it would be 0.
  EXPECT_EQ(percentilesOf(q1.Matches), (std::vector<std::int64_t>{100, 50}));
  EXPECT_EQ(q1.MatchScore, q1.Matches[0].Score);
  ASSERT_EQ(q1.Teams.size(), 1u);
  EXPECT_EQ(q1.TeamScore, q1.Teams[0].Score);
  EXPECT_TRUE(s.Opportunities[1].Matches.empty());  // closed: never scored

  // Moving the clock shows that a pass which reuses everything still renews the run time.
  clock::advance(minutes(1));
  incrementalScoreStats second = pass(s);
  EXPECT_EQ(second.Scored, 0);
  EXPECT_EQ(second.Reused, 2);
  EXPECT_EQ(second.NewsScored, 0);
  EXPECT_EQ(second.NewsReused, 1);
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(s.LastScoringRun, "2026-03-04T09:06:00-06:00");

  // Nothing has changed since the second pass, so only the force flag can cause these records to
  // be scored again.
  incrementalScoreStats forced = pass(s, true);
  EXPECT_EQ(forced.Scored, 2);
  EXPECT_EQ(forced.NewsScored, 1);
}

TEST_F(ScoringPassTest, NobodyReachingTheCutLeavesNoMatchesAndNoTeams) {
  State s = worldWith({poet("p1"), poet("p2")});
  s.Opportunities = {quantumCall("q")};
  // Planted results from an earlier run. When no one qualifies they must be emptied and both
  // scores set to 0, or the call would go on showing a person who no longer matches.
  s.Opportunities[0].Matches = {{.FacultyID = "gone", .Score = 90}};
  s.Opportunities[0].MatchScore = 90;
  s.Opportunities[0].Teams = {{.Rank = 1, .Score = 80}};
  s.Opportunities[0].TeamScore = 80;
  pass(s);
  const Opportunity& o = s.Opportunities[0];
  EXPECT_TRUE(o.Matches.empty());
  EXPECT_EQ(o.MatchScore, 0);
  EXPECT_TRUE(o.Teams.empty());
  EXPECT_EQ(o.TeamScore, 0);
}

TEST_F(ScoringPassTest, SignalKeepsItsBestEightAndNeverLowersItsStrength) {
  std::vector<Faculty> people;
  // Twelve matching people over three departments, best last.
  for (int i = 0; i < 12; ++i) {
    // Strength rises by one for every three people, from 3 for r0 to r2 up to 6 for r9 to r11, and
    // each group of three spans dept-1 to dept-3. This gives both ties and clear differences.
    people.push_back(
        quantumResearcher("r" + std::to_string(i), 3 + i / 3, "dept-" + std::to_string(1 + i % 3)));
  }
  State s = worldWith(people, 3);
  s.News = {quantumSignal("weak"), quantumSignal("strong")};
  // Already at the maximum, so a weaker best match must not pull it down.
  s.News[1].SignalStrength = 100;
  pass(s);
  const NewsItem& weak = s.News[0];
  ASSERT_EQ(weak.FacultyMatches.size(), 8u);
  // 28 is the lowest score a signal's kept match may have.
  for (const FacultyMatch& m : weak.FacultyMatches) EXPECT_GE(m.Score, 28);
  // Best first; equal scores in roster order.
  for (std::size_t i = 1; i < weak.FacultyMatches.size(); ++i) {
    const FacultyMatch& a = weak.FacultyMatches[i - 1];
    const FacultyMatch& b = weak.FacultyMatches[i];
    EXPECT_GE(a.Score, b.Score);
    if (a.Score == b.Score) {
      // Compares the numbers after the "r", because as text "r10" would sort before "r9" although
      // it comes later in the roster.
      EXPECT_LT(std::stoi(a.FacultyID.substr(1)), std::stoi(b.FacultyID.substr(1)));
    }
  }
  // Guards the loop above: if all eight scores were equal, its ordering check would prove little.
  EXPECT_GT(weak.FacultyMatches[0].Score, weak.FacultyMatches[7].Score);
  // Departments in the order they first appear among the ranked matches, each once; the signal
  // must list them in this same order.
  std::vector<std::string> departments;
  for (const FacultyMatch& m : weak.FacultyMatches) {
    if (std::ranges::find(departments, m.DepartmentID) == departments.end()) {
      departments.push_back(m.DepartmentID);
    }
  }
  EXPECT_EQ(std::vector<std::string>(weak.DepartmentIDs.begin(), weak.DepartmentIDs.end()),
            departments);
  // The signal's strength is raised to its best match's score.
  EXPECT_EQ(weak.SignalStrength, weak.FacultyMatches[0].Score);
  EXPECT_EQ(s.News[1].SignalStrength, 100);
}

TEST_F(ScoringPassTest, ProgressEveryTenAndAtTheBoundaries) {
  State s = worldWith({quantumResearcher("a", 3)});
  for (int i = 0; i < 25; ++i) s.Opportunities.push_back(quantumCall("q" + std::to_string(i)));
  for (int i = 0; i < 3; ++i) s.News.push_back(quantumSignal("n" + std::to_string(i)));
  pass(s);
  // 25 calls and 3 signals make 28. Reports fall on each tenth record, then at 25 where the calls
  // end, though it is no multiple of ten, and at 28 where the signals end.
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{10, 28}, {20, 28}, {25, 28}, {28, 28}}));
}

TEST_F(ScoringPassTest, CancelInTheOpportunityPoolLeavesSignalsAndNoStamp) {
  State s = worldWith({quantumResearcher("a", 3)});
  for (int i = 0; i < 40; ++i) s.Opportunities.push_back(quantumCall("q" + std::to_string(i)));
  s.News = {quantumSignal("n")};
  // Atomic because the pool's workers may ask at the same time.
  std::atomic<int> asked{0};
  // The first five questions are answered no and every later one yes, so the stop comes while
  // calls are still being scored.
  incrementalScoreStats stats = pass(s, false, [&] { return ++asked > 5; });
  EXPECT_TRUE(stats.Cancelled);
  // Only an upper bound, since how many calls finish before the stop depends on how the workers
  // are scheduled.
  EXPECT_LT(stats.Scored, 40);
  EXPECT_EQ(stats.NewsScored, 0);
  EXPECT_TRUE(s.News[0].MatchFingerprint.empty());
  // Without the hash and the run time, the state does not pass for a completed run.
  EXPECT_TRUE(s.MatchingPopulationHash.empty());
  EXPECT_TRUE(s.LastScoringRun.empty());
}

// A targeted update ranks its kept matches in the whole population, as the
// full pass does: an unrelated person's change moves no one's percentile.
TEST_F(ScoringPassTest, TargetedUpdateKeepsPopulationPercentiles) {
  State s = worldWith({quantumResearcher("a", 6), quantumResearcher("b", 4), poet("p1"), poet("p2"),
                       quantumResearcher("c", 3)});
  s.Opportunities = {quantumCall("q")};
  s.News = {quantumSignal("n")};
  pass(s);
  // Copies, because the targeted update below writes into the same records.
  const std::vector<FacultyMatch> before = s.Opportunities[0].Matches;
  const std::vector<FacultyMatch> newsBefore = s.News[0].FacultyMatches;
  ASSERT_EQ(before.size(), 3u);
  // Ranked among five people, each place is worth 25. Among the three kept matches alone the
  // values would be 100, 50, 0.
  EXPECT_EQ(percentilesOf(before), (std::vector<std::int64_t>{100, 75, 50}));

  // A named local, so the people outlive the references and the scoring run made from them.
  const std::vector<Faculty> people = s.Faculty;
  auto ctx = buildScoringContextWithAwardsCached(people, s.FundedProjects);
  const PeopleRefs refs = peopleRefs(people);
  // Blank and empty IDs are dropped from the targets, leaving p1, a poet who is not among the kept
  // matches.
  TargetedScoring run(refs, *ctx, "population", stringSet({"p1", " ", ""}));
  EXPECT_EQ(run.targetIDs, (IDSet{"p1"}));
  updateOpportunityFacultySubset(s.Opportunities[0], run);
  updateNewsFacultySubset(s.News[0], run);
  EXPECT_EQ(s.Opportunities[0].Matches, before);
  EXPECT_EQ(s.News[0].FacultyMatches, newsBefore);
  // The update stores a fingerprint made from the population string given to the run, not from the
  // state's own hash.
  EXPECT_EQ(s.Opportunities[0].MatchFingerprint,
            opportunityMatchFingerprint("population", s.Opportunities[0]));
}

}  // namespace
}  // namespace orvanta
