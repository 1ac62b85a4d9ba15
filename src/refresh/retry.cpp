#include "refresh/retry.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/app.hpp"
#include "core/dates.hpp"
#include "core/jobs.hpp"
#include "core/state_store.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/matching_pending.hpp"
#include "refresh/fusion.hpp"
#include "refresh/history.hpp"
#include "refresh/preservation.hpp"
#include "refresh/refresh_job.hpp"
#include "refresh/source_health.hpp"
#include "refresh/write_back.hpp"
#include "sources/direct_sources.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {

namespace {

constexpr std::string_view kRetryStage = "Retry failed opportunity sources";
constexpr std::string_view kWarningsStage = "Retry completed with warnings";

// ---- the direct retry

// The state as the retry found it: the opportunities, and the source rows by
// id (a later row with the same id wins).
struct RetrySnapshot {
  std::vector<Opportunity> opportunities;
  std::unordered_map<std::string, SourceHealth> rowsByID;
};

RetrySnapshot takeSnapshot(App& app) {
  std::shared_lock lock(app.mu);
  RetrySnapshot snapshot{.opportunities = app.state.Opportunities, .rowsByID = {}};
  for (const SourceHealth& row : app.state.Sources) snapshot.rowsByID.insert_or_assign(row.ID, row);
  return snapshot;
}

// The lists one direct retry builds up, source by source.
struct RetryLists {
  std::vector<Opportunity> current;       // with each recovered source's contribution swapped
  std::vector<Opportunity> history;       // the snapshot's historical records
  std::vector<Opportunity> strippedAway;  // records a recovered source no longer returns
  std::vector<std::string> warnings;      // "name: message" of each source that failed again
};

RetryLists splitByHistory(const std::vector<Opportunity>& records) {
  RetryLists lists;
  for (const Opportunity& o : records) (o.Historical ? lists.history : lists.current).push_back(o);
  return lists;
}

std::string suspiciousDropMessage(std::int64_t fresh, std::int64_t prior) {
  return fmt::format(
      "Suspicious inventory drop detected ({} fresh vs {} prior); prior verified records preserved",
      fresh, prior);
}

// Collects one source again. A success replaces the source's contribution
// with the fresh records; anything else leaves its prior records in place.
void retrySource(App& app, Fetcher& fetcher, const RefreshCollectors& collectors,
                 const std::vector<Opportunity>& snapshot, const SourceHealth& row,
                 RetryLists& lists) {
  CollectResult got = collectors.directSource(fetcher, row);
  directSourceResult result{row, std::move(got.records), std::move(got.status),
                            std::move(got.message), std::move(got.undated)};
  const auto fresh = static_cast<std::int64_t>(result.Ops.size());
  if (suspiciousOpportunitySourceDrop(snapshot, fresh, result.Status, result.Message, row)) {
    result.Status = kSourceWarning;
    result.Message = suspiciousDropMessage(fresh, currentPriorRecordCount(snapshot, row));
  } else if (unconfirmedEmptySourceResult(result)) {
    // As in the refresh: returning nothing is no word that nothing is open.
    result.Status = kSourceWarning;
    result.Message = kUnconfirmedEmptyMessage;
  }
  // A prior call whose page showed no date was not read: the row stays as
  // it was, as for a failure.
  const UnreadPriorCalls unread = priorCallsOnUndatedPages(snapshot, result);
  if (!unread.records.empty() && healthStatusSuccessful(result.Status))
    result.Status = kSourceWarning;
  result.Message += unreadPagesText(unread.pageNotes);
  if (healthStatusSuccessful(result.Status)) {
    lists.current = stripOpportunitySourceContribution(lists.current, row, &lists.strippedAway);
    std::move(result.Ops.begin(), result.Ops.end(), std::back_inserter(lists.current));
    setSource(app, row.ID, result.Status, result.Message, fresh);
    return;
  }
  lists.warnings.push_back(row.Name + ": " + result.Message);
  // The row counts and names what it still shows, as the refresh's row does,
  // not the fresh records a failure leaves unused.
  const auto kept = std::ssize(priorRecordsForSource(lists.current, row));
  if (kept > 0) result.Message += fmt::format(" \u00b7 preserved {} prior record(s)", kept);
  setSource(app, row.ID, result.Status, result.Message, kept);
}

// Fuses the current records and puts history back: the stored historical
// records, then the records a recovered source dropped, so that a call its
// source no longer lists is kept for the Closed filter with the user's marks
// rather than lost; finally the stored knowledge is carried over.
std::vector<Opportunity> fuseRetried(App& app, RetryLists& lists) {
  std::vector<Opportunity> merged = canonicalizeProgress(std::move(lists.current));
  merged = appendHistoricalOpportunities(std::move(merged), lists.history).Records;
  merged = appendHistoricalOpportunities(std::move(merged), lists.strippedAway).Records;
  carryHistoryProgress(app, merged);
  return merged;
}

// The one write section, keeping what the user and a closed query changed
// meanwhile; then the save, whose failure the next save makes good.
void writeRetried(App& app, const std::vector<Opportunity>& snapshot,
                  std::vector<Opportunity> merged) {
  OpportunityReconciler reconciler(snapshot, merged);
  {
    StateWriteLock lock(app);
    reconciler.reconcileLocked(app.state.Opportunities);
    app.state.Opportunities = std::move(merged);
    app.state.LastOpportunityRefresh = nowISO();
    updateOpportunityRefreshCompletenessLocked(app.state);
  }
  saveOrLog(app, "the retried sources");
}

void markRecoveredChanges(App& app) {
  const MatchingDirtyCounts dirty = liveMatchingDirtyCounts(app);
  if (dirty.staleOpportunities > 0 || dirty.staleSignals > 0) {
    markMatchingPending(app, fmt::format("retry recovered {} changed opportunity(s) and {} "
                                         "funding signal(s)",
                                         dirty.staleOpportunities, dirty.staleSignals));
  }
}

// ---- the job

struct RetryPlan {
  RefreshCollectors collectors;
  std::vector<std::string> failedIDs;
  bool coupled = false;
};

// Under the write lock, once the slot was found free.
bool planRetryLocked(const State& state, RetryPlan& plan, JobStart& start) {
  plan.failedIDs = opportunityFailedSourceIDs(state);
  if (plan.failedIDs.empty()) return false;
  plan.coupled = std::any_of(plan.failedIDs.begin(), plan.failedIDs.end(),
                             [](const std::string& id) { return isCoupledRefreshSource(id); });
  start.detail = fmt::format("Retrying {} failed source(s)", plan.failedIDs.size());
  return true;
}

Status rerunWholeRefresh(App& app, const Context& ctx, const RefreshCollectors& collectors) {
  setProgress(app, kRetryStage,
              "A failed catalog/signal component requires its coupled pipeline stages; rerunning "
              "the opportunity refresh while preserving verified records",
              4);
  return refreshAllWithContext(app, true, ctx, collectors);
}

// The outcome as far as the result tells it; the end fills in the rest from
// the recomputed completeness.
JobOutcome retryOutcome(const Status& result) {
  if (result) return JobOutcome::complete("Previously failed opportunity sources are now current");
  if (result.error().isCancelled()) {
    return JobOutcome::cancelled("Retry cancelled; completed source results were kept");
  }
  return JobOutcome::failed(result.error(), std::string(kWarningsStage));
}

JobOutcome runRetry(App& app, const RetryPlan& plan, const Context& ctx) {
  return retryOutcome(plan.coupled ? rerunWholeRefresh(app, ctx, plan.collectors)
                                   : retryFailedDirectOpportunitySources(app, ctx, plan.failedIDs,
                                                                         plan.collectors));
}

// Under the write lock at the end: the completeness from the source rows, and
// with it whether the retry left warnings.
void finishRetryLocked(State& state, JobOutcome& outcome) {
  updateOpportunityRefreshCompletenessLocked(state);
  outcome.counts = opportunityRefreshCounts(state);
  if (outcome.kind == JobOutcome::Kind::Cancelled) return;
  if (outcome.kind == JobOutcome::Kind::Failed ||
      statusIs(state.OpportunityRefreshStatus, kRefreshPartial)) {
    outcome.stage = kWarningsStage;
    outcome.detail = state.OpportunityRefreshMessage;
  }
}

}  // namespace

