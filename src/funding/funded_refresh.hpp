#pragma once

// The funded-project refresh jobs: the full refresh (NSF and NIH side by
// side), the refresh of one source and the retry of the failed sources.
// Each holds the single job slot; none runs matching.

#include <string_view>

#include "core/context.hpp"
#include "core/error.hpp"
#include "funding/funded_refresh_sources.hpp"

namespace orvanta {

struct App;

// False, with nothing changed, when a job holds the slot. The caller must
// not hold mu.
bool startFundedProjectRefresh(App& app,
                               const FundedSourceClients& clients = liveFundedSourceClients());
// Also false for an unknown source id.
bool startFundedProjectSourceRefresh(
    App& app, std::string_view sourceId,
    const FundedSourceClients& clients = liveFundedSourceClients());
// Also false when no source needs a retry.
bool startRetryFailedFundedSources(App& app,
                                   const FundedSourceClients& clients = liveFundedSourceClients());

// The bodies, on the job's thread. The error carries the warnings, or the
// cancellation (then nothing was stored).
Status refreshFundedProjects(App& app, const Context& ctx, const FundedSourceClients& clients);
Status refreshFundedProjectSource(App& app, const Context& ctx, std::string_view sourceId,
                                  const FundedSourceClients& clients);

}  // namespace orvanta
