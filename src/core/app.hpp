#pragma once

// App: the one process-wide object. It owns the state, the job's progress,
// the data folder and the locks. Lock order: matchMu, then the commit
// queue's, then saveMu, then mu, then localAIMu; connectivityMu before mu.
// Nothing saves, fetches, sleeps or writes a file while holding mu for
// writing. Changes take mu for writing through StateWriteLock, which counts
// the state's generations.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/boot_clock.hpp"
#include "core/clock.hpp"
#include "core/commit_queue.hpp"
#include "core/connectivity_records.hpp"
#include "core/context.hpp"
#include "core/encoded_reply.hpp"
#include "core/error.hpp"
#include "core/progress.hpp"
#include "core/state.hpp"
#include "funding/spa_dataset_records.hpp"
#include "ideamatch/local_ai_records.hpp"

namespace orvanta {

// The system calls of a write of the state file, in the order they run.
enum class StateFileCall { Write, SyncFile, Rename, SyncFolder };

struct App {
  std::shared_mutex mu;  // guards the members marked "mu" below
  std::mutex saveMu;     // held for the whole of one write of the state file
  CommitQueue commits;   // the saves' group commit
  // Set only by tests, before any save: runs as each write of the state file
  // begins (under saveMu); a failure fails that write.
  std::function<Status()> beforeStateWrite;
  // Set only by tests, before any save: asked before each system call of a
  // write of the state file; an errno other than 0 fails that call as the
  // system would have.
  std::function<int(StateFileCall)> stateFileFault;

  State state;        // mu
  Progress progress;  // mu
  // Counts the changes under mu (each StateWriteLock is one), so that what is
  // built from the state knows whether it is out of date without comparing it.
  std::atomic<std::uint64_t> stateGeneration{0};
  // The state reply as last encoded; replaced whole, never changed in place.
  std::mutex stateReplyMu;  // held while the reply is looked up or built
  std::shared_ptr<const CachedReply> stateReply;

  // Set once while the App is built; read without a lock.
  std::string dataDir;
  std::string statePath;
  std::string exePath;     // empty when unknown
  std::string instanceID;  // recognises this program's running instance

  std::string baseURL;      // mu; set once after the listener exists
  std::string dataWarning;  // set once at load: the data warnings joined with "; "
  // saveMu; set at load when state.json must not be replaced (it could not be
  // read, or was written by a newer version, and could not be kept aside):
  // why saves fail while that file is in place.
  std::string saveRefusal;
  // Why the last save's state file, although in place, may not survive a
  // power failure (its folder could not be synced); empty once a later save
  // synced it. The page shows it on its status line.
  std::mutex storageWarningMu;
  std::string storageWarning;  // storageWarningMu

  // mu, written under a plain write lock as the state reply does not show
  // it; zero when none. On the boot clock, which keeps running through a
  // suspend, like the browser-lifecycle monitor that reads it.
  BootClock::time_point browserCloseRequestedAt{};
  bool expertiseCancelRequested = false;  // mu

  std::mutex matchMu;  // held for the whole of one matching computation

  std::function<void()> activeCancel;  // mu; cancels the running job; empty when none
  bool jobCancelRequested = false;     // mu

  std::mutex connectivityMu;  // held for one connectivity probe
  // The probe refreshConnectivity runs; when empty, probeInternet. Set once
  // before any probe (tests replace it).
  std::function<ProbeVerdict(const Context&)> internetProbe;
  bool connectivityKnown = false;     // mu
  bool connectivityOnline = false;    // mu
  TimePoint connectivityCheckedAt{};  // mu; zero before the first probe
  std::string connectivityDetail;     // mu

  std::mutex localAIMu;                    // guards the local AI installation status
  bool localAIInstalling = false;          // localAIMu
  std::string localAIError;                // localAIMu
  localAIInstallProgress localAIProgress;  // localAIMu

  // mu; the retained workbook rows and their search index. Each is replaced
  // whole, never changed in place, so a search keeps the index it started on.
  // Null when nothing is loaded.
  std::shared_ptr<const std::vector<spaWorkbookRow>> spaRows;
  std::shared_ptr<const std::vector<spaSearchEntry>> spaSearchIndex;
  // mu; the summary digest whose dataset last failed to load, so that a
  // search does not re-read a bad file until the next import or start.
  std::optional<std::string> spaLoadFailedFor;
  // mu; the staged copy holding the workbook the state names while it has not
  // taken the kept file's place (its rename failed); empty when the kept file
  // is that workbook.
  std::string spaStagedWorkbook;
  // Set by the one workbook import running, from its checks until its files
  // are in place: a second one is refused meanwhile.
  std::atomic<bool> spaImporting{false};
};

// The write lock of mu for a change: it starts a new state generation.
// Members the state reply does not show may be written under a plain lock.
class StateWriteLock {
 public:
  explicit StateWriteLock(App& app) : lock_(app.mu) { ++app.stateGeneration; }

 private:
  std::unique_lock<std::shared_mutex> lock_;
};

}  // namespace orvanta
