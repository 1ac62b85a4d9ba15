/*
 * Carries a user-started matching run from the request to its closing status. The start function
 * gives the job runner three callbacks: one checks the gate under the lock, one picks and runs a
 * pass, and one settles the pending mark and the job's outcome. The pass result travels from the
 * second to the third through a shared object. The difference from the stored baseline is worked
 * out afresh at each stage, so edits made while scoring ran decide whether matching stays pending.
 */
#include "matching/matching_run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/app.hpp"
#include "core/jobs.hpp"
#include "core/text.hpp"
#include "matching/matching_pending.hpp"
#include "matching/matching_readiness.hpp"
#include "matching/matching_run_steps.hpp"
#include "matching/matching_status.hpp"

namespace orvanta {

using namespace matching_run;

void setMatchingCommitHookForTesting(std::function<void(App&, int attempt)> hook) {
  setCommitHook(std::move(hook));
}

// Spreads the scoring steps over start to scoringEnd() rather than end, which leaves the last
// points of a wide band for the work after scoring. With the defaults the span is 94 - 8 = 86.
std::int64_t ProgressBand::at(std::int64_t done, std::int64_t total) const {
  return progressPercent(start, static_cast<double>(scoringEnd() - start), done, total);
}

MatchingPassResult recomputePendingMatchingWork(App& app, std::string_view reason,
                                                ProgressBand band, const CancelTest& cancelled) {
  matchingDelta delta;
  {
    // The read lock covers the comparison alone. It must be gone before setStatusAndSave below,
    // which takes the write lock.
    std::shared_lock lock(app.mu);
    delta = matchingDeltaFromBaseline(app.state, fingerprintsKnownToContext(app.state));
  }
  if (!delta.hasWork()) {
    // The empty result, with neither ran nor an error, is what later makes the job report that
    // nothing needed rescoring.
    setStatusAndSave(app, kMatchingNoEntityChangesStatus);
    return {};
  }
  // A full delta is not scored by its parts: the full pass finds the stale records itself and gets
  // only the reason, here extended by the suffix.
  if (delta.Full) {
    return recomputeMatchesIfReady(app, std::string(reason) + kBaselineCompatibilitySuffix, band,
                                   cancelled);
  }
  return recomputeMatchesForDelta(app, reason, band, delta, cancelled);
}

namespace {

constexpr const char* kCancelledDetail =
    "Matching was cancelled before completion. No partial matching results were committed; the "
    "previous completed snapshot was preserved. Perform Matching is ready to run again.";
constexpr const char* kWarningStage = "Matching completed with warning";
constexpr const char* kPendingAfterRunStage = "Matching completed; new changes are pending";
constexpr const char* kPendingAfterRunDetail =
    "The targeted matching pass finished, but new matching inputs changed while it was running. "
    "Perform Matching again when ready.";
constexpr const char* kCommittedDetail =
    "Targeted matching complete · unchanged scores were reused";
constexpr const char* kCheckedDetail =
    "Matching checked · no score-affecting changes required rescoring";

// For the job's end line in the log: the match records of the snapshot a
// run committed, or that it committed none.
std::string committedMatchCounts(const State& state, bool committed) {
  // Without a commit the state still holds the matches of an earlier run, and counting them would
  // credit them to this one.
  if (!committed) return "no matches committed";
  std::size_t matches = 0;
  std::size_t teams = 0;
  std::size_t signalMatches = 0;
  for (const Opportunity& o : state.Opportunities) {
    matches += o.Matches.size();
    teams += o.Teams.size();
  }
  for (const NewsItem& n : state.News) signalMatches += n.FacultyMatches.size();
  return fmt::format("{} opportunity matches · {} signal matches · {} teams committed", matches,
                     signalMatches, teams);
}

// Cancellation is told from other errors by its text alone, in any letter case, so a pass that
// stops on request must keep "cancel" in its error, as kCancelledError does.
bool mentionsCancel(const Error& error) {
  return toLowerUnicode(error.text()).find("cancel") != std::string::npos;
}

JobOutcome warning(const Error& error) {
  return JobOutcome{.kind = JobOutcome::Kind::Failed,
                    .stage = kWarningStage,
                    .detail = error.text(),
                    .percent = std::nullopt,
                    .error = error.text()};
}

}  // namespace

namespace {

// The pending mark after a pass that ended without a failure of its own:
// pending again with what is still different, or cleared. True when pending.
bool settlePendingLocked(State& state) {
  const matchingDelta delta = matchingDeltaFromBaseline(state, fingerprintsKnownToContext(state));
  // The status can keep matching pending even when the delta is empty: a pass that left the "data
  // changed during matching" text is not cleared here. Only the beginning is compared, so text
  // after it does no harm.
  if (delta.hasWork() || state.MatchingStatus.starts_with(kMatchingDataChangedStatus)) {
    markMatchingPendingLocked(state, matchingDeltaSummary(delta));
    return true;
  }
  clearMatchingPendingLocked(state);
  return false;
}

}  // namespace

// The order of the tests matters. A committed run comes first, so its save error is never read as
// a cancellation; then cancellation, then the other errors, and only a run without an error can
// complete.
JobOutcome finishManualMatchingRunLocked(App& app, const MatchingPassResult& result) {
  State& state = app.state;
  if (result.error && result.ran) {
    // Committed but not saved: the results stand in memory and the next save
    // writes them, so the mark follows them; the job reports the failure.
    settlePendingLocked(state);
    return warning(*result.error);
  }
  if (result.error && mentionsCancel(*result.error)) {
    markMatchingPendingLocked(state, kMatchingCancelledReason);
    // Written after the mark, so that this text is the one that remains.
    state.MatchingStatus = kMatchingCancelledStatus;
    JobOutcome outcome = JobOutcome::cancelled(kCancelledDetail, "Matching cancelled");
    // A cancelled run never shows as finished: 40 stays 40, but 100 becomes 99.
    outcome.percent = std::min<std::int64_t>(app.progress.Percent, 99);
    return outcome;
  }
  if (result.error) {
    markMatchingPendingLocked(state, kMatchingNotCompletedReason);
    return warning(*result.error);
  }
  if (settlePendingLocked(state)) {
    return JobOutcome::complete(kPendingAfterRunDetail, kPendingAfterRunStage);
  }
  return JobOutcome::complete(result.ran ? kCommittedDetail : kCheckedDetail);
}

ManualMatchingStart startManualMatching(App& app) {
  constexpr const char* kUnexpectedEnd = "matching ended unexpectedly";
  // Starts out as an error, so a body that never stores its result counts as a failure and not as
  // "nothing to do". Both later callbacks share ownership because the job can outlive this call.
  auto result =
      std::make_shared<MatchingPassResult>(MatchingPassResult{.error = Error(kUnexpectedEnd)});
  // Captured by reference and read after startJob, so the prepare callback has to run before
  // startJob returns; the body and finish callbacks must not touch it.
  std::optional<std::string> gateRefusal;
  JobSpec job{
      .name = "matching run",
      .start = {.stage = "Matching", .percent = 3},
      .prepareLocked =
          [&gateRefusal](App& app, JobStart& start) {
            const MatchingReadiness gate = manualMatchingReady(app.state);
            if (!gate.ready) {
              app.state.MatchingStatus = gate.text;
              gateRefusal = gate.text;
              return false;
            }
            const std::string summary = matchingDeltaSummary(
                matchingDeltaFromBaseline(app.state, fingerprintsKnownToContext(app.state)));
            start.detail = "User initiated targeted matching · " + summary;
            app.state.MatchingStatus = kMatchingStartedPrefix + summary;
            return true;
          },
      .body =
          [&app, result](const Context& ctx) {
            *result = recomputePendingMatchingWork(app, kUserInitiatedReason, ProgressBand{},
                                                   [ctx] { return ctx.cancelled(); });
            // Only a placeholder: the finish callback builds the real outcome from the shared
            // result.
            return JobOutcome{};
          },
      .finishLocked =
          [result](App& app, JobOutcome& outcome) {
            // A body that threw ended Failed with its own text.
            if (outcome.kind == JobOutcome::Kind::Failed) {
              *result = {.error = Error(outcome.error)};
            }
            outcome = finishManualMatchingRunLocked(app, *result);
            outcome.counts = committedMatchCounts(app.state, result->ran);
          },
  };
  if (startJob(app, std::move(job))) return {.started = true};
  // No gate text means the gate did not refuse, so the refusal is put down to the occupied job
  // slot. The status was not touched and needs no save.
  if (!gateRefusal) return {.reason = kJobSlotBusyText};
  saveLogged(app, "the matching status");
  return {.reason = *gateRefusal};
}

}  // namespace orvanta
