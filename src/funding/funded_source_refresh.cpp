// The refresh of one award source, and the retry that runs it once per
// failed source.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <memory>

#include "core/app.hpp"
#include "core/jobs.hpp"
#include "core/text.hpp"
#include "funding/funded_ledger_store.hpp"
#include "funding/funded_refresh.hpp"
#include "funding/funded_refresh_completeness.hpp"
#include "funding/funded_refresh_steps.hpp"
#include "funding/funded_sources.hpp"
#include "funding/nsf_attribution.hpp"
#include "funding/spa_summary.hpp"
#include "refresh/source_health.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {

namespace {

constexpr std::string_view kRetryStage = "Funded projects · retry failed";

std::string sourceStage(std::string_view sourceName) {
  return fmt::format("Funded projects · {}", sourceName);
}

// A one-source client's report of (done, total): its own stage and words,
// within 7 to 74 percent.
std::function<void(int, int)> oneSourceProgress(App& app, std::string stage,
                                                std::string_view words) {
  // The callback owns its stage and words, so it does not depend on the view it was made from; app
  // is held by reference and must outlive it.
  return [&app, stage = std::move(stage), words = std::string(words)](int done, int total) {
    setProgress(app, stage, fmt::format("{}: {} / {}", words, done, total),
                fundedClientPercent(done, total, 7, 67));
  };
}

// The client of the source with its one-source progress wording.
FetchedFundedSource fetchOneSource(App& app, const FundedSourceDescriptor& source, Fetcher& fetcher,
                                   const FundedSnapshot& snapshot,
                                   const FundedSourceClients& clients) {
  // An id other than NSF is taken to be NIH. This holds because descriptors come from
  // fundedProjectSourceDescriptor, which knows just these two.
  if (source.id == kNSFSourceID) {
    const std::string stage = "Funded projects · NSF";
    setProgress(app, stage,
                "Querying NSF independently; retained QRU SPA workbook is used only for identity "
                "corroboration",
                5);
    // The workbook list is a temporary that lives until the client call has returned, which is
    // enough for a client that uses it during the call. NSF gets the workbook records alone, while
    // NIH below gets the whole prior ledger.
    return fetchedNSF(
        clients.nsf(fetcher, snapshot.funding.Faculty,
                    projectsFromSource(snapshot.prior, kSPAWorkbookSource),
                    oneSourceProgress(app, stage, "Verified institution/investigator queries"),
                    snapshot.funding, app.dataDir),
        FundedRefreshKind::OneSource);
  }
  const std::string stage = "Funded projects · NIH";
  setProgress(app, stage,
              "Searching NIH RePORTER faculty-by-faculty and enforcing each faculty member's "
              "loaded institution",
              5);
  return fetchedNIH(
      clients.nih(fetcher, snapshot.funding.Faculty, snapshot.prior,
                  oneSourceProgress(app, stage, "Faculty/institution identity queries"),
                  snapshot.funding),
      FundedRefreshKind::OneSource);
}

// Steps 5 and 6: a client warning keeps the prior records the source did not
// return; a suspicious drop does the same and rewrites the card as failed.
std::optional<std::string> settleOneSource(App& app, FetchedFundedSource& fetched,
                                           const std::vector<FundedProject>& prior) {
  // Changes fetched.records in place, and the caller stores what is left there. After a client
  // error the prior records are added before the card is written, so the card's totals include
  // them.
  std::optional<std::string> warning;
  if (fetched.error) {
    warning = fetched.error->text();
    fetched.records =
        preservePriorSourceOnWarning(prior, std::move(fetched.records), fetched.source.name);
  }
  writeFundedSourceCard(app, fetched, fetched.records, warning);
  // The guard must see the count as the source returned it. With a client warning the list already
  // holds prior records, which would mask a drop, and the source is marked anyway.
  if (warning || !suspiciousFundedSourceDrop(prior, fetched.source.name, fetched.records.size())) {
    return warning;
  }
  warning = std::string(kSuspiciousFundedDropWarning);
  fetched.records =
      preservePriorSourceOnWarning(prior, std::move(fetched.records), fetched.source.name);
  // Replaces the "OK" card written a moment ago. The count now includes the prior records put
  // back, not just those the source returned.
  setFundedProjectSource(app, fetched.source.id, "WARNING",
                         fmt::format("{} · prior verified records preserved", *warning),
                         static_cast<std::int64_t>(fetched.records.size()));
  return warning;
}

// Cancellation is tested before failure because both arrive as errors. The remaining errors are
// worded as a finished update with warnings, since the refresh returns a source warning only after
// storing the records.
JobOutcome oneSourceOutcome(const FundedSourceDescriptor& source, const Status& result) {
  if (result) {
    return JobOutcome::complete(
        fmt::format("{} is current; award-informed matching is synchronized", source.name));
  }
  if (result.error().isCancelled()) {
    return JobOutcome::cancelled(
        fmt::format("{} update cancelled; no award records were changed", source.name));
  }
  return JobOutcome::failed(result.error(),
                            fmt::format("{} update completed with warnings", source.name),
                            "Verified records were saved; review the source card for details");
}

// The outcome as the retry loop left it; the end completes it from the
// recomputed completeness.
void finishRetryLocked(State& state, JobOutcome& outcome) {
  // Recomputed first, because the counts and the partial test below read its results. The counts
  // are set before the early return, so a cancelled retry has them too.
  updateFundedProjectRefreshCompletenessLocked(state);
  outcome.counts = fundedRefreshCounts(state);
  if (outcome.kind == JobOutcome::Kind::Cancelled) return;
  // A retry whose own sources all succeeded still ends as failed if the recomputed status is
  // partial. The retry loop supplies just an error, so the stage and detail shown to the user are
  // filled in here.
  if (outcome.kind == JobOutcome::Kind::Failed ||
      statusIs(state.FundedProjectRefreshStatus, kRefreshPartial)) {
    outcome.kind = JobOutcome::Kind::Failed;
    outcome.stage = "Retry completed with warnings";
    outcome.detail = state.FundedProjectRefreshMessage;
  }
}

// Runs the sources one after another on the job's thread, and a warning from one does not stop the
// next. Each refresh takes a new snapshot, so the second source starts from the ledger as the
// first one left it.
JobOutcome runRetry(App& app, const Context& ctx, const std::vector<std::string>& ids,
                    const FundedSourceClients& clients) {
  std::vector<std::string> warnings;
  for (std::size_t i = 0; i < ids.size() && !ctx.cancelled(); ++i) {
    // The text counts from one while the percentage counts finished sources: with two ids, the
    // first shows "Retrying 1 / 2" at 0 of 2 done.
    setProgress(app, kRetryStage, fmt::format("Retrying {} / {} · {}", i + 1, ids.size(), ids[i]),
                progressPercent(3, 90, static_cast<std::int64_t>(i),
                                static_cast<std::int64_t>(ids.size())));
    Status done = refreshFundedProjectSource(app, ctx, ids[i], clients);
    // A cancelled refresh adds no warning, as the check after the loop reports it.
    if (!done && !done.error().isCancelled()) {
      warnings.push_back(fmt::format("{}: {}", ids[i], done.error().text()));
    }
  }
  // Cancellation takes precedence over warnings already collected. Sources finished before it were
  // stored one by one and stay stored.
  if (ctx.cancelled())
    return JobOutcome::cancelled("Retry cancelled; completed source results were kept");
  if (!warnings.empty()) {
    return JobOutcome::failed(Error(fmt::format("{}", fmt::join(warnings, " | "))));
  }
  return JobOutcome::complete("Previously failed funding sources are now current");
}

}  // namespace

