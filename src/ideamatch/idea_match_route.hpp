#pragma once

// POST /api/idea-match: runs the idea match as the application's job inside
// its own request and answers with the ranked catalogue.

#include "core/app.hpp"
#include "core/http.hpp"

namespace orvanta {

void handleIdeaMatch(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
