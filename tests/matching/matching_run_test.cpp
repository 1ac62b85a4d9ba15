/*
 * Runs whole matching passes against a small world and checks what they commit, save and report. A
 * run scores a snapshot on a job thread, then compares its inputs with the live state before
 * committing; if they moved, it tries once more and otherwise leaves matching pending. Hooks let
 * the tests edit, cancel or block saving at exact points of a run. Tests of targeted passes first
 * need a committed run, since its baseline is what later edits are measured against.
 */
#include "matching/matching_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/jobs.hpp"
#include "core/state_json.hpp"
#include "funding/funded_project_edit.hpp"
#include "matching/fingerprints.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/matching_readiness.hpp"
#include "matching/matching_status.hpp"
#include "run_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono;
using namespace test_fixtures;

const TimePoint kNow = sys_days{March / 4 / 2026} + 15h + 5min;

// Quantum researchers and one soil researcher, two quantum calls, a soil
// call, a closed call and a quantum signal; every refresh done, matching
// pending and never run (no baseline).
State readyWorld() {
  // The poet fixture is turned into a soil researcher by giving the research text and the
  // abstracts the vocabulary of the soil call.
  Faculty soil = poet("s");
  soil.Name = "Soil person";
  soil.Research = "soil microbes and crop roots";
  for (PublicationEvidence& p : soil.Expertise.Publications) {
    p.Abstract = "soil microbes shaping crop roots in drought";
  }
  soil.Expertise.Status = "VERIFIED";
  soil.Expertise.EvidenceConfidence = 70;
  // A second soil researcher lets the soil call get a team, which a later test marks and looks for
  // again.
  Faculty soil2 = soil;
  soil2.ID = "s2";
  // The falling numbers go with the order in which the quantum people rank: "a" first, then "b"
  // and "c".
  State s = worldWith({quantumResearcher("a", 6), quantumResearcher("b", 5),
                       quantumResearcher("c", 4), soil, soil2, poet("p")});
  Opportunity soilCall{.ID = "soil",
                       .Title = "Soil microbes and crop roots",
                       .Synopsis = "Soil microbes shaping crop roots in drought.",
                       .Rolling = true};
  // Tests address these by index: 0 and 1 are quantum, 2 is soil, 3 is closed. A full pass
  // therefore has three open calls and one signal to score, four work items in all.
  s.Opportunities = {quantumCall("q1"), quantumCall("q2"), soilCall, closedCall("old")};
  s.News = {quantumSignal("n1")};
  s.LastOpportunityRefresh = "2026-03-01T08:00:00-06:00";
  s.LastExpertiseRefresh = "2026-03-01T08:00:00-06:00";
  s.LastFundedProjectRefresh = "2026-03-01T08:00:00-06:00";
  s.MatchingPending = true;
  s.MatchingPendingReason = "opportunities refreshed";
  s.MatchingStatus = kMatchingPendingStatus;
  return s;
}

// Tests read app.state without a lock only while no run is active; edits made during a run lock
// app.mu.
class MatchingRunTest : public testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(kNow);
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    app.state = readyWorld();
  }
  void TearDown() override {
    // The hooks live outside the fixture and their lambdas capture locals of a test, so leaving
    // one set would let the next test call into dead variables.
    setMatchingCommitHookForTesting({});
    setProgressObserverForTesting({});
    clock::clearFixed();
  }

  // Starts a run and waits for its end, save included.
  bool runToEnd() {
    bool started = startManualMatching(app).started;
    // A timeout fails the test but does not change the return value, which only says whether the
    // start was accepted.
    EXPECT_TRUE(waitForJobThreads(seconds(60)));
    return started;
  }
  // A committed first run, then a new pending mark.
  void committedRun() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(app.progress.Stage, "Complete");
    ASSERT_FALSE(app.state.MatchingPending);
  }
  void editLive(const std::function<void(State&)>& edit) {
    std::unique_lock lock(app.mu);
    edit(app.state);
    // The committed run lowered the mark, and without it the start would be refused as current,
    // however large the edit.
    app.state.MatchingPending = true;
  }
  State saved() {
    Result<State> s = decodeState(test_support::readFile(app.statePath));
    EXPECT_TRUE(s.has_value());
    return s ? *s : State{};
  }
  std::vector<std::string> matchIDs(const Opportunity& o) {
    std::vector<std::string> ids;
    for (const FacultyMatch& m : o.Matches) ids.push_back(m.FacultyID);
    return ids;
  }

  // Declared before app, so the folder is removed only after the App that saves into it is gone.
  test_support::TempDir dir;
  App app;
};

