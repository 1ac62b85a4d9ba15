/*
 * Raises, lowers and settles the mark that says a matching run is due, and re-records the
 * baseline. The comparison with the baseline is costly, so it is made under the read lock and its
 * result applied later under the write lock, after a check that the state has not moved on.
 * Reports from background work check this with a stamp of the inputs and the baseline; user edits
 * check it with the state generation. Functions ending in Locked take no lock themselves.
 */
#include "matching/matching_pending.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/dates.hpp"
#include "core/state_store.hpp"
#include "core/state_undo.hpp"
#include "core/text.hpp"
#include "core/user_edit.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/matching_readiness.hpp"

namespace orvanta {
namespace {

// What a costly read of the state depended on: when both are equal later,
// the read still fits the state.
struct ReadStamp {
  std::string inputs;
  MatchingBaseline baseline;

  static ReadStamp of(const State& state) {
    return {matchingInputFingerprint(state), state.MatchingBaseline};
  }
  bool fits(const State& state) const {
    // The baselines are compared first, so the input fingerprint is not computed when they already
    // differ.
    return baseline == state.MatchingBaseline && inputs == matchingInputFingerprint(state);
  }
};

// Computes from the live state under the read lock, so that writers wait only
// for the cheap check, then applies the result under the write lock. When the
// matching inputs or the stored baseline changed in between, the result is
// computed again there. Then saves.
template <class Compute, class Apply>
void computeThenApply(App& app, std::string_view what, Compute compute, Apply apply) {
  // Both values are filled inside the read lock's scope but needed after it, hence the optionals.
  std::optional<ReadStamp> stamp;
  std::optional<decltype(compute(app.state))> result;
  {
    // This scope must end before the write lock is taken: a shared lock cannot be upgraded, and
    // the thread would wait for itself.
    std::shared_lock lock(app.mu);
    stamp = ReadStamp::of(app.state);
    result = compute(app.state);
  }
  {
    StateWriteLock lock(app);
    // Another writer may have run between the two locks. Recomputing here is slower for the
    // others, but nothing can change again before apply.
    if (!stamp->fits(app.state)) result = compute(app.state);
    apply(app.state, std::move(*result));
  }
  // Called after the write lock's scope has ended.
  saveOrLog(app, what);
}

// Keeps in undo every member a pending mark sets.
void keepMark(const State& state, StateUndo& undo) {
  // These four members are the ones that both kinds of mark write; a member added to either must
  // be added here, or an undo would leave it behind.
  undo.keep(state, &State::MatchingPending);
  undo.keep(state, &State::MatchingPendingReason);
  undo.keep(state, &State::MatchingPendingAt);
  undo.keep(state, &State::MatchingStatus);
}

// No matching work against the baseline: no mark, and a status that says so.
void markMatchingUnaffectedLocked(State& state) {
  clearMatchingPendingLocked(state);
  state.MatchingStatus = kMatchingUnaffectedStatus;
}

// A LastScoringRun of blanks only counts as no committed run.
bool baselineRecordable(const State& state) {
  return !state.MatchingPending && state.MatchingBaseline.Version == kMatchingBaselineVersion &&
         !trimSpaceView(state.LastScoringRun).empty();
}

}  // namespace

void markMatchingPendingLocked(State& state, std::string_view reason) {
  state.MatchingPending = true;
  state.MatchingPendingReason = trimSpace(reason);
  state.MatchingPendingAt = nowISO();
  // Without opportunities the status says waiting, yet the pending flag is still set.
  state.MatchingStatus =
      state.Opportunities.empty() ? kMatchingWaitingStatus : kMatchingPendingStatus;
}

void markMatchingPendingLocked(State& state, std::string_view reason, StateUndo& undo) {
  // Must come before the mark, or undo would keep the new values instead of the old ones.
  keepMark(state, undo);
  markMatchingPendingLocked(state, reason);
}

// MatchingStatus stays as it was; the caller sets it where needed.
void clearMatchingPendingLocked(State& state) {
  state.MatchingPending = false;
  state.MatchingPendingReason.clear();
  state.MatchingPendingAt.clear();
}

void recordMatchingBaselineLocked(State& state) {
  state.MatchingBaseline = snapshotMatchingBaseline(state);
}

void recordMatchingBaselineLocked(State& state, const State& snapshot,
                                  const MatchDataFingerprints& snapshotFingerprints) {
  state.MatchingBaseline = snapshotMatchingBaseline(snapshot, snapshotFingerprints);
}

void markMatchingPending(App& app, std::string_view reason) {
  computeThenApply(
      app, "the matching status",
      [](const State& state) { return matchingDeltaFromBaseline(state).hasWork(); },
      [&](State& state, bool hasWork) {
        // Without work an older mark is lowered too, for instance when a second edit brought the
        // inputs back to what the baseline holds.
        if (hasWork) {
          markMatchingPendingLocked(state, reason);
        } else {
          markMatchingUnaffectedLocked(state);
        }
      });
}

bool EditedPeopleMark::markLocked(App& app, const std::vector<std::string>& ids,
                                  std::string_view reason, StateUndo& undo) {
  // Also true for an empty list. generation_ then stays unset, which makes a later settle return
  // at once.
  if (std::ranges::all_of(ids, [](const std::string& id) { return isBlank(id); })) return false;
  markMatchingPendingLocked(app.state, reason, undo);
  // Read while the edit's write lock is still held, so the number belongs to that edit.
  generation_ = app.stateGeneration.load();
  return true;
}

bool EditedPeopleMark::settleAndSave(App& app, UserEdit& user, StateUndo& undo, Reply& reply,
                                     std::string_view failurePrefix) {
  // Must run before the save, so that the stored state holds the settled mark.
  settle(app, undo);
  return user.saveOrUndo(
      reply, [&](State& state) { undo.undo(state); }, failurePrefix);
}

void EditedPeopleMark::settle(App& app, StateUndo& undo) {
  if (!generation_) return;
  {
    std::shared_lock lock(app.mu);
    if (app.stateGeneration != *generation_) return;
    if (matchingDeltaFromBaseline(app.state).hasWork()) return;
  }
  StateWriteLock lock(app);
  // The write lock just taken accounts for one step. If the edit marked at generation 7, 8 means
  // nobody came between; 9 means another writer did, and the mark stays.
  if (app.stateGeneration != *generation_ + 1) return;
  keepMark(app.state, undo);
  markMatchingUnaffectedLocked(app.state);
}

void syncMatchingBaselineAfterNoopFundingRefresh(App& app) {
  computeThenApply(
      app, "the matching baseline",
      [](const State& state) -> std::optional<MatchingBaseline> {
        if (!baselineRecordable(state)) return std::nullopt;
        return snapshotMatchingBaseline(state);
      },
      [](State& state, std::optional<MatchingBaseline> baseline) {
        // Checked again because the stamp covers neither the pending flag nor LastScoringRun: the
        // state may still fit the stamp and yet have become pending. In the opposite case no
        // baseline was computed, so it is built here.
        if (!baselineRecordable(state)) return;
        state.MatchingBaseline = baseline ? std::move(*baseline) : snapshotMatchingBaseline(state);
        state.MatchingStatus = kMatchingFundingUnchangedStatus;
      });
}

MatchingDirtyCounts liveMatchingDirtyCounts(App& app) {
  std::shared_lock lock(app.mu);
  return matchingDirtyCounts(app.state);
}

}  // namespace orvanta
