#pragma once

// Online or offline: a quick probe of four public endpoints, its result cached
// on App, a monitor that repeats it, and the guard of the routes that need the
// Internet.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "core/connectivity_records.hpp"
#include "core/context.hpp"
#include "core/http.hpp"

namespace orvanta {

// The body of the offline reply (sent without a line feed).
inline constexpr std::string_view kOfflineReplyText =
    "ORVANTA is offline. This action requires an internet connection. Matching and local data "
    "views remain available offline.";

// The reasons of an offline verdict.
inline constexpr std::string_view kProbeTimedOut =
    "No public Internet endpoint responded before the connectivity timeout";
inline constexpr std::string_view kProbeUnreachable =
    "No public Internet endpoint could be reached";

// The four probe endpoints, from their services' settings: the connectivity-test
// file, the OpenAlex and Crossref works lists, the NSF home page.
std::vector<std::string> connectivityProbeURLs();

// Asks every endpoint at once, within 2.5 seconds of the parent's time. Online
// at the first reply with any status from 100 to 599; offline when all failed
// or the time ran out. Never an error.
ProbeVerdict probeInternet(const Context& parent);
ProbeVerdict probeInternet(const Context& parent, std::span<const std::string> urls);

// The cached result, probing first unless a young result exists (3 seconds
// old at most after an offline verdict, 10 after an online one) or when
// forced. Takes connectivityMu, then mu: the caller holds neither.
ConnectivitySnapshot refreshConnectivity(App& app, bool force);
// The cached result without probing. Takes the read lock of mu.
ConnectivitySnapshot connectivitySnapshot(App& app);
// The same, for a caller that already holds mu (the state reply).
ConnectivitySnapshot connectivitySnapshotLocked(const App& app);

// Forces a probe. Offline: writes the 503 offline reply and returns false, and
// the caller ends the request.
bool requireInternet(App& app, Reply& reply);

// GET /api/connectivity: the cached result, refreshed when old.
void handleConnectivity(App& app, const Request& req, Reply& reply);

// Probes at once, then every 12 seconds, for the life of the process (or until
// the context is cancelled).
void monitorConnectivity(App& app, const Context& ctx = Context::background());

}  // namespace orvanta
