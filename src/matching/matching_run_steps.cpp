#include "matching/matching_run_steps.hpp"

#include <mutex>
#include <shared_mutex>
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

}  // namespace

Snapshot takeSnapshot(App& app) {
  std::shared_lock lock(app.mu);
  return {matchingInputFingerprint(app.state), matchingSnapshotLocked(app.state)};
}

MatchDataFingerprints fingerprintsKnownToContext(const State& state) {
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
    hook = commitHook;
  }
  if (hook) hook(app, attempt);
}

void setCommitHook(std::function<void(App&, int attempt)> hook) {
  std::lock_guard lock(commitHookMu);
  commitHook = std::move(hook);
}

}  // namespace orvanta::matching_run
