#pragma once

#include <string>

#include "core/error.hpp"
#include "core/http.hpp"

namespace orvanta {

struct App;

// "Orvanta Auto Refresh - " + the executable's file name without its
// extension, or + the version when that name is empty.
std::string scheduledTaskName(const std::string& exePath);

// Creates or deletes the task that runs this executable with --update-only
// every four hours.
Status configureScheduler(bool enable);

// POST /api/scheduler with {"enabled": bool}.
void handleScheduler(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
