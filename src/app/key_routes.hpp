#pragma once

#include "core/http.hpp"

namespace orvanta {

struct App;

// POST /api/openalex-key with {"key": text}: validates and stores (or removes) the key.
void handleOpenAlexKey(App& app, const Request& req, Reply& reply);
// POST /api/openai-key with {"key": text}: validates and stores (or removes) the key.
void handleOpenAIKey(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
