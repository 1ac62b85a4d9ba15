#pragma once

// Retrying the opportunity sources that the last refresh left failed. A failed
// direct funder source is collected again on its own and, when it now
// succeeds, its contribution to the opportunity list is swapped for the fresh
// records. The NSF catalog, Grants.gov and the university news feed each
// other, so a failure among them reruns the whole refresh pass instead.

#include <span>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "core/state.hpp"
#include "refresh/refresh_collectors.hpp"

namespace orvanta {

struct App;

// Starts the retry as the one background job. False, with nothing changed,
// when a job holds the slot or no source needs a retry. The collectors are
// copied into the job. The caller must not hold mu.
bool startRetryFailedOpportunitySources(
    App& app, const RefreshCollectors& collectors = liveRefreshCollectors());

// Collects the given failed direct sources again, one at a time, and writes
// the fused list. Returns the context's error when it stopped for a
// cancellation (what was finished is written all the same), else an error
// listing the sources that failed again, or none. The NSF catalog and
// Grants.gov ids are refused: they need the whole pass. The caller must not
// hold mu.
Status retryFailedDirectOpportunitySources(
    App& app, const Context& ctx, const std::vector<std::string>& failedIDs,
    const RefreshCollectors& collectors = liveRefreshCollectors());

// The records without the row's source: historical records unchanged, every
// other record without the references of that source and with its duplicate
// count recomputed from those it keeps. A record that loses its last
// reference is left out, and appended to strippedAway when one is given; a
// record that had no reference at all owes nothing to the source and stays.
std::vector<Opportunity> stripOpportunitySourceContribution(
    std::span<const Opportunity> records, const SourceHealth& row,
    std::vector<Opportunity>* strippedAway = nullptr);

}  // namespace orvanta