TEST_F(MatchingRunTest, FirstRunIsAFullPassThatCommitsAndSaves) {
  app.state.MajorUpdate = true;
  app.state.UpdateNotice = "New matching model";
  std::vector<std::int64_t> percents;
  std::mutex percentsMu;
  // Progress can be reported from the job's threads, hence the mutex around the list.
  setProgressObserverForTesting([&](std::int64_t p) {
    std::lock_guard lock(percentsMu);
    percents.push_back(p);
  });
  ASSERT_TRUE(runToEnd());
  // The same checks on memory and on the decoded file show that the commit was also saved.
  for (const State& s : {app.state, saved()}) {
    // Only open calls are counted here: three rescored, with the closed call and the signal left
    // out.
    EXPECT_EQ(s.MatchingStatus,
              "Current — user initiated matching · baseline compatibility pass · 3 rescored / 0 "
              "reused");
    EXPECT_FALSE(s.MatchingPending);
    EXPECT_FALSE(s.MajorUpdate);
    // A full pass lowers the major update flag but leaves its notice; a targeted pass writes a
    // notice of its own.
    EXPECT_EQ(s.UpdateNotice, "New matching model");
    EXPECT_EQ(s.MatchingBaseline.Version, kMatchingBaselineVersion);
    EXPECT_FALSE(s.Opportunities[0].Matches.empty());
    EXPECT_FALSE(s.Opportunities[0].Teams.empty());
    EXPECT_FALSE(s.News[0].FacultyMatches.empty());
    EXPECT_TRUE(s.Opportunities[3].Matches.empty());  // closed
  }
  EXPECT_EQ(app.progress.Stage, "Complete");
  EXPECT_EQ(app.progress.Detail, "Targeted matching complete · unchanged scores were reused");
  EXPECT_EQ(app.progress.Percent, 100);
  EXPECT_FALSE(app.progress.Running);
  EXPECT_FALSE(app.progress.CanCancel);
  // 8 at the start of scoring, the band through 94, finalizing 95, saving 96.
  ASSERT_GE(percents.size(), 3u);
  EXPECT_EQ(percents.front(), 8);
  EXPECT_EQ(percents[percents.size() - 3], 94);  // 4 / 4 work items
  EXPECT_EQ(percents[percents.size() - 2], 95);
  // The closing 100 is set in the progress without reaching the observer, so 96 is the last value
  // seen.
  EXPECT_EQ(percents.back(), 96);
}

TEST_F(MatchingRunTest, RefusedStartsChangeNothingOrShowTheGate) {
  // Stands for another job holding the slot. This refusal must leave the state and the disk as
  // they were.
  app.progress.Running = true;
  ManualMatchingStart busy = startManualMatching(app);
  EXPECT_FALSE(busy.started);
  EXPECT_EQ(busy.reason, kJobSlotBusyText);
  EXPECT_EQ(app.state.MatchingStatus, kMatchingPendingStatus);
  EXPECT_FALSE(std::filesystem::exists(app.statePath));

  app.progress.Running = false;
  app.state.MatchingPending = false;
  ManualMatchingStart gated = startManualMatching(app);
  EXPECT_FALSE(gated.started);
  EXPECT_EQ(gated.reason, "Matching is current — no material updates require a new matching pass");
  // Unlike a busy slot, a closed gate writes its reason into the status and saves it.
  EXPECT_EQ(saved().MatchingStatus, gated.reason);
}

