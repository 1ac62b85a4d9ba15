/*
 * Tests how the matching baseline, a record of one digest per person, opportunity and signal,
 * tells a later run what has changed. snapshotMatchingBaseline stores the digests in the state,
 * and matchingDeltaFromBaseline compares them with fresh ones and lists the ids that were added,
 * altered or removed. A baseline that cannot be used leads to a full update instead of a list. The
 * closing tests cover fingerprints shared between a run's snapshot and the live state, and the
 * counts of records whose stored match has gone stale.
 */
#include "matching/matching_baseline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ids.hpp"
#include "core/state_json.hpp"
#include "fixtures.hpp"

namespace orvanta {
namespace {

using namespace test_fixtures;
using Ids = std::vector<std::string>;

// A small state whose baseline was recorded as it stands.
State baselined() {
  // Edits have to come after this call to show up as a delta; anything changed earlier would
  // already be part of the baseline.
  State s = smallState();
  s.MatchingBaseline = snapshotMatchingBaseline(s);
  return s;
}

TEST(MatchingBaseline, EntriesFollowEnablementFundingAndClosure) {
  State s = smallState();
  s.FundedProjects.push_back(seedGrant());
  Opportunity closed = openOpportunity("opp-2", "Old");
  // The opportunity is also rolling, yet the historical mark alone closes it, which turns the
  // second part of its entry to "true".
  closed.Historical = true;
  s.Opportunities.push_back(closed);
  MatchingBaseline b = snapshotMatchingBaseline(s);
  EXPECT_EQ(b.Version, kMatchingBaselineVersion);
  // The disabled person has an entry too. That is how a later change to someone inactive, or their
  // removal, can be noticed.
  EXPECT_EQ(b.Faculty, (StringTable{{"fac-a", "f6c9c12e8bb2d42a"}, {"fac-x", "d436a3f40e3ecce8"}}));
  EXPECT_EQ(b.Opportunities.at("opp-2"),
            stableID({stableID({"Old", "", "", "", "", "", ""}), "true"}));
  EXPECT_EQ(b.Opportunities.at("opp-1"),
            stableID({stableID({"Robotics Program", "", "", "", "", "", ""}), "false"}));
  EXPECT_EQ(b.News, (StringTable{{"news-1", stableID({"Forecast", "", "NSF", "", ""})}}));
}

// An empty map and a null one mean different things: empty says that nothing was there, null makes
// the baseline unusable. If the state file turned one into the other, a state without entities
// would ask for a full update after each load.
TEST(MatchingBaseline, EmptyMapsSurviveTheStateFileAsUsable) {
  State s;
  s.MatchingBaseline = snapshotMatchingBaseline(s);
  std::string text;
  encodeState(s, text);
  Result<State> back = decodeState(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_FALSE(matchingDeltaFromBaseline(*back).hasWork());
}

TEST(MatchingDelta, UnusableBaselineIsFull) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(MatchingBaseline&);
  };
  const Case cases[] = {
      {"Absent", [](MatchingBaseline& b) { b = MatchingBaseline{}; }},
      {"OtherVersion", [](MatchingBaseline& b) { b.Version = "entity-delta-v5"; }},
      {"NullFacultyMap", [](MatchingBaseline& b) { b.Faculty.setNull(); }},
      {"NullOpportunityMap", [](MatchingBaseline& b) { b.Opportunities.setNull(); }},
      {"NullNewsMap", [](MatchingBaseline& b) { b.News.setNull(); }},
  };
  for (const Case& c : cases) {
    State s = baselined();
    c.spoil(s.MatchingBaseline);
    matchingDelta d = matchingDeltaFromBaseline(s);
    EXPECT_TRUE(d.Full && d.hasWork()) << c.name;
    // In a full update the id lists stay empty, so a caller has to look at Full before reading
    // them; empty lists alone do not mean there is nothing to do.
    EXPECT_TRUE(d.FacultyIDs.empty() && d.OpportunityIDs.empty() && d.NewsIDs.empty()) << c.name;
    EXPECT_EQ(matchingDeltaSummary(d), "full matching baseline update") << c.name;
  }
}

TEST(MatchingDelta, ListsAddedChangedAndRemovedEntities) {
  State s = baselined();
  EXPECT_FALSE(matchingDeltaFromBaseline(s).hasWork());
  EXPECT_EQ(matchingDeltaSummary(matchingDeltaFromBaseline(s)), "no matching-relevant changes");

  s.Faculty[0].Expertise.Topics[1].Name = "Renamed";           // changed person
  s.Opportunities.push_back(openOpportunity("opp-0", "New"));  // added
  // The signal keeps its key because it has a stored id, and the address is not part of its
  // digest, so news-1 stays off the list.
  s.News[0].URL = "https://moved.example";                     // not material
  s.News.push_back(NewsItem{.Title = "Keyless", .Source = "S", .URL = "https://a"});  // added
  matchingDelta d = matchingDeltaFromBaseline(s);
  EXPECT_FALSE(d.Full);
  EXPECT_EQ(d.FacultyIDs, Ids{"fac-a"});
  EXPECT_EQ(d.OpportunityIDs, Ids{"opp-0"});
  // Without a stored id, the key is the digest of source, title and address.
  EXPECT_EQ(d.NewsIDs, Ids{stableID({"S", "Keyless", "https://a"})});
  EXPECT_EQ(matchingDeltaSummary(d),
            "1 faculty/researcher(s) · 1 opportunity record(s) · 1 funding signal(s)");

  // Taking a new baseline settles the edits so far, so the next delta holds only the two that
  // follow.
  s.MatchingBaseline = snapshotMatchingBaseline(s);
  s.News[1].URL = "https://b";             // a keyless signal moves: old key removed, new key added
  s.Faculty.erase(s.Faculty.begin() + 1);  // removed person
  d = matchingDeltaFromBaseline(s);
  EXPECT_EQ(d.FacultyIDs, Ids{"fac-x"});
  EXPECT_EQ(d.NewsIDs.size(), 2u);
  // Kinds without changes are left out of the summary: no opportunity changed here, so only two
  // parts appear.
  EXPECT_EQ(matchingDeltaSummary(d), "1 faculty/researcher(s) · 2 funding signal(s)");
}

TEST(MatchingDelta, HierarchyAwardsAndClosureReachTheRightEntities) {
  State s = baselined();
  // A person's entry depends on the departments above them as well, so switching one off reaches
  // its active people although their own records are untouched.
  s.Departments[0].Enabled = false;  // fac-a turns inactive; fac-x was inactive already
  EXPECT_EQ(matchingDeltaFromBaseline(s).FacultyIDs, Ids{"fac-a"});

  s = baselined();
  // Awards are followed to the people they name, but only people in the state can be listed.
  s.FundedProjects[0].AwardAmount = 1;  // fac-a's award changed; fac-b is not on the roster
  EXPECT_EQ(matchingDeltaFromBaseline(s).FacultyIDs, Ids{"fac-a"});

  s = baselined();
  std::swap(s.Faculty[0], s.Faculty[1]);  // order is no baseline matter
  s.Opportunities[0].Rolling = false;
  // The title and other material fields are unchanged; it is the closure part of the entry that
  // goes from "false" to "true".
  s.Opportunities[0].FullDeadline = "2020-01-01";  // passed: now closed
  matchingDelta d = matchingDeltaFromBaseline(s);
  EXPECT_TRUE(d.FacultyIDs.empty());
  EXPECT_EQ(d.OpportunityIDs, Ids{"opp-1"});
}

// A run computes the people's fingerprints once, on its snapshot, and reuses
// them for the live state at commit: every digest must equal the one computed
// afresh, also for a live person edited since the snapshot.
TEST(MatchDataFingerprints, SharedFingerprintsGiveTheSameDigests) {
  // The baseline was recorded before these edits, so the deltas compared below are not empty.
  State snapshot = baselined();
  snapshot.Faculty[0].Expertise.Topics[1].Name = "Renamed";
  snapshot.Faculty.push_back(snapshot.Faculty[0]);
  snapshot.Faculty.back().ID = "fac-b";
  snapshot.FundedProjects.push_back(seedGrant());
  // The fingerprints line up with the roster by index, so they must be computed after the last
  // change to the snapshot's people. The lookup further down relies on the same order.
  const MatchDataFingerprints shared = matchDataFingerprints(snapshot);
  EXPECT_EQ(matchingDeltaFromBaseline(snapshot, shared).FacultyIDs,
            matchingDeltaFromBaseline(snapshot).FacultyIDs);
  EXPECT_EQ(matchingPopulationFingerprint(snapshot, shared),
            matchingPopulationFingerprint(snapshot));
  EXPECT_EQ(snapshotMatchingBaseline(snapshot, shared), snapshotMatchingBaseline(snapshot));

  State live = snapshot;
  live.Faculty[2].Research = "edited during the run";  // differs from the snapshot's
  live.Faculty[1].Enabled = true;                      // enabled during the run
  // This award names fac-a, whose shared fingerprint is nevertheless reused below: award changes
  // are digested apart from the person's own data and must still reach the baseline.
  live.FundedProjects[1].AwardAmount = 7;
  // Known: the snapshot's fingerprint of a person equal to the snapshot's.
  const MatchDataFingerprints reused =
      matchDataFingerprintsReusing(live, [&](const Faculty& person) -> const std::string* {
        // The pointer refers to an element of shared, which has to outlive the call. A null result
        // means the person is not known as they stand now and must be digested afresh, as happens
        // for the edited fac-b.
        for (std::size_t i = 0; i < snapshot.Faculty.size(); ++i) {
          if (snapshot.Faculty[i] == person) return &shared.faculty[i];
        }
        return nullptr;
      });
  EXPECT_EQ(reused.faculty[0], shared.faculty[0]);
  EXPECT_NE(reused.faculty[2], shared.faculty[2]);
  EXPECT_EQ(snapshotMatchingBaseline(live, reused), snapshotMatchingBaseline(live));
  EXPECT_EQ(matchingPopulationFingerprint(live, reused), matchingPopulationFingerprint(live));
}

TEST(ChangedFacultyFingerprintIDs, MissingEntryCountsAsEmpty) {
  // The empty value of c equals its absence on the other side, so c is not reported. The rest
  // cover a key on one side only (a and d), an equal value (b) and a different one (e). The result
  // is the same in both directions.
  FingerprintMap a{{"a", "1"}, {"b", "2"}, {"c", ""}, {"e", "5"}};
  FingerprintMap b{{"b", "2"}, {"d", "4"}, {"e", "6"}};
  EXPECT_EQ(changedFacultyFingerprintIDs(a, b), (Ids{"a", "d", "e"}));
  EXPECT_EQ(changedFacultyFingerprintIDs(b, a), (Ids{"a", "d", "e"}));
}

TEST(MatchingDirtyCounts, CountsStaleOpenRecordsAndSkipsClosedOnes) {
  State s = smallState();
  Opportunity closed = openOpportunity("opp-2", "Old");
  closed.Status = "Closed";
  s.Opportunities.push_back(closed);
  Opportunity fresh = openOpportunity("opp-3", "Fresh");
  s.Opportunities.push_back(fresh);
  NewsItem second{.ID = "news-2", .Title = "Second"};
  s.News.push_back(second);

  const std::string population = matchingPopulationFingerprint(s);
  // The fingerprint is made from the separate copy, whose material fields equal those of the
  // stored record. Storing it marks opp-3 as up to date, and news-2 gets the same treatment.
  s.Opportunities[2].MatchFingerprint = opportunityMatchFingerprint(population, fresh);
  s.News[1].MatchFingerprint = newsMatchFingerprint(population, second);
  MatchingDirtyCounts c = matchingDirtyCounts(s);
  EXPECT_EQ(c.staleOpportunities, 1);  // opp-1 unscored; closed opp-2 not counted
  EXPECT_EQ(c.staleSignals, 1);
  EXPECT_EQ(c.openOpportunities, 2);

  // One person's edit changes the population digest, which is part of each fingerprint. Both open
  // opportunities and both signals are then stale, including the two that were up to date a moment
  // ago.
  s.Faculty[0].Research = "changed";  // every stored fingerprint goes stale at once
  c = matchingDirtyCounts(s);
  EXPECT_EQ(c.staleOpportunities, 2);
  EXPECT_EQ(c.staleSignals, 2);
}

}  // namespace
}  // namespace orvanta