// Does one source from snapshot to store, for both the one-source job and the retry. The id is
// checked again here because the function can be called directly.
Status refreshFundedProjectSource(App& app, const Context& ctx, std::string_view sourceId,
                                  const FundedSourceClients& clients) {
  std::optional<FundedSourceDescriptor> source = fundedProjectSourceDescriptor(sourceId);
  if (!source) {
    return Unexpected(
        Error(fmt::format("unknown funded-project source {}", quoteText(trimSpaceView(sourceId)))));
  }
  std::shared_ptr<const FundedSnapshot> snapshot = takeFundedSnapshot(app);
  std::shared_ptr<Fetcher> fetcher = newFetcher(ctx);
  markFundedProjectSourceStatus(app, source->id, "UPDATING",
                                "Independent source update is running");
  // NIH records are judged as stored; NSF ones are first scoped again.
  const std::vector<FundedProject> prior =
      source->id == kNSFSourceID ? sanitizePriorNSFLedger(snapshot->prior, snapshot->funding)
                                 : snapshot->prior;
  FetchedFundedSource fetched = fetchOneSource(app, *source, *fetcher, *snapshot, clients);
  // Settling adjusts the records and writes the card before the cancellation check, so a cancelled
  // update can leave a new card. The ledger is untouched until the store below.
  std::optional<std::string> warning = settleOneSource(app, fetched, prior);
  if (auto err = ctx.err()) return Unexpected(*err);

  const std::string stage = sourceStage(source->name);
  setProgress(app, stage, "Merging this source without changing the other funding ledgers", 78);
  // Rejected links are filtered last, so prior records that settling put back pass the filter too.
  // The update names one source and sets keepOtherSources, which the full refresh leaves at its
  // default.
  const std::size_t changed =
      storeFundedRefresh(
          app, snapshot->prior,
          {.sources = {source->name},
           .fetched = applyRejectedFundedMatches(std::move(fetched.records), snapshot->rejections),
           .keepOtherSources = true})
          .size();
  noticeFundingChange(
      app, changed,
      {.stage = stage,
       .pendingReason =
           [name = source->name](std::size_t n) {
             return fmt::format("{} funding history changed for {} faculty/researcher(s)", name, n);
           },
       .changedDetail =
           [](std::size_t n) {
             return fmt::format(
                 "Funding evidence changed for {} faculty/researcher(s) · matching was not run "
                 "automatically",
                 n);
           },
       .unchangedDetail =
           "Source checked; award matching evidence is unchanged · Perform Matching remains "
           "current"});
  setProgress(app, stage, "Finalizing source status and saved project views", 99);
  // The records are already stored; the error carries the warning so that the job or the retry can
  // report it.
  if (warning) return Unexpected(Error(*warning));
  return {};
}