TEST_F(MatchingRunTest, AnEditDuringTheFirstAttemptIsScoredByTheSecond) {
  std::vector<int> attempts;
  // The hook runs after an attempt has scored and before it commits, without app.mu held, so it
  // can take the lock itself.
  setMatchingCommitHookForTesting([&](App& a, int attempt) {
    attempts.push_back(attempt);
    if (attempt != 1) return;
    std::unique_lock lock(a.mu);
    a.state.Faculty[0].Research = "quantum sensing networks and photonics";
    // The new time stamp is what the input fingerprint notices; the research text alone would not
    // force a second attempt.
    a.state.Faculty[0].UpdatedAt = "2026-03-04T09:05:00-06:00";
  });
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(attempts, (std::vector<int>{1, 2}));
  EXPECT_EQ(app.progress.Stage, "Complete");
  EXPECT_FALSE(app.state.MatchingPending);
  // Equality with the live state shows that the baseline covers the edited person, not the one
  // scored first.
  EXPECT_EQ(app.state.MatchingBaseline, snapshotMatchingBaseline(app.state));
}

TEST_F(MatchingRunTest, EditsDuringBothAttemptsLeaveMatchingPending) {
  setMatchingCommitHookForTesting([&](App& a, int attempt) {
    std::unique_lock lock(a.mu);
    // The text differs per attempt, "edit 1" and then "edit 2", so the second attempt finds its
    // inputs changed as well.
    a.state.Faculty[1].UpdatedAt = "edit " + std::to_string(attempt);
  });
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(app.progress.Stage, "Matching completed; new changes are pending");
  EXPECT_EQ(app.progress.Detail,
            "The targeted matching pass finished, but new matching inputs changed while it was "
            "running. Perform Matching again when ready.");
  EXPECT_TRUE(app.state.MatchingPending);
  // With nothing committed there is still no baseline, so the next run has to be a full one.
  EXPECT_EQ(app.state.MatchingPendingReason, "full matching baseline update");
  EXPECT_TRUE(app.state.Opportunities[0].Matches.empty());  // nothing committed
  EXPECT_TRUE(app.state.LastScoringRun.empty());
}

TEST_F(MatchingRunTest, TheSecondRefusalSaysDataChangedDuringMatching) {
  setMatchingCommitHookForTesting([&](App& a, int attempt) {
    std::unique_lock lock(a.mu);
    a.state.Faculty[1].UpdatedAt = "edit " + std::to_string(attempt);
  });
  // Called directly on the test's thread, without a job around it. A refused commit comes back as
  // not run and without an error.
  MatchingPassResult r = recomputeMatchesIfReady(app, "why", ProgressBand{}, {});
  EXPECT_FALSE(r.ran);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(saved().MatchingStatus, "Pending — data changed during matching");
}

