/*
 * Pins down how matching tells whether its inputs changed and whether a run may start, each answer
 * coming with a text for the user. The fingerprint tests compare digests of edited copies of one
 * small state. The readiness tests walk through the gates in order, mending or breaking a state
 * between calls. Everything happens in memory, without an App, a fixed clock or a file.
 */
#include "matching/matching_readiness.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "fixtures.hpp"
#include "matching/matching_baseline.hpp"

namespace orvanta {
namespace {

// The person and profile time stamps feed the golden digest below, so changing one here, or the
// small state itself, also changes the expected value.
State twoPeople() {
  State s = test_fixtures::smallState();
  s.LastOpportunityRefresh = "2026-03-01T00:00:00Z";
  s.Faculty[0].UpdatedAt = "2026-02-01T00:00:00Z";
  s.Faculty[0].Expertise.UpdatedAt = "2026-02-02T00:00:00Z";
  return s;
}

// Golden value: sha1 of the parts joined with "|", first 16 hex digits
// (python3 hashlib before each department's college joined the parts; taken
// from the digest since).
TEST(MatchingInputFingerprint, MatchesIndependentDigest) {
  EXPECT_EQ(matchingInputFingerprint(twoPeople()), "6e165ed6dd77eecf");
}

TEST(MatchingInputFingerprint, FollowsMatchingInputsOnly) {
  struct Case {
    const char* name;
    std::function<void(State&)> edit;
    // True when the edit has to move the fingerprint away from that of an untouched twoPeople().
    bool changes;
  } cases[] = {
      {"person updatedAt", [](State& s) { s.Faculty[0].UpdatedAt = "2026-03-02T00:00:00Z"; }, true},
      {"profile updatedAt",
       [](State& s) { s.Faculty[1].Expertise.UpdatedAt = "2026-03-02T00:00:00Z"; }, true},
      {"institution flag", [](State& s) { s.Institutions[0].Enabled = false; }, true},
      {"department flag", [](State& s) { s.Departments[0].Enabled = false; }, true},
      {"department's college", [](State& s) { s.Departments[0].CollegeID = "other"; }, true},
      {"opportunity closes",
       [](State& s) {
         // The deadline is long past on whatever day the test runs, which matters because the
         // clock is not fixed here.
         s.Opportunities[0].Rolling = false;
         s.Opportunities[0].FullDeadline = "2020-01-01";
       },
       true},
      {"signal summary", [](State& s) { s.News[0].Summary = "new"; }, true},
      {"award amount", [](State& s) { s.FundedProjects[0].AwardAmount = 1; }, true},
      {"signal added", [](State& s) { s.News.push_back({.ID = "news-2"}); }, true},
      {"opportunity priority",
       [](State& s) {
         // The flag and its time are set together, so a digest that took in either one would fail
         // this case.
         s.Opportunities[0].Priority = true;
         s.Opportunities[0].PriorityAt = "2026-03-02T00:00:00Z";
       },
       false},
      {"countdown pin", [](State& s) { s.Opportunities[0].CountdownPinned = true; }, false},
      {"tags",
       [](State& s) {
         s.Opportunities[0].Tags = {"mine"};
         s.News[0].Tags = {"mine"};
       },
       false},
      {"stored matches", [](State& s) { s.Opportunities[0].MatchScore = 80; }, false},
  };
  const std::string base = matchingInputFingerprint(twoPeople());
  for (const Case& c : cases) {
    // A fresh state per case keeps edits from adding up, so a difference can only come from the
    // edit named in the message.
    State s = twoPeople();
    c.edit(s);
    EXPECT_EQ(matchingInputFingerprint(s) != base, c.changes) << c.name;
  }
}

TEST(MatchingReady, NeedsAnOpportunityAndAnEnabledPerson) {
  State s = twoPeople();
  s.Opportunities[0].Historical = true;  // closed ones count
  EXPECT_EQ(matchingReady(s), (MatchingReadiness{true, "Ready"}));
  // Disabling this one person is enough, because nobody else in the fixture counts as enabled.
  s.Faculty[0].Enabled = false;
  EXPECT_EQ(matchingReady(s), (MatchingReadiness{false, "Waiting for enabled faculty"}));
  // The person is still disabled here, so the answer also shows that missing opportunities are
  // reported before missing people.
  s.Opportunities.clear();
  EXPECT_EQ(matchingReady(s), (MatchingReadiness{false, "Waiting for opportunities"}));
}

// Starts with every check failing and mends one at a time: each answer is the
// first check that still fails.
TEST(ManualMatchingReady, ChecksInOrder) {
  State s = twoPeople();
  s.LastOpportunityRefresh = " ";
  s.Faculty[0].Enabled = false;
  s.Opportunities[0].Historical = true;
  // The list is set aside for the second step to put back; clear() follows because a moved-from
  // container need not be empty.
  auto opportunities = std::move(s.Opportunities);
  s.Opportunities.clear();
  s.MatchingPending = true;
  struct Step {
    std::function<void(State&)> mend;
    MatchingReadiness answer;
  } steps[] = {
      {[](State&) {}, {false, "Waiting for opportunities"}},
      {[&](State& s) { s.Opportunities = opportunities; }, {false, "Waiting for enabled faculty"}},
      {[](State& s) { s.Faculty[0].Enabled = true; },
       {false, "Refresh funding opportunities until Opportunities is Green"}},
      {[](State& s) { s.LastOpportunityRefresh = "2026-03-01T00:00:00Z"; },
       {false, "Refresh funding opportunities until Opportunities is Green"}},
      // Matching is pending, but no scholarly refresh has run yet.
      {[](State& s) { s.Opportunities[0].Historical = false; },
       {false, "Run Update Scholarly Evidence before Faculty Verification can be Green"}},
      {[](State& s) { s.LastExpertiseRefresh = "2026-03-01T00:00:00Z"; },
       {false, "Refresh faculty funding until Faculty Funding is Green"}},
      {[](State& s) {
         // The funding gate and the pending mark change together, so the answer moves past the
         // refresh checks to the mark.
         s.LastFundedProjectRefresh = "2026-03-01T00:00:00Z";
         s.MatchingPending = false;
       },
       {false, "Matching is current — no material updates require a new matching pass"}},
      {[](State& s) {
         // The mark is up again, but the fresh baseline equals the state: a mark without a real
         // difference gives no reason to run.
         s.MatchingBaseline = snapshotMatchingBaseline(s);
         s.MatchingPending = true;
       },
       {false, "Matching is current — no material updates require a new matching pass"}},
      // After a cancelled run with nothing changed since the baseline.
      {[](State& s) {
         // The capitals check that a cancelled run is recognised whatever the letter case of the
         // status.
         s.MatchingStatus =
             "Pending — matching CANCELLED before completion; click Perform Matching to retry";
       },
       {true,
        "Ready to retry matching — the previous matching run was cancelled before completion"}},
      {[](State& s) { s.Faculty[0].Research = "new research"; },
       {true, "Ready to Match — 1 faculty/researcher(s)"}},
      {[](State& s) { s.MatchingBaseline = {}; },
       {true, "Ready to Match — full matching baseline update"}},
  };
  int n = 0;
  for (const Step& step : steps) {
    // Mends pile up on one state, so the order of the steps matters. Step 9, for example, still
    // has the cancelled status from step 8, yet the one changed person now decides the text.
    step.mend(s);
    EXPECT_EQ(manualMatchingReady(s), step.answer) << "step " << n;
    ++n;
  }
}

}  // namespace
}  // namespace orvanta
