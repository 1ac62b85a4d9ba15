#pragma once

#include "core/http.hpp"

namespace orvanta {

struct App;

// GET: the local AI files' status.
void handleLocalAIStatus(App& app, const Request& req, Reply& reply);
// POST: starts installing the local AI files unless they are ready.
void handleLocalAIPrepare(App& app, const Request& req, Reply& reply);
// POST: installs the local AI files again.
void handleLocalAIUpdate(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
