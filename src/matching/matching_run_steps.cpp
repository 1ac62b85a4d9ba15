/*
 * Supplies the steps around scoring: copying the state, writing the status, saving, and freeing
 * used snapshots. The status lock is released before a save begins. The test hook and the
 * releasing thread are shared by the whole process, each behind its own mutex.
 */
#include "matching/matching_run_steps.hpp"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "core/app.hpp"
#include "core/state_store.hpp"
#include "matching/matching_readiness.hpp"
#include "matching/matching_snapshot.hpp"
#include "matching/scoring_context.hpp"

namespace orvanta::matching_run {
namespace {

std::mutex commitHookMu;
std::function<void(App&, int)> commitHook;  // commitHookMu

std::mutex releaseMu;
std::jthread releaser;  // releaseMu; joined at exit

}  // namespace

Snapshot takeSnapshot(App& app) {
  // One lock spans both reads, so no edit can fall between the fingerprint and the copy it
  // describes.
  std::shared_lock lock(app.mu);
  return {matchingInputFingerprint(app.state), matchingSnapshotLocked(app.state)};
}

void releaseInBackground(State&& snapshot) {
  auto released = std::make_unique<State>(std::move(snapshot));
  std::lock_guard lock(releaseMu);
  // Not joinable before the first release. The wait happens with releaseMu held, so further
  // callers queue behind it.
  if (releaser.joinable()) releaser.join();
  releaser = std::jthread([released = std::move(released)]() mutable { released.reset(); });
}

MatchDataFingerprints fingerprintsKnownToContext(const State& state) {
  // The local pointer keeps the context alive during the comparison, even if the memo is replaced
  // meanwhile.
  const std::shared_ptr<const ScoringContext> last = memoisedScoringContext();
  return matchDataFingerprintsReusing(state, [&](const Faculty& person) {
    return last ? last->knownFingerprint(person) : nullptr;
  });
}

void setStatus(App& app, std::string_view status) {
  StateWriteLock lock(app);
  app.state.MatchingStatus = status;
}

void setStatusAndSave(App& app, std::string_view status) {
  setStatus(app, status);
  saveLogged(app, "the matching status");
}

void saveLogged(App& app, std::string_view what) { saveOrLog(app, what); }

std::optional<Error> saveCommitted(App& app) {
  if (Status saved = save(app); !saved) return saved.error();
  return std::nullopt;
}

void beforeCommit(App& app, int attempt) {
  std::function<void(App&, int)> hook;
  {
    std::lock_guard lock(commitHookMu);
    // Copied so that the hook runs without commitHookMu and may itself call setCommitHook.
    hook = commitHook;
  }
  if (hook) hook(app, attempt);
}

void setCommitHook(std::function<void(App&, int attempt)> hook) {
  std::lock_guard lock(commitHookMu);
  commitHook = std::move(hook);
}

}  // namespace orvanta::matching_run
