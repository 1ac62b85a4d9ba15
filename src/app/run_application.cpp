#include "app/run_application.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "app/folder_claim.hpp"
#include "app/load_app.hpp"
#include "app/routes.hpp"
#include "app/state_reply.hpp"
#include "core/api_keys.hpp"
#include "core/app.hpp"
#include "core/browser_lifecycle.hpp"
#include "core/connectivity.hpp"
#include "core/dates.hpp"
#include "core/duration_text.hpp"
#include "core/http_server.hpp"
#include "core/instance_check.hpp"
#include "core/log.hpp"
#include "core/runtime_files.hpp"
#include "core/state_store.hpp"
#include "core/version.hpp"
#include "platform/platform.hpp"
#include "refresh/refresh_job.hpp"
#include "refresh/source_health.hpp"

namespace orvanta {
namespace fs = std::filesystem;

namespace {

// A headless update runs at most this long; its outside requests then fail
// and it finishes as a partial refresh. A start waiting for it gives it a
// little longer, for the load and the saves around the refresh.
constexpr auto kScheduledUpdateLimit = std::chrono::minutes(30);
constexpr auto kWaitForUpdateLimit = kScheduledUpdateLimit + std::chrono::minutes(5);
constexpr auto kBrowserDelay = std::chrono::milliseconds(500);
constexpr auto kLifecycleTick = std::chrono::seconds(2);
constexpr auto kRefreshPeriod = std::chrono::hours(4);

// Ends the process at once with status 0; everything worth keeping was saved.
[[noreturn]] void exitProcess() {
  std::fflush(nullptr);
  std::_Exit(0);
}

// Runs a task that lives as long as the process; a failure is logged, never thrown.
void startBackgroundTask(const char* name, std::function<void()> task) {
  std::thread([name, task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& e) {
      ORV_LOG("{} stopped: {}", name, e.what());
    } catch (...) {
      ORV_LOG("{} stopped: unknown failure", name);
    }
  }).detach();
}

// One line for whoever started the program from a terminal.
void tellTerminal(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

Status handOver(const App* app, const std::string& url, const RunOptions& options) {
  if (options.updateOnly) {
    // Two processes must never write one state file: the running instance
    // keeps refreshing on its own schedule.
    ORV_LOG("scheduled update skipped: ORVANTA is already running at {} for this data folder", url);
    return {};
  }
  ORV_LOG("existing instance detected at {}", url);
  tellTerminal("Orvanta is already running at " + url + "; this start hands over to it");
  if (options.noBrowser) return {};
  if (app) {
    openBrowserOrExplain(*app, url);
  } else if (auto opened = platform::openBrowser(url); !opened) {
    ORV_LOG("could not open the browser at {}: {}", url, opened.error().text());
  }
  return {};
}

// Writes that a crash cut short leave their temporary files behind; now that
// this process is the folder's one writer, none of them is still being written.
void removeLeftovers(const std::string& dataDir) {
  auto removed = removeLeftoverTempFiles(
      dataDir, {"state.json", apiKeyFileName(ApiKey::OpenAlex), apiKeyFileName(ApiKey::OpenAI)});
  if (removed > 0) ORV_LOG("removed {} leftover temporary file(s) from the data folder", removed);
}

void loadStoredKeys(const std::string& dataDir) {
  seedKeysFromEnvironment();
  loadStoredKey(dataDir, ApiKey::OpenAlex);
  loadStoredKey(dataDir, ApiKey::OpenAI);
}

Status runScheduledUpdate(App& app) {
  ORV_LOG("scheduled update started");
  if (!refreshConnectivity(app, true).Online) {
    return fail("ORVANTA is offline; scheduled update requires an internet connection");
  }
  const auto began = std::chrono::steady_clock::now();
  Context ctx = Context::background().withTimeout(kScheduledUpdateLimit);
  if (auto done = refreshAllWithContext(app, false, ctx); !done) {
    ORV_LOG("update error: {}", done.error().text());
    return done;
  }
  std::string counts;
  {
    std::shared_lock lock(app.mu);
    counts = opportunityRefreshCounts(app.state);
  }
  ORV_LOG("scheduled update finished after {}: {}",
          formatDuration(std::chrono::steady_clock::now() - began), counts);
  return {};
}

// Saves what is in memory, says in the runtime files that the program has
// stopped and ends the process.
[[noreturn]] void shutDown(App& app) {
  saveOrLog(app, "before shutdown");
  writeStoppedRuntimeFiles(app.dataDir, app.exePath);
  exitProcess();
}

void monitorBrowserLifecycle(App& app) {
  BootClock::time_point lastTick = BootClock::now();
  for (;;) {
    std::this_thread::sleep_for(kLifecycleTick);
    BootClock::time_point tick = BootClock::now();
    if (browserLifecycleLooksResumed(lastTick, tick)) {
      {
        // Not shown in the state reply: no new state generation.
        std::unique_lock lock(app.mu);
        app.browserCloseRequestedAt = {};
      }
      ORV_LOG("system resume detected; preserving ORVANTA backend");
      lastTick = tick;
      continue;
    }
    lastTick = tick;
    bool stopWithBrowser = false;
    BootClock::time_point closeAt{};
    {
      std::shared_lock lock(app.mu);
      stopWithBrowser = app.state.StopWithBrowser;
      closeAt = app.browserCloseRequestedAt;
    }
    if (!browserCloseShutdownDue(stopWithBrowser, closeAt, tick)) continue;
    ORV_LOG("browser close confirmed; shutting down ORVANTA");
    shutDown(app);
  }
}

// A stop signal ends the program the way the shutdown route does, so a
// service manager or Ctrl+C leaves no running-address file behind.
void watchStopSignals(App& app) {
  std::string signal = platform::waitForStopSignal();
  ORV_LOG("{} received; shutting down ORVANTA", signal);
  shutDown(app);
}

void refreshTicker(App& app) {
  for (;;) {
    std::this_thread::sleep_for(kRefreshPeriod);
    if (refreshConnectivity(app, false).Online) {
      startRefresh(app, false);
    } else {
      ORV_LOG("background refresh skipped: ORVANTA is offline");
    }
  }
}

void startBackgroundTasks(App& app, const RunOptions& options) {
  if (!options.noBrowser) {
    startBackgroundTask("browser opener", [&app] {
      std::this_thread::sleep_for(kBrowserDelay);
      std::string url;
      {
        std::shared_lock lock(app.mu);
        url = app.baseURL;
      }
      openBrowserOrExplain(app, url);
    });
  }
  startBackgroundTask("stop-signal watcher", [&app] { watchStopSignals(app); });
  startBackgroundTask("browser-lifecycle monitor", [&app] { monitorBrowserLifecycle(app); });
  startBackgroundTask("connectivity monitor", [&app] { monitorConnectivity(app); });
  startBackgroundTask("refresh ticker", [&app] { refreshTicker(app); });
}

Status serve(App& app, const RunOptions& options) {
  // Before the transport's and the background tasks' threads start, so that
  // each of them inherits it; the load before this runs no lasting thread.
  platform::holdStopSignals();
  Router router;
  registerRoutes(app, router, exitProcess);
  HttpServer server(router);
  auto listener = acquireLocalListenerAt(server, app.dataDir, app.instanceID, kPreferredPort);
  if (!listener) return fail(listener.error());
  if (listener->existingInstance) return handOver(&app, listener->baseURL, options);
  {
    StateWriteLock lock(app);
    app.baseURL = listener->baseURL;
  }
  // The browser opens in a moment and asks for the state first thing.
  StateReplyBuilder replies(app);
  writeRuntimeFiles(app.dataDir, listener->baseURL);
  startBackgroundTasks(app, options);
  ORV_LOG("Orvanta {} listening on {}", kVersion, listener->baseURL);
  tellTerminal("Orvanta is running at " + listener->baseURL + " (data folder: " + app.dataDir +
               ")");
  Status served = server.serve();
  writeStoppedRuntimeFiles(app.dataDir, app.exePath);
  return served;
}

}  // namespace

void setupLog(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  logging::openFile((fs::path(folder) / "orvanta.log").string());
}

void openBrowserOrExplain(const App& app, const std::string& url) {
  auto opened = platform::openBrowser(url);
  if (opened) {
    ORV_LOG("opened browser: {}", url);
    return;
  }
  std::string explanation =
      "Orvanta is running, but " + std::string(platform::systemName()) +
      " could not open the browser automatically.\n\nOpen this address manually:\n" + url +
      "\n\nData folder:\n" + app.dataDir;
  ORV_LOG("{} ({})", explanation, opened.error().text());
  writeTextFile((fs::path(app.dataDir) / kOpenNoteFile).string(), explanation + "\n");
  platform::showMessage("Orvanta", explanation);
}

void fatalStartup(const Error& error, bool tellUser) {
  DataDirectory where = resolveDataDirectory();
  std::error_code ec;
  fs::create_directories(where.dataDir, ec);
  std::string file = (fs::path(where.dataDir) / kStartupErrorFile).string();
  std::string message = "Orvanta could not start.\n\n" + error.text();
  // A folder that refuses the file (read-only, say) gets no mention of it.
  if (writeTextFile(file, nowISO() + "\n" + error.text() + "\n")) {
    message += "\n\nDiagnostic file:\n" + file;
  }
  ORV_LOG("{}", message);
  if (tellUser) platform::showMessage("Orvanta startup error", message);
}

Status runApplication(const RunOptions& options) {
  DataDirectory where = resolveDataDirectory();
  setupLog(where.dataDir);
  // The folder is claimed before the load: the load saves, and a second
  // process must never write over the state another one holds. An
  // interactive start waits for a headless update; an update never waits.
  auto claim =
      claimDataFolder(where, options.updateOnly ? ClaimRules{"update", {}}
                                                : ClaimRules{"serve", kWaitForUpdateLimit});
  if (!claim) return fail(claim.error());
  if (!claim->servingURL.empty()) return handOver(nullptr, claim->servingURL, options);
  if (!claim->lock) {
    ORV_LOG("scheduled update skipped: the data folder is in use by another ORVANTA process ({})",
            claim->owner);
    return {};
  }
  removeLeftovers(where.dataDir);
  std::unique_ptr<App> app = loadAppFrom(where);
  ORV_LOG("Orvanta {} starting; executable: {} data: {}", kVersion, app->exePath, app->dataDir);
  if (!app->dataWarning.empty()) ORV_LOG("data warning: {}", app->dataWarning);
  loadStoredKeys(app->dataDir);
  if (options.updateOnly) return runScheduledUpdate(*app);
  // The App lives until the process ends: background tasks hold on to it.
  // The folder's lock is held until serving ends or the process exits.
  return serve(*app.release(), options);
}

}  // namespace orvanta
