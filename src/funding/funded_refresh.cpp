/*
 * Runs the full refresh of both award sources as one job. One snapshot of the state feeds the NIH
 * client on a second thread and the NSF client on the job's own thread. The job thread settles NSF
 * first, then waits for NIH and settles that, so the shared update and warning list need no lock.
 * A single store step then writes both results, and matching is told how many people changed.
 * Cancellation is checked after each client returns and before the store. A source warning does
 * not stop the store: it comes back as the error, which the outcome and finish steps turn into the
 * job's closing words.
 */
#include "funding/funded_refresh.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <exception>
#include <memory>
#include <thread>

#include "core/app.hpp"
#include "core/jobs.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "funding/funded_ledger_store.hpp"
#include "funding/funded_refresh_completeness.hpp"
#include "funding/funded_refresh_steps.hpp"
#include "funding/funded_sources.hpp"
#include "funding/nih_reporter_attribution.hpp"
#include "funding/nsf_attribution.hpp"
#include "funding/spa_summary.hpp"
#include "refresh/source_health.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {

namespace {

constexpr std::string_view kStage = "Funded projects";

// The NIH client on a thread of its own, side by side with NSF on the job's
// thread. The thread shares the snapshot and owns its result; it is joined
// before the job ends, so none of its reports reaches a finished job.
class NIHTask {
 public:
  // The lambda keeps its own copies of the two shared pointers and of the client function, so they
  // last as long as the thread does. It holds app and this by reference, so the App must outlive
  // the task. The task itself stays at one address: std::thread cannot be copied, and the declared
  // destructor suppresses the implicit move.
  NIHTask(App& app, std::shared_ptr<Fetcher> fetcher,
          std::shared_ptr<const FundedSnapshot> snapshot, const FundedSourceClients& clients)
      : thread_([this, &app, fetcher, snapshot, nih = clients.nih] {
          // Written on the NIH thread without a lock; the job thread reads it only after the join
          // in take().
          result_ = run(app, *fetcher, *snapshot, nih);
        }) {}
  // Covers the way out where take() was not reached, such as a cancellation seen after NSF or an
  // exception from the NSF client. Destroying a std::thread that is still joinable would end the
  // process.
  ~NIHTask() { join(); }

  // Blocks until the NIH client has returned. The join also makes the thread's write to result_
  // visible here. The result is moved out, so call this once.
  NIHRefreshResult take() {
    join();
    return std::move(result_);
  }

