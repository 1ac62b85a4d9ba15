// The cached connectivity verdict on App, its refresh, the offline guard, the
// route and the monitor.

#include "core/connectivity.hpp"

#include <chrono>
#include <exception>
#include <mutex>
#include <shared_mutex>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "core/write_json.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// An offline verdict is retried sooner, so that the page notices a network
// that came back.
constexpr auto kOfflineMaxAge = 3s;
constexpr auto kOnlineMaxAge = 10s;
constexpr auto kMonitorPeriod = 12s;

// A probe has run and its result is young enough to reuse. A clock that was
// set back makes the result old.
bool cachedResultYoung(App& app) {
  std::shared_lock lock(app.mu);
  if (!app.connectivityKnown) return false;
  auto maxAge = app.connectivityOnline ? kOnlineMaxAge : kOfflineMaxAge;
  auto age = clock::now() - app.connectivityCheckedAt;
  return age >= 0s && age < maxAge;
}

ProbeVerdict runProbe(App& app) {
  // The probe bounds itself; the parent is never cancelled.
  Context background = Context::background();
  return app.internetProbe ? app.internetProbe(background) : probeInternet(background);
}

std::string detailOf(const ProbeVerdict& verdict) {
  if (verdict.online) return "Online";
  if (trimSpace(verdict.reason).empty()) return "Offline";
  return "Offline · " + verdict.reason;
}

bool sameVerdictLocked(const App& app, const ProbeVerdict& verdict) {
  return app.connectivityKnown && app.connectivityOnline == verdict.online &&
         app.connectivityDetail == detailOf(verdict);
}

// A probe that confirms the known verdict only moves its time, which the page
// reads from the connectivity route: that starts no new state generation, or
// the state reply would be built and sent again after every probe.
void storeVerdict(App& app, const ProbeVerdict& verdict) {
  TimePoint checkedAt = clock::now();
  {
    std::unique_lock lock(app.mu);
    if (sameVerdictLocked(app, verdict)) {
      app.connectivityCheckedAt = checkedAt;
      return;
    }
  }
  StateWriteLock lock(app);
  app.connectivityKnown = true;
  app.connectivityOnline = verdict.online;
  app.connectivityCheckedAt = checkedAt;
  app.connectivityDetail = detailOf(verdict);
}

}  // namespace

ConnectivitySnapshot connectivitySnapshotLocked(const App& app) {
  return {.Online = app.connectivityOnline,
          .Known = app.connectivityKnown,
          .CheckedAt = app.connectivityKnown ? formatRFC3339(app.connectivityCheckedAt) : "",
          .Message = app.connectivityDetail};
}

ConnectivitySnapshot connectivitySnapshot(App& app) {
  std::shared_lock lock(app.mu);
  return connectivitySnapshotLocked(app);
}

ConnectivitySnapshot refreshConnectivity(App& app, bool force) {
  // Held across the probe: concurrent callers take turns, and a caller that
  // waited finds the fresh result.
  std::lock_guard probing(app.connectivityMu);
  if (!force && cachedResultYoung(app)) return connectivitySnapshot(app);
  storeVerdict(app, runProbe(app));
  return connectivitySnapshot(app);
}

bool requireInternet(App& app, Reply& reply) {
  if (refreshConnectivity(app, true).Online) return true;
  replyRawText(reply, 503, kOfflineReplyText);
  return false;
}

void handleConnectivity(App& app, const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  writeJSON(reply, refreshConnectivity(app, false));
}

void monitorConnectivity(App& app, const Context& ctx) {
  auto next = std::chrono::steady_clock::now();
  while (!ctx.cancelled()) {
    try {
      refreshConnectivity(app, true);
    } catch (const std::exception& e) {
      ORV_LOG("connectivity monitor: {}", e.what());
    } catch (...) {
      ORV_LOG("connectivity monitor: unknown exception");
    }
    // Like a ticker: a probe that overran a tick skips it rather than
    // probing twice in a row.
    auto now = std::chrono::steady_clock::now();
    do next += kMonitorPeriod;
    while (next <= now);
    if (!sleepFor(ctx, next - now)) return;
  }
}

}  // namespace orvanta
