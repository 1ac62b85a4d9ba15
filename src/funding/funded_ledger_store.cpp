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

std::vector<FundedProject> reconcileFundedLedger(const State& current, FundedLedgerUpdate update) {
  std::vector<FundedProject> prior;
  std::vector<FundedProject> workbook;
  std::vector<FundedProject> fresh;
  prior.reserve(current.FundedProjects.size());
  for (const FundedProject& project : current.FundedProjects) {
    if (sourceMatches(kSPAWorkbookSource, project)) {
      workbook.push_back(project);
      continue;
    }
    prior.push_back(project);
    if (update.keepOtherSources && !project.Manual && !ofAnySource(project, update.sources)) {
      fresh.push_back(project);
    }
  }
  fresh.reserve(fresh.size() + update.fetched.size());
  std::ranges::move(update.fetched, std::back_inserter(fresh));

  std::vector<FundedProject> merged =
      mergeFundedProjectRefresh(prior, std::move(fresh), deletedProjectKeySet(current));
  std::ranges::move(workbook, std::back_inserter(merged));
  merged = applyRejectedFundedMatches(std::move(merged), rejectedFundedMatchSet(current));
  sortFundedProjectsLedgerOrder(merged);
  return merged;
}

std::vector<std::string> storeFundedRefresh(App& app, FundedLedgerUpdate update) {
  std::vector<FundedProject> replaced;
  std::lock_guard saving(app.saveMu);
  {
    std::unique_lock lock(app.mu);
    std::vector<FundedProject> ledger = reconcileFundedLedger(app.state, std::move(update));
    replaced = std::move(app.state.FundedProjects);
    app.state.FundedProjects = std::move(ledger);
    app.state.LastFundedProjectRefresh = nowISO();
    updateFundedProjectRefreshCompletenessLocked(app.state);
  }
  if (Status saved = saveHoldingSaveMu(app); !saved) {
    ORV_LOG("saving the funded-project refresh failed: {}", saved.error().text());
  }
  std::shared_lock lock(app.mu);
  return changedFundedProjectFacultyIDs(replaced, app.state.FundedProjects);
}

}  // namespace orvanta
