#pragma once

#include "core/http.hpp"

namespace orvanta {

struct App;

// POST /api/verify-opportunity with {"id": text}: starts the verification job
// (online only); 409 when it cannot start.
void handleVerifyOpportunity(App& app, const Request& req, Reply& reply);
// POST /api/opportunity-meta with {"id", "priority"?, "countdownPinned"?, "tags"?}:
// stores the user's marks on one opportunity; an absent or null member leaves
// its mark as it is.
void handleOpportunityMeta(App& app, const Request& req, Reply& reply);
// POST /api/news-meta with {"id", "priority"?, "tags"?}: the same for a funding signal.
void handleNewsMeta(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
