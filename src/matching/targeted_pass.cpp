// The targeted pass of a matching run: rescore only what changed since the
// stored baseline — changed opportunities and signals wholly, and for changed
// people only their own pairs.

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/closed_record.hpp"
#include "core/dates.hpp"
#include "core/jobs.hpp"
#include "matching/fingerprints.hpp"
#include "matching/item_pool.hpp"
#include "matching/match_commit.hpp"
#include "matching/matching_pending.hpp"
#include "matching/matching_readiness.hpp"
#include "matching/matching_run.hpp"
#include "matching/matching_run_steps.hpp"
#include "matching/matching_status.hpp"
#include "matching/matching_workers.hpp"
#include "matching/targeted_scoring.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {

using namespace matching_run;

namespace {

constexpr const char* kTargetedStage = "Targeted matching";

// One record to rescore: its position, and whether it is rescored wholly
// (it changed itself) or only for the changed people.
struct WorkItem {
  // Indexes Opportunities or News of the snapshot the items were selected from, so it means
  // nothing for the live state or for another attempt's snapshot.
  std::size_t index = 0;
  bool whole = false;
};

struct WorkItems {
  std::vector<WorkItem> opportunities;
  std::vector<WorkItem> news;
  // Counts each open opportunity whether or not it became an item, which lets the commit report
  // how many were left alone.
  std::int64_t activeOpportunities = 0;
  std::size_t total() const { return opportunities.size() + news.size(); }
};

// Closed opportunities are never items and keep their stored results.
WorkItems selectWorkItems(const State& s, const matchingDelta& d, bool anyTargetPerson) {
  const IDSet opportunityTargets = stringSet(d.OpportunityIDs);
  const IDSet newsTargets = stringSet(d.NewsIDs);
  WorkItems items;
  for (std::size_t i = 0; i < s.Opportunities.size(); ++i) {
    const Opportunity& o = s.Opportunities[i];
    if (opportunityIsClosedRecord(o)) continue;
    ++items.activeOpportunities;
    const bool whole = opportunityTargets.contains(matchingOpportunityKey(o));
    // With no target people only records named in the delta are taken. With at least one, each
    // open opportunity and each signal becomes an item, because that person's pair may change on
    // any of them.
    if (whole || anyTargetPerson) items.opportunities.push_back({i, whole});
  }
  for (std::size_t i = 0; i < s.News.size(); ++i) {
    const bool whole = newsTargets.contains(matchingNewsKey(s.News[i]));
    if (whole || anyTargetPerson) items.news.push_back({i, whole});
  }
  return items;
}

// Nothing active to score: when the inputs held still, the baseline now
// describes the stored results. False when they changed (try again).
bool recordNoActiveScoring(App& app, const Snapshot& s, MatchingBaseline& baseline) {
  {
    // The fingerprint is compared under the same write lock as the assignments, so the inputs
    // cannot change between the check and the store. The baseline is moved only after the check
    // has passed.
    StateWriteLock lock(app);
    if (matchingInputFingerprint(app.state) != s.inputs) return false;
    app.state.MatchingBaseline = std::move(baseline);
    app.state.LastScoringRun = nowISO();
    app.state.MatchingStatus = kMatchingNoActiveScoringStatus;
  }
  saveLogged(app, "the matching baseline");
  return true;
}

void reportItems(App& app, ProgressBand band, std::size_t done, std::size_t total) {
  setProgress(app, kTargetedStage,
              fmt::format("Updated {} / {} targeted matching work items", done, total),
              band.at(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total)));
}

// Both phases, opportunities first; false when cancelled.
bool scoreWorkItems(App& app, State& s, const WorkItems& items, const TargetedScoring& run,
                    ProgressBand band, const CancelTest& cancelled) {
  const std::size_t total = items.total();
  const std::size_t opportunityCount = items.opportunities.size();
  // Each index was pushed at most once, so two workers never write the same opportunity. What they
  // share is the run, which they get as const.
  runItemPool({
      .items = opportunityCount,
      .workers = matchingWorkers(opportunityCount),
      .work =
          [&](std::size_t k) {
            const WorkItem& item = items.opportunities[k];
            Opportunity& o = s.Opportunities[item.index];
            // The subset update renews the fingerprint itself, so only the whole rescore below has
            // to set it.
            if (!item.whole) return updateOpportunityFacultySubset(o, run);
            scoreOpportunity(o, run.people, run.ctx);
            o.MatchFingerprint = opportunityMatchFingerprint(run.populationFingerprint, o);
          },
      .cancelled = cancelled,
      .isStep = [&](std::size_t c) { return c % 25 == 0 || c == opportunityCount || c == total; },
      .report = [&](std::size_t c) { reportItems(app, band, c, total); },
  });
  // An empty CancelTest means the pass cannot be cancelled, hence the test before the call.
  // Checking here keeps the signal phase from starting after a cancel.
  if (cancelled && cancelled()) return false;
  runItemPool({
      .items = items.news.size(),
      .workers = matchingWorkers(items.news.size()),
      .work =
          [&](std::size_t k) {
            const WorkItem& item = items.news[k];
            NewsItem& n = s.News[item.index];
            if (!item.whole) return updateNewsFacultySubset(n, run);
            scoreNews(n, run.people, run.ctx);
            n.MatchFingerprint = newsMatchFingerprint(run.populationFingerprint, n);
          },
      .cancelled = cancelled,
      .isStep =
          [&](std::size_t c) {
            // Progress continues from the opportunity phase: with 7 opportunities done, the first
            // signal report comes at c = 3, when the sum reaches 10.
            return (opportunityCount + c) % 10 == 0 || opportunityCount + c == total;
          },
      .report = [&](std::size_t c) { reportItems(app, band, opportunityCount + c, total); },
  });
  // On false the snapshot may hold a mix of old and new scores. The caller then returns before the
  // commit, so none of it reaches the live state.
  return !(cancelled && cancelled());
}

