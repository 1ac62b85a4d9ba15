/*
 * Turns one direct source's result into its report and decides whether prior records of that
 * source are kept beside the fresh ones. A suspicious drop, a result the preservation test
 * rejects, or calls on undated pages lead to keeping them. Records to keep go to the caller's
 * callback, whose count enters the message and total.
 */
#include "refresh/direct_results.hpp"

#include <fmt/format.h>

#include "refresh/source_health.hpp"
#include "sources/direct_sources.hpp"

namespace orvanta {

SourceReport treatDirectSourceResult(const directSourceResult& result,
                                     std::span<const Opportunity> prior,
                                     const PreserveRecords& preserve) {
  directSourceResult r = result;
  const auto fresh = static_cast<std::int64_t>(r.Ops.size());
  if (suspiciousOpportunitySourceDrop(prior, fresh, r.Status, r.Message, r.Source)) {
    const std::int64_t priorCount = currentPriorRecordCount(prior, r.Source);
    // Set on the working copy before the preservation checks below, which read the amended result.
    r.Status = kSourceWarning;
    r.Message = fmt::format(
        "Suspicious inventory drop detected ({} fresh vs {} prior); treating this source as "
        "incomplete and preserving prior verified records",
        fresh, priorCount);
  }
  std::int64_t preserved = 0;
  UnreadPriorCalls unread = priorCallsOnUndatedPages(prior, r);
  if (shouldPreservePriorSourceResult(r)) {
    preserved = preserve(priorRecordsForSource(prior, r.Source));
    if (preserved > 0) {
      r.Message += fmt::format(
          " \u00b7 preserved {} prior record(s) until a confirmed source inventory is available",
          preserved);
    }
    if (unconfirmedEmptySourceResult(r)) {
      r.Status = kSourceWarning;
      // This replaces the whole message, including any count appended above, so the count is added
      // again.
      r.Message = kUnconfirmedEmptyMessage;
      if (preserved > 0)
        r.Message += fmt::format(" \u00b7 preserved {} prior record(s)", preserved);
    }
  } else if (!unread.records.empty()) {
    // Only the calls whose pages showed no date are in doubt; the rest of
    // the source answered.
    r.Status = kSourceWarning;
    preserved = preserve(std::move(unread.records));
    r.Message += fmt::format(
        " \u00b7 preserved {} prior record(s) whose page showed no call date; the source can be "
        "retried",
        preserved);
  }
  r.Message += unreadPagesText(unread.pageNotes);
  // Two fresh and three preserved records are reported as five.
  return SourceReport{std::move(r.Status), std::move(r.Message), preserved + fresh};
}

}  // namespace orvanta
