#pragma once

// Pending marks: how every change of a matching input is reported. Matching
// never runs by itself; a mark records that a run is due, with its reason.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/matching_status.hpp"

namespace orvanta {

struct App;
struct Reply;
class StateUndo;
class UserEdit;

// Marks matching pending for the given reason. The caller holds the write
// lock of mu (or, at load, no other task exists). Neither saves nor starts a run.
void markMatchingPendingLocked(State& state, std::string_view reason);
// The same, keeping in undo the mark it replaces.
void markMatchingPendingLocked(State& state, std::string_view reason, StateUndo& undo);

// Lowers the pending mark: not pending, no reason, no time.
void clearMatchingPendingLocked(State& state);

// Stores the per-entity fingerprints of the state as its baseline. The
// caller holds the write lock of mu.
void recordMatchingBaselineLocked(State& state);
// The same for a live state committed from a snapshot: the baseline is the
// snapshot's, what the run scored, so that a change made to the live state
// meanwhile stays in the next delta even where the input fingerprint missed it.
void recordMatchingBaselineLocked(State& state, const State& snapshot,
                                  const MatchDataFingerprints& snapshotFingerprints);

// Reports changed matching inputs: compares the state with the stored
// baseline and marks matching pending for the reason when anything differs
// or the baseline is unusable; otherwise clears the mark and records that the
// change did not affect matching. Then saves. Takes the locks of mu itself;
// the caller must not hold it. Never starts a run.
void markMatchingPending(App& app, std::string_view reason);

// The report of a user edit that changed people, made with the edit so that
// the edit's save holds the mark too and a failed save takes both back.
class EditedPeopleMark {
 public:
  // Under the edit's write lock: nothing when no non-blank id is given; else
  // marks matching pending for the reason, keeping the old mark in undo.
  // Returns whether it marked. Starts no run.
  bool markLocked(App& app, const std::vector<std::string>& ids, std::string_view reason,
                  StateUndo& undo);

  // After that lock and before the edit's save: when the state shows no
  // matching work against the stored baseline, lowers the mark as
  // markMatchingPending does, keeping it in undo. The comparison is made
  // under the read lock, and counts only while no other change came after
  // the edit's, so that the edit's steps stay together in the order undos
  // run; otherwise the mark stays, which at worst asks for a run that finds
  // nothing to do. The caller must not hold mu.
  void settle(App& app, StateUndo& undo);

  // settle, then the edit's save, which holds the mark too: false, with both
  // taken back and 500 answered (the storage error after failurePrefix),
  // when that save fails.
  bool settleAndSave(App& app, UserEdit& user, StateUndo& undo, Reply& reply,
                     std::string_view failurePrefix = "");

 private:
  std::optional<std::uint64_t> generation_;  // of the write lock that marked
};

// After a funded-project refresh that changed no one's funding evidence:
// when matching is current under a baseline of this version and a run has
// committed, re-records the baseline (other award fields may have changed)
// and says so in the status. Saves in every case; the caller must not hold mu.
void syncMatchingBaselineAfterNoopFundingRefresh(App& app);

// The dirty counts of the live state, taken under the read lock of mu; the
// caller must not hold it.
MatchingDirtyCounts liveMatchingDirtyCounts(App& app);

}  // namespace orvanta
