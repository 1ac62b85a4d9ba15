#include "refresh/refresh_job.hpp"

#include <string>

#include "core/app.hpp"
#include "core/jobs.hpp"
#include "refresh/source_health.hpp"

namespace orvanta {

namespace {

// Every row waits for this attempt, and the refresh reads as running.
void markRefreshQueuedLocked(State& s) {
  for (SourceHealth& row : s.Sources) {
    row.Status = kSourceQueued;
    row.Message = "Waiting for this refresh attempt";
  }
  s.OpportunityRefreshStatus = kRefreshRunning;
  s.OpportunityRefreshMessage = "Opportunity refresh is running";
  s.OpportunityRefreshFailedSources = List<std::string>::emptyValue();
}

// The pass's error is only ever its final save's; a source still to be read
// when the job was cancelled makes the attempt partial, never "Cancelled".
void finishRefreshLocked(App& app, JobOutcome& outcome) {
  finalizeOpportunityRefreshAttemptLocked(app.state);
  if (outcome.kind != JobOutcome::Kind::Failed &&
      statusIs(app.state.OpportunityRefreshStatus, kRefreshPartial))
    outcome = JobOutcome::complete(app.state.OpportunityRefreshMessage, "Partial refresh");
  outcome.counts = opportunityRefreshCounts(app.state);
}

}  // namespace

bool startRefresh(App& app, bool deep, const RefreshCollectors& collectors) {
  return startJob(
      app, JobSpec{
               .name = "opportunity refresh",
               .start = {.stage = "Starting", .detail = "Preparing live refresh", .percent = 1},
               .prepareLocked =
                   [](App& a, JobStart&) {
                     markRefreshQueuedLocked(a.state);
                     return true;
                   },
               .body =
                   [&app, deep, collectors](const Context& ctx) {
                     if (Status done = refreshAllWithContext(app, deep, ctx, collectors); !done) {
                       JobOutcome failed = JobOutcome::failed(done.error());
                       failed.percent = std::nullopt;  // stays where the pass left it
                       return failed;
                     }
                     return JobOutcome::complete("Opportunity sources and signals are current");
                   },
               .finishLocked = finishRefreshLocked,
           });
}

}  // namespace orvanta