std::vector<Opportunity> stripOpportunitySourceContribution(
    std::span<const Opportunity> records, const SourceHealth& row,
    std::vector<Opportunity>* strippedAway) {
  std::vector<Opportunity> kept;
  kept.reserve(records.size());
  for (const Opportunity& o : records) {
    if (o.Historical || o.SourceRefs.empty()) {
      kept.push_back(o);
      continue;
    }
    List<SourceRef> refs = List<SourceRef>::emptyValue();
    std::copy_if(o.SourceRefs.begin(), o.SourceRefs.end(), std::back_inserter(refs),
                 [&](const SourceRef& r) { return !sourceRefBelongsToSource(r, row); });
    if (refs.empty()) {
      if (strippedAway) strippedAway->push_back(o);
      continue;
    }
    Opportunity& copy = kept.emplace_back(o);
    copy.SourceRefs = std::move(refs);
    copy.DuplicateCount = duplicateCountOf(copy.SourceRefs);
  }
  return kept;
}

Status retryFailedDirectOpportunitySources(App& app, const Context& ctx,
                                           const std::vector<std::string>& failedIDs,
                                           const RefreshCollectors& collectors) {
  const RetrySnapshot snapshot = takeSnapshot(app);
  RetryLists lists = splitByHistory(snapshot.opportunities);
  const std::shared_ptr<Fetcher> fetcher = newFetcher(ctx);
  std::optional<Error> stopped;
  for (std::size_t i = 0; i < failedIDs.size(); ++i) {
    const std::string& id = failedIDs[i];
    if (isFederalCatalogSource(id)) {
      return fail("federal catalog sources are coupled and require a full opportunity refresh");
    }
    if (std::optional<Error> err = ctx.err()) {
      stopped = std::move(err);
      break;
    }
    const auto row = snapshot.rowsByID.find(id);
    if (row == snapshot.rowsByID.end()) continue;
    setProgress(app, kRetryStage,
                fmt::format("Retrying {} / {} · {}", i + 1, failedIDs.size(), row->second.Name),
                progressPercent(5, 70, static_cast<std::int64_t>(i),
                                static_cast<std::int64_t>(failedIDs.size())));
    retrySource(app, *fetcher, collectors, snapshot.opportunities, row->second, lists);
  }
  writeRetried(app, snapshot.opportunities, fuseRetried(app, lists));
  markRecoveredChanges(app);
  if (stopped) return fail(*stopped);
  if (!lists.warnings.empty()) return fail(fmt::format("{}", fmt::join(lists.warnings, " | ")));
  return {};
}

bool startRetryFailedOpportunitySources(App& app, const RefreshCollectors& collectors) {
  auto plan = std::make_shared<RetryPlan>(RetryPlan{.collectors = collectors, .failedIDs = {}});
  return startJob(
      app,
      JobSpec{
          .name = "retry of failed opportunity sources",
          .start = {.stage = std::string(kRetryStage), .detail = {}, .percent = 2},
          .prepareLocked =
              [plan](App& a, JobStart& start) { return planRetryLocked(a.state, *plan, start); },
          .body = [&app, plan](const Context& ctx) { return runRetry(app, *plan, ctx); },
          .finishLocked = [](App& a, JobOutcome& outcome) { finishRetryLocked(a.state, outcome); },
      });
}

}  // namespace orvanta
