#include "matching/matching_pending.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/state_json.hpp"
#include "core/state_undo.hpp"
#include "fixtures.hpp"
#include "matching/matching_baseline.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono;

// 2026-03-04 15:05:00 UTC, 09:05 in Chicago.
const TimePoint kNow = sys_days{March / 4 / 2026} + 15h + 5min;
constexpr const char* kNowISO = "2026-03-04T09:05:00-06:00";

// An App over the small state with its baseline recorded and an old pending
// mark, saving into a folder of its own.
class MarkMatchingPendingTest : public testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(kNow);
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    app.state = test_fixtures::smallState();
    app.state.MatchingBaseline = snapshotMatchingBaseline(app.state);
    app.state.MatchingPending = true;
    app.state.MatchingPendingReason = "earlier edit";
    app.state.MatchingPendingAt = "2026-03-01T08:00:00-06:00";
    app.state.MatchingStatus = kMatchingPendingStatus;
  }
  void TearDown() override { clock::clearFixed(); }

  State saved() {
    Result<State> s = decodeState(test_support::readFile(app.statePath));
    EXPECT_TRUE(s.has_value());
    return s ? *s : State{};
  }

  test_support::TempDir dir;
  App app;
};

TEST_F(MarkMatchingPendingTest, ClearsTheMarkWhenNothingMatchingReadsChanged) {
  app.state.Opportunities[0].Tags = {"mine"};  // user metadata is no matching input
  markMatchingPending(app, "tags edited");
  for (const State& s : {app.state, saved()}) {
    EXPECT_FALSE(s.MatchingPending);
    EXPECT_EQ(s.MatchingPendingReason, "");
    EXPECT_EQ(s.MatchingPendingAt, "");
    EXPECT_EQ(s.MatchingStatus, "Current — change did not affect active matching inputs");
  }
}

TEST_F(MarkMatchingPendingTest, MarksPendingWhenAnEntityDiffers) {
  app.state.Faculty[0].Research = "new research text";
  markMatchingPending(app, "  person edited \n");
  for (const State& s : {app.state, saved()}) {
    EXPECT_TRUE(s.MatchingPending);
    EXPECT_EQ(s.MatchingPendingReason, "person edited");
    EXPECT_EQ(s.MatchingPendingAt, kNowISO);
    EXPECT_EQ(s.MatchingStatus, kMatchingPendingStatus);
  }
}

TEST_F(MarkMatchingPendingTest, AnotherBaselineVersionMeansFullRescoring) {
  app.state.Opportunities.clear();
  app.state.MatchingBaseline = snapshotMatchingBaseline(app.state);
  app.state.MatchingBaseline.Version = "entity-delta-v5";
  markMatchingPending(app, "refresh");
  EXPECT_TRUE(app.state.MatchingPending);
  EXPECT_EQ(app.state.MatchingPendingReason, "refresh");
  EXPECT_EQ(app.state.MatchingStatus,
            "Waiting for opportunities — matching will be user initiated");
}

TEST_F(MarkMatchingPendingTest, NoOpportunityMeansWaiting) {
  State& s = app.state;
  s.MatchingBaseline = {};
  s.Opportunities.clear();
  markMatchingPendingLocked(s, "roster imported");
  EXPECT_TRUE(s.MatchingPending);
  EXPECT_EQ(s.MatchingStatus, "Waiting for opportunities — matching will be user initiated");
}

// An edit's mark, made under the edit's write lock and settled after it.
// Returns whether it marked.
bool markEdit(App& app, EditedPeopleMark& mark, const std::vector<std::string>& ids,
              StateUndo& undo) {
  StateWriteLock lock(app);
  return mark.markLocked(app, ids, "person edited", undo);
}

TEST_F(MarkMatchingPendingTest, EditMarkWithoutIdsDoesNothing) {
  const State before = app.state;
  for (const std::vector<std::string>& ids :
       {std::vector<std::string>{}, std::vector<std::string>{"  ", ""}}) {
    EditedPeopleMark mark;
    StateUndo undo;
    app.state.Faculty[0].Name = "Ada King";
    EXPECT_FALSE(markEdit(app, mark, ids, undo));
    mark.settle(app, undo);
    EXPECT_TRUE(undo.empty());
  }
  EXPECT_EQ(app.state.MatchingPendingReason, before.MatchingPendingReason);
  EXPECT_EQ(app.state.MatchingPendingAt, before.MatchingPendingAt);
}

