#pragma once

#include "core/http.hpp"

namespace orvanta {

struct App;

// POST /api/refresh: a deep opportunity refresh as the background job.
void handleRefresh(App& app, const Request& req, Reply& reply);
// POST /api/retry-failed-opportunity-sources: the retry of the opportunity
// sources the last refresh left failed, as the background job.
void handleRetryFailedOpportunitySources(App& app, const Request& req, Reply& reply);

// POST /api/refresh-expertise: the roster-wide scholarly verification.
void handleRefreshExpertise(App& app, const Request& req, Reply& reply);
// POST /api/validate-author: the verification of one person.
void handleValidateAuthor(App& app, const Request& req, Reply& reply);
// POST /api/perform-matching: "Perform Matching" as the background job. It
// works offline: matching reads only the state.
void handlePerformMatching(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
