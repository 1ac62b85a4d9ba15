#pragma once

// The routes that start the funded refresh jobs. Each wants POST and a
// connection; the reply says whether the job started.

#include "core/http.hpp"
#include "funding/funded_refresh_sources.hpp"

namespace orvanta {

struct App;

// POST /api/refresh-funded-projects.
void handleRefreshFundedProjects(App& app, const Request& req, Reply& reply,
                                 const FundedSourceClients& clients = liveFundedSourceClients());
// POST /api/refresh-funded-project-source {"source": id}.
void handleRefreshFundedProjectSource(
    App& app, const Request& req, Reply& reply,
    const FundedSourceClients& clients = liveFundedSourceClients());
// POST /api/retry-failed-funded-sources.
void handleRetryFailedFundedSources(App& app, const Request& req, Reply& reply,
                                    const FundedSourceClients& clients = liveFundedSourceClients());

}  // namespace orvanta
