// The full pass of a matching run: rescore every open opportunity and every
// signal whose stored match fingerprint is stale.

#include <fmt/format.h>

#include <mutex>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/jobs.hpp"
#include "matching/match_commit.hpp"
#include "matching/matching_pending.hpp"
#include "matching/matching_readiness.hpp"
#include "matching/matching_run.hpp"
#include "matching/matching_run_steps.hpp"
#include "matching/matching_status.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {

using namespace matching_run;

namespace {

// The snapshot cannot be scored. With nobody enabled in the live state either,
// the stored results describe people who no longer take part: clear them.
MatchingPassResult notReady(App& app, const MatchingReadiness& readiness) {
  {
    // Readiness was judged on the snapshot, but whether to clear is decided on the live state
    // under the lock: if someone was enabled in the meantime, the stored results stay.
    StateWriteLock lock(app);
    app.state.MatchingStatus = readiness.text;
    if (readiness.text == kWaitingForEnabledFaculty && enabledFacultyIndices(app.state).empty()) {
      clearMatchingResults(app.state);
    }
  }
  // Saving comes after the block above has released the write lock.
  saveLogged(app, "the matching status");
  return {};
}

// Nothing is stale: the cached matches stand; the baseline now describes them.
MatchingPassResult nothingStale(App& app, const State& snapshot,
                                const MatchDataFingerprints& fingerprints) {
  // Built before the lock is taken, so that the lock covers just a few assignments.
  MatchingBaseline baseline = snapshotMatchingBaseline(snapshot, fingerprints);
  {
    StateWriteLock lock(app);
    app.state.MatchingStatus = kMatchingCachedStatus;
    app.state.MajorUpdate = false;
    app.state.MatchingBaseline = std::move(baseline);
  }
  saveLogged(app, "the matching status");
  return {};
}

// The caller must hold the write lock and must have compared the list sizes, because the answer of
// commitMatchResults is not looked at here. The snapshot is changed too: it receives the replaced
// results in exchange for the new ones.
void commitFullPassLocked(State& live, State& snapshot, const MatchDataFingerprints& fingerprints,
                          std::string_view reason, const incrementalScoreStats& stats) {
  commitMatchResults(live, snapshot);
  live.LastScoringRun = snapshot.LastScoringRun;
  live.ScoringModel = snapshot.ScoringModel;
  live.ExpertiseModel = snapshot.ExpertiseModel;
  live.MatchingPopulationHash = snapshot.MatchingPopulationHash;
  recordMatchingBaselineLocked(live, snapshot, fingerprints);
  live.MajorUpdate = false;
  live.MatchingStatus = fullPassCommitStatus(reason, stats.Scored, stats.Reused);
}

// Commits when the live inputs are still those of the snapshot.
bool tryCommitFullPass(App& app, Snapshot& s, const MatchDataFingerprints& fingerprints,
                       std::string_view reason, const incrementalScoreStats& stats) {
  StateWriteLock lock(app);
  State& live = app.state;
  // Results are committed by position, so equal list sizes are required besides equal inputs. On a
  // mismatch just the status text changes and the live results stay as they were.
  if (matchingInputFingerprint(live) != s.inputs ||
      live.Opportunities.size() != s.state.Opportunities.size() ||
      live.News.size() != s.state.News.size()) {
    live.MatchingStatus = kMatchingInputsChangedStatus;
    return false;
  }
  commitFullPassLocked(live, s.state, fingerprints, reason, stats);
  return true;
}

// Scoring works on the snapshot, and `app` serves just for progress, so new results reach the live
// state at the commit and not before.
incrementalScoreStats scoreSnapshot(App& app, State& snapshot,
                                    const MatchDataFingerprints& fingerprints, ProgressBand band,
                                    const CancelTest& cancelled) {
  setProgress(app, "Matching",
              "Matching opportunities and funding signals to enabled faculty; building teams",
              band.start);
  return scoreIncrementalProgressCancelable(
      snapshot, false,
      [&](int done, int total) {
        setProgress(
            app, "Matching",
            fmt::format("Scoring opportunities + funding signals {} / {} work items", done, total),
            band.at(done, total));
      },
      cancelled, fingerprints);
}

}  // namespace

// Works optimistically: score a snapshot without holding the state lock, then commit if the live
// inputs still match, otherwise start over with a new snapshot. `ran` is set to true on a
// committed pass alone; an unready state, nothing stale and used-up attempts all return an empty
// result, while a cancel returns an error.
MatchingPassResult recomputeMatchesIfReady(App& app, std::string_view reason, ProgressBand band,
                                           const CancelTest& cancelled) {
  // Held for the whole pass, retries and the final save included, so two passes cannot overlap.
  std::lock_guard matchLock(app.matchMu);
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    Snapshot s = takeSnapshot(app);
    if (MatchingReadiness ready = matchingReady(s.state); !ready.ready) return notReady(app, ready);
    // Every digest of this attempt reads the people's fingerprints from here.
    const MatchDataFingerprints fingerprints = matchDataFingerprints(s.state);
    // The population digest is built from the fingerprints above, so the stale counts are judged
    // on the same data that is scored next.
    const MatchingDirtyCounts dirty =
        matchingDirtyCounts(s.state, matchingPopulationFingerprint(s.state, fingerprints));
    if (dirty.staleOpportunities == 0 && dirty.staleSignals == 0) {
      return nothingStale(app, s.state, fingerprints);
    }

    // Announced after the staleness test, so a pass that finds nothing to do does not report a
    // start.
    setStatusAndSave(app, kMatchingStartedPrefix + std::string(reason));
    const incrementalScoreStats stats = scoreSnapshot(app, s.state, fingerprints, band, cancelled);
    // Leaves before the commit, so partly scored results are dropped with the snapshot.
    if (stats.Cancelled) return {.error = Error(kCancelledError)};
    // One point below the end of the band, which is reserved for the saving step.
    setProgress(app, "Finalizing matches",
                "Scoring complete — validating current inputs before commit", band.end - 1);
    beforeCommit(app, attempt);
    // A refused commit discards this attempt's scores; the next one takes a fresh snapshot and
    // computes its fingerprints again.
    if (!tryCommitFullPass(app, s, fingerprints, reason, stats)) continue;
    // After the swap the snapshot owns the old results, which can be large, so they are handed off
    // instead of being freed on this path. Neither `s.state` nor anything pointing into it may be
    // used afterwards.
    releaseInBackground(std::move(s.state));
    setProgress(app, "Saving matches", "Committing matched opportunities and funding signals",
                band.end);
    // The results are already live in memory, so `ran` is true even if the save fails; the error
    // reports that separately.
    return {.ran = true, .error = saveCommitted(app)};
  }
  // Reached when each attempt found that the inputs had changed while it was scoring.
  setStatusAndSave(app, kMatchingDataChangedStatus);
  return {};
}

}  // namespace orvanta
