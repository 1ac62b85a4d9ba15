#pragma once

// App: the one process-wide object. It owns the state, the job's progress,
// the data folder and the locks. Lock order: matchMu, then saveMu, then mu,
// then localAIMu; connectivityMu before mu. Nothing saves, fetches, sleeps or
// writes a file while holding mu for writing.

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/boot_clock.hpp"
#include "core/clock.hpp"
#include "core/connectivity_records.hpp"
#include "core/context.hpp"
#include "core/error.hpp"
#include "core/progress.hpp"
#include "core/state.hpp"
#include "funding/spa_dataset_records.hpp"
#include "ideamatch/local_ai_records.hpp"

namespace orvanta {

struct App {
  std::shared_mutex mu;  // guards the members marked "mu" below
  std::mutex saveMu;     // held for the whole of one save

  State state;        // mu
  Progress progress;  // mu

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

  // mu; zero when none. On the boot clock, which keeps running through a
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

  std::vector<spaWorkbookRow> spaRows;         // mu
  std::vector<spaSearchEntry> spaSearchIndex;  // mu
};

}  // namespace orvanta