 private:
  // Nothing may leave this function as an exception, because one that escapes a thread's function
  // ends the process. A throw becomes a result with an error and no records, which settling treats
  // like a failure the client reported itself, so the NSF result can still be stored.
  static NIHRefreshResult run(App& app, Fetcher& fetcher, const FundedSnapshot& snapshot,
                              const decltype(FundedSourceClients::nih)& nih) {
    // NIH reports stay within 48 to 82 percent, apart from the 7 to 44 that NSF uses while it runs
    // at the same time.
    auto progress = [&app](int done, int total) {
      setProgress(
          app, kStage,
          fmt::format("NIH RePORTER: {} / {} faculty/institution identity queries", done, total),
          fundedClientPercent(done, total, 48, 34));
    };
    NIHRefreshResult failed;
    try {
      return nih(fetcher, snapshot.funding.Faculty, snapshot.prior, progress, snapshot.funding);
    } catch (const std::exception& e) {
      ORV_LOG("NIH refresh task failed: {}", e.what());
      failed.error = Error(std::string("unexpected failure: ") + e.what());
    } catch (...) {
      failed.error = Error("unexpected failure");
    }
    return failed;
  }
  // May run twice, from take() and then from the destructor; after the first join the thread is no
  // longer joinable and the second call does nothing.
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  NIHRefreshResult result_;
  std::thread thread_;  // last: starts once the result exists
};

// Steps 8 and 11 of the full refresh: the rejected links dropped, the drop
// guard, and on a warning the prior records the source did not return kept.
struct SettledSource {
  std::vector<FundedProject> records;
  // Empty when the answer is taken as complete; otherwise the client's error text or the drop
  // guard's warning.
  std::optional<std::string> warning;
};

// Rejected links go first, so the drop guard compares what would really be kept. With 20 prior
// automatic records, 16 returned and 2 of those rejected, 14 remain: 1400 is below 1500, so the
// source is warned about. With 15 left it would pass.
SettledSource settleFullRefreshSource(FetchedFundedSource& fetched,
                                      const std::vector<FundedProject>& sanitizedPrior,
                                      const KeySet& rejections) {
  SettledSource settled{applyRejectedFundedMatches(std::move(fetched.records), rejections), {}};
  // A client error takes precedence and the guard is then not asked, so a source carries one
  // warning at most.
  if (fetched.error) {
    settled.warning = fetched.error->text();
  } else if (suspiciousFundedSourceDrop(sanitizedPrior, fetched.source.name,
                                        settled.records.size())) {
    settled.warning = std::string(kSuspiciousFundedDropWarning);
  }
  // After a warning, a record missing from the answer does not show that the award is gone. The
  // prior records are added after the guard has counted, since adding them earlier would hide the
  // drop.
  if (settled.warning) {
    settled.records = preservePriorSourceOnWarning(sanitizedPrior, std::move(settled.records),
                                                   fetched.source.name);
  }
  return settled;
}

// Runs on the calling thread and returns when the client is done. Unlike the NIH side it catches
// nothing: an exception passes through refreshFundedProjects, where the task's destructor still
// joins the NIH thread.
NSFRefreshResult runNSF(App& app, Fetcher& fetcher, const FundedSnapshot& snapshot,
                        const std::vector<FundedProject>& workbook,
                        const FundedSourceClients& clients) {
  auto progress = [&app](int done, int total) {
    setProgress(app, kStage,
                fmt::format("NSF Award Search: {} / {} institution/identity queries", done, total),
                fundedClientPercent(done, total, 7, 37));
  };
  return clients.nsf(fetcher, snapshot.funding.Faculty, workbook, progress, snapshot.funding,
                     app.dataDir);
}

// Settles one source, writes its card and adds its records and warning.
void takeSource(App& app, FetchedFundedSource fetched,
                const std::vector<FundedProject>& sanitizedPrior, const FundedSnapshot& snapshot,
                std::string_view warningPrefix, FundedLedgerUpdate& update,
                std::vector<std::string>& warnings) {
  // Settling moves the records out of fetched, so from here on settled.records is the list to use,
  // for the card as well as for the update.
  SettledSource settled = settleFullRefreshSource(fetched, sanitizedPrior, snapshot.rejections);
  if (settled.warning) warnings.push_back(fmt::format("{}{}", warningPrefix, *settled.warning));
  // Must come before the move below, because the card's totals are computed from these records.
  // The card gets the warning without the "NSF: " or "NIH: " prefix, which serves the joined error
  // text.
  writeFundedSourceCard(app, fetched, settled.records, settled.warning);
  // Added even when no record is left, so the update names each source that was settled and not
  // just those with records.
  update.sources.push_back(fetched.source.name);
  std::ranges::move(settled.records, std::back_inserter(update.fetched));
}

// A cancellation arrives as an error too, so it is tested before the general failure. Failure here
// includes the case where records were stored but a source gave a warning.
JobOutcome fullRefreshOutcome(const Status& result) {
  if (result) {
    return JobOutcome::complete("Funded project records and funding statistics are current");
  }
  if (result.error().isCancelled()) {
    return JobOutcome::cancelled(
        "Funded-project refresh cancelled; no award records were changed and the retained QRU "
        "SPA workbook was left unchanged");
  }
  return JobOutcome::failed(result.error(), "Funded project refresh completed with warnings");
}

// The attempt is stamped on every way out, a cancelled one too; the status
// message then says how complete it was.
void finishFullRefreshLocked(App& app, JobOutcome& outcome) {
  // Comes first because the status and message read below are set by it. The message is held by
  // reference into the state, which the caller has locked.
  finalizeFundedProjectRefreshAttemptLocked(app.state);
  const std::string& message = app.state.FundedProjectRefreshMessage;
  // A failed job shows the completeness message in place of the joined warnings. A job that ended
  // without warnings is still reworded as partial if a source card counts as failed. A cancelled
  // one keeps its own text and gains just the counts.
  if (outcome.kind == JobOutcome::Kind::Failed) {
    outcome.detail = message;
  } else if (outcome.kind == JobOutcome::Kind::Complete &&
             statusIs(app.state.FundedProjectRefreshStatus, kRefreshPartial)) {
    outcome = JobOutcome::complete(message, "Partial funding refresh");
  }
  outcome.counts = fundedRefreshCounts(app.state);
}

}  // namespace

