#pragma once

#include "core/http.hpp"

namespace orvanta {

struct App;

// POST /api/retry-failed-opportunity-sources: after the offline guard, starts
// the retry of failed opportunity sources and replies {"started": bool}.
void handleRetryFailedOpportunitySources(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
