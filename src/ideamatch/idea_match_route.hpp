#pragma once

// POST /api/idea-match: runs the idea match as the application's job inside
// its own request and answers with the ranked catalogue.

#include <functional>

#include "core/app.hpp"
#include "core/http.hpp"

namespace orvanta {

void handleIdeaMatch(App& app, const Request& req, Reply& reply);

// Tests only: sees every progress record the idea match writes while it
// runs, under the write lock of mu (so it must not take mu). An empty
// function stops it.
void setIdeaMatchProgressObserverForTesting(std::function<void(const Progress&)> observer);

}  // namespace orvanta