std::string targetedNotice(const std::string& summary, const WorkItems& items) {
  return fmt::format(
      "Targeted matching: {}. {} active opportunities and {} funding signals were updated; "
      "unchanged entities were reused.",
      summary, items.opportunities.size(), items.news.size());
}

// Commits when the live inputs are still those of the snapshot.
bool tryCommitTargeted(App& app, Snapshot& s, MatchingBaseline& baseline,
                       const std::string& summary, const WorkItems& items) {
  StateWriteLock lock(app);
  State& live = app.state;
  // The order matters: commitMatchResults runs only once the fingerprints agree, and both happen
  // under one lock. On failure the baseline has not been moved.
  if (matchingInputFingerprint(live) != s.inputs || !commitMatchResults(live, s.state)) {
    live.MatchingStatus = kMatchingDataChangedStatus;
    return false;
  }
  live.LastScoringRun = s.state.LastScoringRun;
  live.ScoringModel = s.state.ScoringModel;
  live.ExpertiseModel = s.state.ExpertiseModel;
  live.MatchingPopulationHash = s.state.MatchingPopulationHash;
  live.MatchingBaseline = std::move(baseline);
  live.MajorUpdate = false;
  live.UpdateNotice = targetedNotice(summary, items);
  const auto itemCount = static_cast<std::int64_t>(items.opportunities.size());
  // With 40 active opportunities and 12 items the status gets 12 and 28. When there were target
  // people, each active opportunity is an item and the second number is 0.
  live.MatchingStatus = targetedCommitStatus(
      summary, itemCount, std::max<std::int64_t>(0, items.activeOpportunities - itemCount));
  return true;
}

}  // namespace

// Each attempt takes a new snapshot, works out its delta, scores inside the snapshot and commits
// only if the live inputs still match. An empty result means that nothing was scored and nothing
// failed; ran is set only after a commit.
MatchingPassResult recomputeMatchesForDelta(App& app, std::string_view /*reason*/,
                                            ProgressBand band, const matchingDelta& initial,
                                            const CancelTest& cancelled) {
  // Held across all attempts, so passes that take this mutex run one after another.
  std::lock_guard matchLock(app.matchMu);
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    Snapshot s = takeSnapshot(app);
    // Every digest of this attempt reads the people's fingerprints from here.
    const MatchDataFingerprints fingerprints = fingerprintsKnownToContext(s.state);
    // The baseline of the snapshot is what the delta compares and what a
    // commit records.
    MatchingBaseline baseline = snapshotMatchingBaseline(s.state, fingerprints);
    matchingDelta d = matchingDeltaFromBaseline(s.state, baseline);
    // The caller's delta stands in only on the first attempt. On a retry an empty delta is taken
    // at its word and ends the pass below.
    if (attempt == 1 && !d.hasWork() && initial.hasWork()) d = initial;
    if (d.Full) {
      return {
          .error = Error(
              "matching baseline changed during targeted matching; run Perform Matching again")};
    }
    if (!d.hasWork()) {
      {
        StateWriteLock lock(app);
        app.state.MatchingBaseline = std::move(baseline);
        app.state.MatchingStatus = kMatchingNoEntityChangesStatus;
      }
      saveLogged(app, "the matching baseline");
      return {};
    }
    // Returning here leaves the stored baseline alone, so the same changes still show up as a
    // delta in the next pass.
    if (MatchingReadiness ready = matchingReady(s.state); !ready.ready) {
      setStatusAndSave(app, ready.text);
      return {};
    }

    const PeopleRefs people = enabledFacultyRefs(s.state);
    auto ctx = buildScoringContextWithAwardsCached(
        people, s.state.FundedProjects, enabledFacultyFingerprints(s.state, fingerprints),
        fingerprints.projects);
    const std::string population = matchingPopulationFingerprint(s.state, fingerprints);
    // The run keeps references to people and *ctx, so both must stay in scope until scoring is
    // over.
    const TargetedScoring run(people, *ctx, population, stringSet(d.FacultyIDs));
    // Tests targetIDs, not targetPositions: a changed person who is no longer enabled has no
    // position, yet their stored matches still have to be removed from each record.
    const WorkItems items = selectWorkItems(s.state, d, !run.targetIDs.empty());
    if (items.total() == 0) {
      if (recordNoActiveScoring(app, s, baseline)) return {};
      continue;
    }

    const std::string summary = matchingDeltaSummary(d);
    setStatus(app, kTargetedMatchingPrefix + summary);
    setProgress(app, kTargetedStage, summary, band.start);
    if (!scoreWorkItems(app, s.state, items, run, band, cancelled)) {
      return {.error = Error(kCancelledError)};
    }
    setProgress(app, "Finalizing targeted matches", "Validating matching inputs before commit",
                band.end - 1);
    // Must come before the commit, which copies the run's time, models and population hash out of
    // the snapshot.
    stampScoringRun(s.state, population);
    beforeCommit(app, attempt);
    if (!tryCommitTargeted(app, s, baseline, summary, items)) continue;
    releaseInBackground(std::move(s.state));
    setProgress(app, "Saving matches", "Committing targeted matching results", band.end);
    // ran is true even if saving fails, because the live state already holds the new results.
    return {.ran = true, .error = saveCommitted(app)};
  }
  // Reached when each attempt found changed inputs. This is reported through the status, not as an
  // error.
  setStatusAndSave(app, kMatchingDataChangedStatus);
  return {};
}

}  // namespace orvanta
