/*
 * Folds the records a refresh fetched into the award ledger as it stands when they are stored.
 * Workbook records are set apart, the rest is merged with the fetched ones under the tombstones,
 * and both parts then pass the rejections and the sort. The store step does this, the time stamp
 * and the completeness under one write lock, and saves once that lock is released.
 */
#include "funding/funded_ledger_store.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/dates.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "funding/funded_refresh_completeness.hpp"
#include "funding/ledger_filters.hpp"
#include "funding/ledger_merge.hpp"
#include "funding/spa_summary.hpp"
#include "matching/funding_fingerprints.hpp"

namespace orvanta {

namespace {

bool ofAnySource(const FundedProject& project, const std::vector<std::string>& sources) {
  return std::ranges::any_of(sources,
                             [&](const std::string& name) { return sourceMatches(name, project); });
}

}  // namespace

std::vector<FundedProject> reconcileFundedLedger(std::vector<FundedProject> current,
                                                 const State& state, FundedLedgerUpdate update) {
  std::vector<FundedProject> prior;
  std::vector<FundedProject> workbook;
  std::vector<FundedProject> fresh;
  prior.reserve(current.size());
  for (FundedProject& project : current) {
    if (sourceMatches(kSPAWorkbookSource, project)) {
      workbook.push_back(std::move(project));
      continue;
    }
    // The record goes in on both sides, copied to fresh here and then moved to prior, so the merge
    // meets it as if its source had just returned it. The copy has to come before the move below.
    if (update.keepOtherSources && !project.Manual && !ofAnySource(project, update.sources)) {
      fresh.push_back(project);
    }
    prior.push_back(std::move(project));
  }
  fresh.reserve(fresh.size() + update.fetched.size());
  std::ranges::move(update.fetched, std::back_inserter(fresh));

  std::vector<FundedProject> merged =
      mergeFundedProjectRefresh(std::move(prior), std::move(fresh), deletedProjectKeySet(state));
  std::ranges::move(workbook, std::back_inserter(merged));
  merged = applyRejectedFundedMatches(std::move(merged), rejectedFundedMatchSet(state));
  sortFundedProjectsLedgerOrder(merged);
  return merged;
}

std::vector<std::string> storeFundedRefresh(App& app, const std::vector<FundedProject>& prior,
                                            FundedLedgerUpdate update) {
  {
    StateWriteLock lock(app);
    // Moving the list out leaves app.state.FundedProjects without usable content while
    // reconcileFundedLedger reads app.state, so that function must take the ledger from its first
    // argument only.
    std::vector<FundedProject> current = std::move(app.state.FundedProjects);
    app.state.FundedProjects =
        reconcileFundedLedger(std::move(current), app.state, std::move(update));
    app.state.LastFundedProjectRefresh = nowISO();
    updateFundedProjectRefreshCompletenessLocked(app.state);
  }
  // A failed save is logged and no more: the new ledger stays in memory and the changed ids are
  // still returned.
  if (Status saved = save(app); !saved) {
    ORV_LOG("saving the funded-project refresh failed: {}", saved.error().text());
  }
  std::shared_lock lock(app.mu);
  return changedFundedProjectFacultyIDs(prior, app.state.FundedProjects);
}

}  // namespace orvanta
