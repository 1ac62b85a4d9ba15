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
// GET /local-ai/worker.js: the embedding worker script, never cached.
void serveLocalAIWorker(const Request& req, Reply& reply);
// GET /local-ai/<name>: one of the installed model and runtime files.
void serveLocalAIAsset(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
