/*
 * Supplies the steps around the clients that the refresh jobs have in common. A job copies what it
 * needs from the state, wraps the client's result so that both sources look alike, writes the
 * source's card, and finally tells matching whether the stored ledger changed anything. The slow
 * fetch works on the copy, so it does not need the state lock.
 */
#include "funding/funded_refresh_steps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/jobs.hpp"
#include "funding/funded_sources.hpp"
#include "matching/matching_pending.hpp"

namespace orvanta {

std::shared_ptr<const FundedSnapshot> takeFundedSnapshot(App& app) {
  auto snapshot = std::make_shared<FundedSnapshot>();
  // One shared lock covers the copies below, so people, hierarchy, ledger and rejections belong to
  // the same moment. It is released on return, before any fetching.
  std::shared_lock lock(app.mu);
  const State& s = app.state;
  snapshot->funding.Faculty = s.Faculty;
  snapshot->funding.Institutions = s.Institutions;
  snapshot->funding.Colleges = s.Colleges;
  snapshot->funding.Departments = s.Departments;
  snapshot->prior.assign(s.FundedProjects.begin(), s.FundedProjects.end());
  snapshot->rejections = rejectedFundedMatchSet(s);
  return snapshot;
}

// Wraps the NSF result in the common form. The message function keeps a copy of the statistics, so
// the card can be written after the result itself is gone and its writer need not know which
// source it has.
FetchedFundedSource fetchedNSF(NSFRefreshResult result, FundedRefreshKind kind) {
  // The lookup cannot come back empty for this constant, so it is dereferenced without a test.
  return {.source = *fundedProjectSourceDescriptor(kNSFSourceID),
          .records = std::move(result.records),
          .error = std::move(result.error),
          .message = [stats = result.stats, kind](const SourceFundedStats& totals,
                                                  std::string_view warning) {
            return nsfCardMessage(totals, stats, kind, warning);
          }};
}

FetchedFundedSource fetchedNIH(NIHRefreshResult result, FundedRefreshKind kind) {
  return {.source = *fundedProjectSourceDescriptor(kNIHSourceID),
          .records = std::move(result.records),
          .error = std::move(result.error),
          .message = [stats = result.stats, kind](const SourceFundedStats& totals,
                                                  std::string_view warning) {
            return nihCardMessage(totals, stats, kind, warning);
          }};
}

// Totals come from the records passed in, not from fetched.records, because the full refresh has
// moved those away by now. A missing warning is passed on as empty text, which the card message
// leaves out.
void writeFundedSourceCard(App& app, const FetchedFundedSource& fetched,
                           const std::vector<FundedProject>& records,
                           const std::optional<std::string>& warning) {
  const SourceFundedStats totals = sourceFundedStats(records, fetched.source.name);
  setFundedProjectSource(app, fetched.source.id, warning ? "WARNING" : "OK",
                         fetched.message(totals, warning.value_or("")), totals.records);
}

std::int64_t fundedClientPercent(int done, int total, std::int64_t base, double span) {
  // A client that has nothing to query, or does not yet know its total, stays at the start of its
  // range instead of dividing by zero.
  if (total <= 0) return base;
  // Keeps a client inside its share of the bar even if it reports more done than its total: base 7
  // with span 37 cannot pass 44.
  return std::clamp<std::int64_t>(progressPercent(base, span, done, total), base,
                                  base + static_cast<std::int64_t>(span));
}

// Call this after the store step, whose count it takes. The matching state is updated before the
// progress text that describes it.
void noticeFundingChange(App& app, std::size_t changed, const FundedChangeWording& words) {
  if (changed > 0) {
    markMatchingPending(app, words.pendingReason(changed));
    setProgress(app, words.stage, words.changedDetail(changed), 97);
  } else {
    syncMatchingBaselineAfterNoopFundingRefresh(app);
    setProgress(app, words.stage, words.unchangedDetail, 97);
  }
}

}  // namespace orvanta
