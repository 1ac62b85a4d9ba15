#pragma once

#include <functional>
#include <optional>
#include <tuple>

#include "core/http.hpp"
#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace orvanta {

struct App;

// The body of a route that sets one switch: a JSON object with the boolean
// member `enabled`. Nothing after answering 400 "bad json" (the body does not
// decode) or "enabled required" (the member is missing or null).
struct EnabledBody {
  Presence<bool> Enabled{};
};
inline constexpr auto jsonFields(json::Tag<EnabledBody>) {
  return std::tuple{json::field("enabled", &EnabledBody::Enabled)};
}
std::optional<bool> readEnabled(const Request& req, Reply& reply);

// POST: sets the strong-match threshold (40 to 80).
void handleMatchThreshold(App& app, const Request& req, Reply& reply);
// Any method: the page is alive; clears a close request.
void handleHeartbeat(App& app, const Request& req, Reply& reply);
// POST: the page is closing; remembered while stopWithBrowser is on.
void handleBrowserClosing(App& app, const Request& req, Reply& reply);
// POST: turns stopping with the browser on or off.
void handleStopWithBrowser(App& app, const Request& req, Reply& reply);
// POST: saves, replies, and ends the process shortly after through `exitProcess`.
// A failed save answers 500 with the storage error and the program keeps running.
void handleShutdown(App& app, const Request& req, Reply& reply,
                    const std::function<void()>& exitProcess);

}  // namespace orvanta