// Edits made while a run scores: the first two change the input fingerprint
// (the second attempt scores them), the third is one it cannot see (the
// baseline of what was scored keeps it pending for the next run). Either
// way no stale match is left behind as current.
TEST_F(MatchingRunTest, EditsDuringAHeldRunAreNeverAbsorbed) {
  struct Case {
    const char* name;
    std::function<void(App&)> edit;
  };
  const Case cases[] = {
      {"a person rejected from an award",
       [](App& a) {
         Request req;
         req.method = "POST";
         req.body = R"({"projectId":"N1","facultyId":"a"})";
         Reply reply;
         handleRejectFundedProjectMatch(a, req, reply);
         EXPECT_EQ(reply.status, 200) << reply.body;
       }},
      {"a department moved to an enabled college",
       [](App& a) {
         // The last department is the one under the disabled college, so this move makes its
         // researcher "m" eligible in the middle of the run.
         std::unique_lock lock(a.mu);
         a.state.Departments.back().CollegeID = "qru-eng";
       }},
      {"research edited without a new time stamp",
       [](App& a) {
         // With no new time stamp the first attempt commits scores of the old text. The baseline
         // holds that old text too, so the difference remains visible afterwards.
         std::unique_lock lock(a.mu);
         a.state.Faculty[1].Research = "quantum sensing networks and photonics";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.state = readyWorld();
    // An enabled department under a disabled college keeps "m" out of matching until the second
    // case moves it.
    app.state.Colleges.push_back({.ID = "off", .InstitutionID = "qru", .Enabled = false});
    app.state.Departments.push_back({.ID = "dept-off", .CollegeID = "off", .Enabled = true});
    app.state.Faculty.push_back(quantumResearcher("m", 7, "dept-off"));
    FundedProject award{.ID = "N1",
                        .Title = "Quantum sensing networks for navigation",
                        .Source = "NSF Award Search",
                        .SourceExternalID = "N1"};
    award.Faculty = {{.FacultyID = "a", .Role = "PI"}, {.FacultyID = "b", .Role = "Co-PI"}};
    app.state.FundedProjects = {award};
    setMatchingCommitHookForTesting([&](App& a, int attempt) {
      // Only the first attempt is disturbed, so the second can commit.
      if (attempt == 1) c.edit(a);
    });
    ASSERT_TRUE(runToEnd());
    setMatchingCommitHookForTesting({});
    // Runs again as long as the gate finds work, twice at most, so a difference that never settles
    // fails the checks below instead of looping forever.
    for (int run = 0; run < 2 && manualMatchingReady(app.state).ready; ++run) {
      ASSERT_TRUE(app.state.MatchingPending);
      ASSERT_TRUE(runToEnd());
    }
    // Looks from two sides: stored fingerprints against the current inputs, and the state against
    // its baseline.
    const MatchingDirtyCounts dirty = matchingDirtyCounts(app.state);
    EXPECT_EQ(dirty.staleOpportunities, 0);
    EXPECT_EQ(dirty.staleSignals, 0);
    EXPECT_FALSE(app.state.MatchingPending);
    EXPECT_FALSE(matchingDeltaFromBaseline(app.state).hasWork());
  }
}

TEST_F(MatchingRunTest, UserMetadataEditedDuringScoringSurvivesTheCommit) {
  // These fields are no matching inputs, so they cause no retry. They survive only if the commit
  // writes match results into the live records instead of putting the snapshot's records back.
  setMatchingCommitHookForTesting([&](App& a, int) {
    std::unique_lock lock(a.mu);
    a.state.Opportunities[0].Priority = true;
    a.state.Opportunities[0].Tags = {"mine"};
    a.state.News[0].Tags = {"watch"};
  });
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(app.progress.Stage, "Complete");
  const State disk = saved();
  const Opportunity& o = disk.Opportunities[0];
  EXPECT_TRUE(o.Priority);
  EXPECT_EQ(o.Tags, (List<std::string>{"mine"}));
  EXPECT_FALSE(o.Matches.empty());
  EXPECT_EQ(app.state.News[0].Tags, (List<std::string>{"watch"}));
}

TEST_F(MatchingRunTest, ACancelledRunCommitsNothingAndTheNextRunCompletes) {
  setProgressObserverForTesting([&](std::int64_t percent) {
    // 8 is reported as scoring starts, so the request arrives before there are results to commit.
    if (percent != 8) return;
    // What /api/cancel-work does.
    std::unique_lock lock(app.mu);
    app.jobCancelRequested = true;
    app.expertiseCancelRequested = true;
    // The callback can be empty, and calling an empty std::function throws.
    if (app.activeCancel) app.activeCancel();
  });
  ASSERT_TRUE(runToEnd());
  // Otherwise the next run would cancel itself at its own 8.
  setProgressObserverForTesting({});
  EXPECT_EQ(app.progress.Stage, "Matching cancelled");
  EXPECT_EQ(app.progress.Detail,
            "Matching was cancelled before completion. No partial matching results were "
            "committed; the previous completed snapshot was preserved. Perform Matching is ready "
            "to run again.");
  EXPECT_EQ(app.progress.Error, "");
  EXPECT_LE(app.progress.Percent, 99);
  EXPECT_TRUE(app.state.MatchingPending);
  EXPECT_EQ(app.state.MatchingPendingReason,
            "matching cancelled before completion — run Perform Matching again");
  EXPECT_EQ(app.state.MatchingStatus,
            "Pending — matching cancelled before completion; click Perform Matching to retry");
  EXPECT_TRUE(app.state.Opportunities[0].Matches.empty());

  // The cancel flags are not reset by the test, so this also shows that a new run does not inherit
  // them.
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(app.progress.Stage, "Complete");
  EXPECT_FALSE(app.state.Opportunities[0].Matches.empty());
}

TEST_F(MatchingRunTest, ADisabledPersonIsRemovedEverywhereAndTeamsRebuiltOnlyWhereTheyWere) {
  committedRun();
  ASSERT_EQ(matchIDs(app.state.Opportunities[0]).front(), "a");
  editLive([](State& s) {
    s.Faculty[0].Enabled = false;
    // The altered text acts as a marker: rebuilding this team would wipe it out.
    s.Opportunities[2].Teams[0].Rationale = "kept team";  // the soil call: "a" not in it
  });
  ASSERT_TRUE(runToEnd());
  const State& s = app.state;
  // The removal makes work items of all three open calls, the soil call included, although its
  // team is left alone.
  EXPECT_EQ(s.MatchingStatus,
            "Current — targeted matching · 1 faculty/researcher(s) · 3 opportunity work items / 0 "
            "reused");
  EXPECT_EQ(s.UpdateNotice,
            "Targeted matching: 1 faculty/researcher(s). 3 active opportunities and 1 funding "
            "signals were updated; unchanged entities were reused.");
  EXPECT_EQ(app.progress.Detail, "Targeted matching complete · unchanged scores were reused");
  for (int i : {0, 1}) {
    EXPECT_EQ(matchIDs(s.Opportunities[i]), (std::vector<std::string>{"b", "c"}));
    for (const TeamRecommendation& t : s.Opportunities[i].Teams) {
      EXPECT_EQ(std::ranges::count(t.FacultyIDs, std::string("a")), 0);
    }
  }
  EXPECT_EQ(s.Opportunities[2].Teams[0].Rationale, "kept team");
  EXPECT_EQ(s.News[0].FacultyMatches[0].FacultyID, "b");
  // Untouched people keep their place in the population of the snapshot.
  EXPECT_EQ(s.Opportunities[0].Matches[0].RankPercentile, 100);
  // Five people remain enabled: b, c, s, s2 and p. Second place gives (5 - 2) / (5 - 1) = 75;
  // ranking only the two matched people would give a different value.
  EXPECT_EQ(s.Opportunities[0].Matches[1].RankPercentile, 75);  // 2nd of 5 enabled
}

TEST_F(MatchingRunTest, OneChangedOpportunityIsTheOnlyWorkItem) {
  committedRun();
  const Opportunity q1Before = app.state.Opportunities[0];
  // No time stamp is touched; the comparison with the baseline finds the changed text by itself.
  editLive([](State& s) { s.Opportunities[1].Synopsis += " Quantum navigation testbeds."; });
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(app.state.MatchingStatus,
            "Current — targeted matching · 1 opportunity record(s) · 1 opportunity work items / 2 "
            "reused");
  // The whole record is compared, so even a rewritten score or fingerprint on the reused call
  // would show.
  EXPECT_EQ(app.state.Opportunities[0], q1Before);
  // Computing the fingerprint again from the stored population hash shows that the record will
  // count as current next time.
  EXPECT_EQ(
      app.state.Opportunities[1].MatchFingerprint,
      opportunityMatchFingerprint(app.state.MatchingPopulationHash, app.state.Opportunities[1]));
}

TEST_F(MatchingRunTest, AClosedOpportunityAsTheOnlyChangeNeedsNoScoring) {
  committedRun();
  const auto matches = app.state.Opportunities[1].Matches;
  // Closing a call differs from the baseline but leaves nothing open to score, so its old matches
  // stay.
  editLive([](State& s) { s.Opportunities[1].Historical = true; });
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(app.state.MatchingStatus, "Current — matching delta required no active scoring");
  EXPECT_EQ(app.progress.Detail,
            "Matching checked · no score-affecting changes required rescoring");
  EXPECT_EQ(app.state.Opportunities[1].Matches, matches);
  // The baseline has taken in the closing, so the same change does not ask for another run.
  EXPECT_FALSE(matchingDeltaFromBaseline(app.state).hasWork());
}

TEST_F(MatchingRunTest, CurrentFingerprintsKeepTheCachedMatches) {
  committedRun();
  editLive([](State& s) {
    // A foreign version rules out a targeted pass. The full pass then finds the stored
    // fingerprints still valid and only records the baseline anew.
    s.MatchingBaseline.Version = "entity-delta-v5";
    s.MajorUpdate = true;
  });
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(app.state.MatchingStatus, "Current — matching inputs unchanged; cached matches kept");
  EXPECT_EQ(app.progress.Stage, "Complete");
  EXPECT_EQ(app.progress.Detail,
            "Matching checked · no score-affecting changes required rescoring");
  EXPECT_FALSE(app.state.MajorUpdate);
  EXPECT_EQ(app.state.MatchingBaseline.Version, kMatchingBaselineVersion);
}

TEST_F(MatchingRunTest, WithNobodyEnabledTheFullPassClearsAndTheTargetedPassKeeps) {
  committedRun();
  // The recipients and the signal strength are not results of matching, so they must outlive the
  // clearing below.
  app.state.Opportunities[3].PastRecipients = {{.FacultyID = "a"}};
  app.state.News[0].SignalStrength = 77;
  const State committed = app.state;
  for (Faculty& f : app.state.Faculty) f.Enabled = false;

  // The targeted pass has to go first, because after the full pass there would be no matches left
  // to keep.
  MatchingPassResult targeted = recomputeMatchesForDelta(app, "why", {}, {}, {});
  EXPECT_FALSE(targeted.ran);
  EXPECT_EQ(app.state.MatchingStatus, "Waiting for enabled faculty");
  EXPECT_EQ(app.state.Opportunities, committed.Opportunities);

  MatchingPassResult full = recomputeMatchesIfReady(app, "why", {}, {});
  EXPECT_FALSE(full.ran);
  EXPECT_EQ(app.state.MatchingStatus, "Waiting for enabled faculty");
  for (const Opportunity& o : app.state.Opportunities) {
    EXPECT_TRUE(o.Matches.empty());
    EXPECT_TRUE(o.Teams.empty());
    EXPECT_EQ(o.MatchScore, 0);
    EXPECT_EQ(o.MatchFingerprint, "");
  }
  EXPECT_EQ(app.state.Opportunities[3].PastRecipients, committed.Opportunities[3].PastRecipients);
  EXPECT_TRUE(app.state.News[0].FacultyMatches.empty());
  EXPECT_EQ(app.state.News[0].SignalStrength, 77);
  // The hash goes together with the matches, so no cleared record can pass as scored for this
  // population.
  EXPECT_EQ(app.state.MatchingPopulationHash, "");
}

TEST_F(MatchingRunTest, AFailedSaveAfterTheCommitIsAWarningAndTheCommitStays) {
  setMatchingCommitHookForTesting([&](App& a, int) {
    std::lock_guard lock(a.saveMu);
    // Set from the hook rather than before the start, so that the run's earlier save still writes
    // the file read at the end.
    a.saveRefusal = "state.json is kept read-only";
  });
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(app.progress.Stage, "Matching completed with warning");
  EXPECT_EQ(app.progress.Error, "state.json is kept read-only");
  EXPECT_EQ(app.progress.Detail,
            "Completed in memory, but the results could not be saved: state.json is kept "
            "read-only");
  EXPECT_FALSE(app.state.Opportunities[0].Matches.empty());
  // The mark stays down despite the failed save, because the results in memory are complete.
  EXPECT_FALSE(app.state.MatchingPending);
  EXPECT_TRUE(saved().Opportunities[0].Matches.empty());  // the disk has the earlier state
}

}  // namespace
}  // namespace orvanta
