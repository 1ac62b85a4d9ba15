#pragma once

// Steps the full and the targeted pass share. Kept apart from the scoring
// headers so that the state store's names stay out of them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/state.hpp"
#include "matching/fingerprints.hpp"

namespace orvanta {

struct App;

namespace matching_run {

// The live state's input fingerprint and a snapshot, under one read lock.
struct Snapshot {
  std::string inputs;
  State state;
};
Snapshot takeSnapshot(App& app);

// Frees a committed snapshot on a helper thread: it holds every record and
// the replaced results, and freeing them need not delay the end of the run.
// One at a time: a release first waits for the one before it.
void releaseInBackground(State&& snapshot);

// The match-data fingerprints of a state; people the memoised scoring context
// holds unchanged keep the fingerprints it computed for them.
MatchDataFingerprints fingerprintsKnownToContext(const State& state);

// Sets the status under the write lock; setStatusAndSave also saves.
void setStatus(App& app, std::string_view status);
void setStatusAndSave(App& app, std::string_view status);

// A save whose failure is logged: the next save writes the same state.
void saveLogged(App& app, std::string_view what);
// The save after a commit, whose failure the run reports.
std::optional<Error> saveCommitted(App& app);

// The test seam between scoring and commit.
void beforeCommit(App& app, int attempt);
void setCommitHook(std::function<void(App&, int attempt)> hook);

inline constexpr int kAttempts = 2;
inline constexpr const char* kCancelledError = "matching cancelled";

}  // namespace matching_run
}  // namespace orvanta