bool startFundedProjectSourceRefresh(App& app, std::string_view sourceId,
                                     const FundedSourceClients& clients) {
  // An unknown id is refused before startJob is called, so it does not touch the job slot.
  std::optional<FundedSourceDescriptor> source = fundedProjectSourceDescriptor(sourceId);
  if (!source) return false;
  return startJob(
      app,
      JobSpec{
          .name = "funded-project source refresh",
          .start = {.stage = sourceStage(source->name),
                    .detail = "Starting independent source update",
                    .percent = 2},
          .body =
              [&app, clients, source = *source](const Context& ctx) {
                return oneSourceOutcome(source,
                                        refreshFundedProjectSource(app, ctx, source.id, clients));
              },
          .finishLocked =
              [](App& a, JobOutcome& outcome) { outcome.counts = fundedRefreshCounts(a.state); },
      });
}

bool startRetryFailedFundedSources(App& app, const FundedSourceClients& clients) {
  // Shared between two steps: the prepare step fills the list and the body reads it later. A plain
  // vector captured by value would give each lambda a separate copy, and the body would find its
  // own empty.
  auto ids = std::make_shared<std::vector<std::string>>();
  return startJob(
      app,
      JobSpec{
          .name = "funded-source retry",
          .start = {.stage = std::string(kRetryStage), .percent = 2},
          .prepareLocked =
              [ids](App& a, JobStart& start) {
                *ids = fundedFailedSourceIDs(a.state);
                start.detail = fmt::format("Retrying {} failed funding source(s)", ids->size());
                // Refuses the start when no source needs a retry. The list is read under the lock
                // as the job starts, so it reflects the cards at that moment.
                return !ids->empty();
              },
          .body = [&app, ids,
                   clients](const Context& ctx) { return runRetry(app, ctx, *ids, clients); },
          .finishLocked = [](App& a, JobOutcome& outcome) { finishRetryLocked(a.state, outcome); },
      });
}

}  // namespace orvanta