// The edit's mark against the baseline: pending when a person differs, lowered
// when nothing matching reads changed; either way undo brings back the mark
// the state had, and nothing is saved (the edit's own save holds the mark).
TEST_F(MarkMatchingPendingTest, EditMarkIsSettledAgainstTheBaselineAndTakenBack) {
  const State before = app.state;
  for (bool personChanged : {true, false}) {
    SetUp();
    if (personChanged) app.state.Faculty[0].Name = "Ada King";
    EditedPeopleMark mark;
    StateUndo undo;
    EXPECT_TRUE(markEdit(app, mark, {" fac-a "}, undo));
    mark.settle(app, undo);
    EXPECT_EQ(app.state.MatchingPending, personChanged);
    EXPECT_EQ(app.state.MatchingPendingReason, personChanged ? "person edited" : "");
    EXPECT_EQ(app.state.MatchingStatus,
              personChanged ? kMatchingPendingStatus : kMatchingUnaffectedStatus);
    undo.undo(app.state);
    EXPECT_TRUE(app.state.MatchingPending);
    EXPECT_EQ(app.state.MatchingPendingReason, before.MatchingPendingReason);
    EXPECT_EQ(app.state.MatchingPendingAt, before.MatchingPendingAt);
    EXPECT_EQ(app.state.MatchingStatus, before.MatchingStatus);
  }
  EXPECT_FALSE(std::filesystem::exists(app.statePath));
}

// Another change between the edit's lock and the settling: the edit's mark
// stays pending rather than splitting the edit's steps around that change.
TEST_F(MarkMatchingPendingTest, EditMarkStaysPendingWhenAnotherChangeCameBetween) {
  EditedPeopleMark mark;
  StateUndo undo;
  EXPECT_TRUE(markEdit(app, mark, {"fac-a"}, undo));
  { StateWriteLock other(app); }
  mark.settle(app, undo);
  EXPECT_TRUE(app.state.MatchingPending);
  EXPECT_EQ(app.state.MatchingPendingReason, "person edited");
}

// The funded refresh changed no one's evidence, but an award's title (which
// the baseline covers) changed: the baseline is re-recorded only when matching
// is current under this baseline version after a committed run.
TEST_F(MarkMatchingPendingTest, NoopFundingRefreshReRecordsTheBaselineOnlyWhenCurrent) {
  struct Case {
    const char* name;
    bool pending;
    const char* version;
    const char* lastRun;
    bool recorded;
  } cases[] = {
      {"current", false, kMatchingBaselineVersion, "2026-03-01T08:00:00-06:00", true},
      {"pending", true, kMatchingBaselineVersion, "2026-03-01T08:00:00-06:00", false},
      {"older baseline", false, "entity-delta-v5", "2026-03-01T08:00:00-06:00", false},
      {"never ran", false, kMatchingBaselineVersion, "  ", false},
  };
  for (const Case& c : cases) {
    SetUp();
    std::filesystem::remove(app.statePath);
    app.state.MatchingPending = c.pending;
    app.state.MatchingBaseline.Version = c.version;
    app.state.LastScoringRun = c.lastRun;
    app.state.MatchingStatus = "Current — earlier";
    app.state.FundedProjects[0].Title = "CAREER: Adaptive Control Renewed";
    const MatchingBaseline old = app.state.MatchingBaseline;
    syncMatchingBaselineAfterNoopFundingRefresh(app);
    State s = saved();  // saved in every case
    if (c.recorded) {
      EXPECT_EQ(s.MatchingBaseline, snapshotMatchingBaseline(app.state)) << c.name;
      EXPECT_NE(s.MatchingBaseline, old) << c.name;
      EXPECT_EQ(s.MatchingStatus,
                "Current — funding sources refreshed; matching evidence unchanged")
          << c.name;
    } else {
      EXPECT_EQ(s.MatchingBaseline, old) << c.name;
      EXPECT_EQ(s.MatchingStatus, "Current — earlier") << c.name;
    }
  }
}

}  // namespace
}  // namespace orvanta
