#pragma once

#include <functional>

#include "core/http.hpp"

namespace orvanta {

struct App;

// Saves after an edit. The change stays in memory either way; a failed save
// is answered with 500 and the storage error instead of a success the disk
// does not hold. False when it answered.
bool saveOrReport(App& app, Reply& reply);

// POST: sets the strong-match threshold (40 to 80).
void handleMatchThreshold(App& app, const Request& req, Reply& reply);
// Any method: the page is alive; clears a close request.
void handleHeartbeat(App& app, const Request& req, Reply& reply);
// POST: the page is closing; remembered while stopWithBrowser is on.
void handleBrowserClosing(App& app, const Request& req, Reply& reply);
// POST: turns stopping with the browser on or off.
void handleStopWithBrowser(App& app, const Request& req, Reply& reply);
// POST: saves, replies, and ends the process shortly after through `exitProcess`.
void handleShutdown(App& app, const Request& req, Reply& reply,
                    const std::function<void()>& exitProcess);

}  // namespace orvanta