Status refreshFundedProjects(App& app, const Context& ctx, const FundedSourceClients& clients) {
  // Taken once and const, so both threads can read it without a lock, and both sources are judged
  // against the same prior ledger and rejections.
  std::shared_ptr<const FundedSnapshot> snapshot = takeFundedSnapshot(app);
  std::shared_ptr<Fetcher> fetcher = newFetcher(ctx);
  // The retained workbook records go to the NSF client as an input; the NIH client is given the
  // whole prior ledger instead.
  const std::vector<FundedProject> workbook =
      projectsFromSource(snapshot->prior, kSPAWorkbookSource);

  markFundedProjectSourceStatus(app, kNSFSourceID, "UPDATING", "Querying NSF Award Search");
  markFundedProjectSourceStatus(app, kNIHSourceID, "UPDATING", "Querying NIH RePORTER in parallel");
  // Starts the NIH thread at once, so both cards are marked as updating before this line and
  // cannot overwrite a later status from the task.
  NIHTask nih(app, fetcher, snapshot, clients);
  setProgress(app, kStage,
              "Refreshing NSF and NIH sponsor-side award ledgers in parallel; QRU SPA workbook "
              "data is preserved",
              5);
  NSFRefreshResult nsf = runNSF(app, *fetcher, *snapshot, workbook, clients);
  // Returning here still waits for the NIH client, through the task's destructor. No card has been
  // settled and nothing stored.
  if (auto err = ctx.err()) return Unexpected(*err);

  FundedLedgerUpdate update;
  std::vector<std::string> warnings;
  takeSource(app, fetchedNSF(std::move(nsf), FundedRefreshKind::Full),
             sanitizePriorNSFLedger(snapshot->prior, snapshot->funding), *snapshot, "NSF: ", update,
             warnings);
  // NSF is already settled at this point. If the job was cancelled meanwhile, the check below
  // drops the collected update, although the NSF card has been written.
  NIHRefreshResult nihResult = nih.take();
  if (auto err = ctx.err()) return Unexpected(*err);
  takeSource(app, fetchedNIH(std::move(nihResult), FundedRefreshKind::Full),
             sanitizePriorNIHLedger(snapshot->prior, snapshot->funding), *snapshot, "NIH: ", update,
             warnings);

  setProgress(app, kStage,
              "Merging NSF/NIH sponsor records while preserving the retained QRU SPA workbook "
              "ledger",
              88);
  // The store step returns the people whose award evidence changed; just their number is needed
  // from here on.
  const std::size_t changed = storeFundedRefresh(app, snapshot->prior, std::move(update)).size();
  noticeFundingChange(
      app, changed,
      {.stage = std::string(kStage),
       .pendingReason =
           [](std::size_t n) {
             return fmt::format("funding history changed for {} faculty/researcher(s)", n);
           },
       .changedDetail =
           [](std::size_t n) {
             return fmt::format(
                 "Funding history changed for {} faculty/researcher(s) · click Perform Matching "
                 "when ready",
                 n);
           },
       .unchangedDetail = "NSF/NIH sponsor sources checked; QRU SPA workbook ledger unchanged"});
  // The records are stored by now, so an error here means finished with warnings. With both
  // sources affected it reads "NSF: ... | NIH: ...".
  if (warnings.empty()) return {};
  return Unexpected(Error(fmt::format("{}", fmt::join(warnings, " | "))));
}

// The job outlives this call, so its body holds a copy of the client table, while app is held by
// reference. The prepare step returns true without a condition, as a full refresh needs no failed
// source to start.
bool startFundedProjectRefresh(App& app, const FundedSourceClients& clients) {
  return startJob(app,
                  JobSpec{
                      .name = "funded-project refresh",
                      .start = {.stage = std::string(kStage),
                                .detail = "Querying official award databases",
                                .percent = 2},
                      .prepareLocked =
                          [](App& a, JobStart&) {
                            prepareFundedProjectRefreshAttemptLocked(a.state);
                            return true;
                          },
                      .body =
                          [&app, clients](const Context& ctx) {
                            return fullRefreshOutcome(refreshFundedProjects(app, ctx, clients));
                          },
                      .finishLocked = finishFullRefreshLocked,
                  });
}

}  // namespace orvanta
