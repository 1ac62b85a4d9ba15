#include "funding/nih_reporter_refresh.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <set>
#include <unordered_map>

#include "core/text.hpp"
#include "funding/award_people.hpp"
#include "funding/nih_reporter_attribution.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

// Results kept for aggregation, one per key, a later result replacing an
// earlier one in its place, so that records come out in a repeatable order.
class ResultPool {
 public:
  // By application id when there is one, else by project number and year.
  void add(nihProjectResult result) {
    if (result.ApplID >= 1) {
      put(byApplication_, std::to_string(result.ApplID), std::move(result));
    } else {
      std::string key = trimSpace(result.ProjectNum) + "|" + std::to_string(result.FiscalYear);
      put(byNumberAndYear_, std::move(key), std::move(result));
    }
  }

  std::vector<nihProjectResult> results() && {
    std::vector<nihProjectResult> out = std::move(byApplication_.items);
    std::move(byNumberAndYear_.items.begin(), byNumberAndYear_.items.end(),
              std::back_inserter(out));
    return out;
  }

 private:
  struct Keyed {
    std::vector<nihProjectResult> items;
    std::unordered_map<std::string, std::size_t> at;
  };
  static void put(Keyed& keyed, std::string key, nihProjectResult result) {
    auto [it, inserted] = keyed.at.try_emplace(std::move(key), keyed.items.size());
    if (inserted) {
      keyed.items.push_back(std::move(result));
    } else {
      keyed.items[it->second] = std::move(result);
    }
  }

  Keyed byApplication_;
  Keyed byNumberAndYear_;
};

// One run of the refresh: its inputs, the pool, the learned profile ids and
// the warnings so far.
class NIHRefresh {
 public:
  NIHRefresh(Fetcher& fetcher, const std::vector<Faculty>& people,
             const std::vector<FundedProject>& priorLedger, const NIHProgress& progress,
             const State& state)
      : fetcher_(fetcher),
        people_(people),
        progress_(progress),
        state_(state),
        recipients_(state),
        profiles_(priorNIHProfileFaculty(priorLedger, people)) {}

  NIHRefreshResult run() {
    const auto searched = peopleToSearch();
    const int steps = static_cast<int>(searched.size()) + 1;
    for (const auto& [person, institution] : searched) {
      searchPerson(*person, *institution);
      if (progress_) progress_(result_.stats.FacultyQueries, steps);
      if (fetcher_.context().err()) return cancelled();
    }
    if (!profiles_.empty()) {
      searchProfiles();
      if (fetcher_.context().err()) return cancelled();
    }
    if (progress_) progress_(steps, steps);
    return finish();
  }

 private:
  using Searched = std::pair<const Faculty*, const Institution*>;

  // The people of a loaded institution with an id, in roster order.
  std::vector<Searched> peopleToSearch() {
    std::vector<Searched> out;
    std::set<std::string> institutions;
    for (const Faculty& person : people_) {
      const Institution* at = fundingInstitutionForFaculty(state_, person);
      if (!at || trimSpace(at->ID).empty()) continue;
      out.emplace_back(&person, at);
      institutions.insert(at->ID);
    }
    result_.stats.InstitutionsCovered = static_cast<int>(institutions.size());
    return out;
  }

  const Institution* recipient(const nihProjectResult& result) {
    return recipients_(trimSpace(result.Organization.OrgName));
  }

  // A failed search counts for nothing, not even the pages read before the
  // failure, so a person's results always come from one whole answer.
  void searchPerson(const Faculty& person, const Institution& home) {
    ++result_.stats.FacultyQueries;
    NIHPages pages = fetchNIHSearchPages(fetcher_, nihNameCriteria(person.Name));
    if (pages.error) {
      warnings_.push_back(trimSpace(person.Name) + ": " + pages.error->text());
      return;
    }
    for (nihProjectResult& result : pages.results) {
      const Institution* at = recipient(result);
      if (!at || at->ID != home.ID) {
        ++result_.stats.RejectedWrongOrgRows;
        continue;
      }
      const nihInvestigator* investigator = nihExactPIForFaculty(result, person);
      if (!investigator) continue;
      if (investigator->ProfileID > 0) profiles_.insert_or_assign(investigator->ProfileID, &person);
      pool_.add(std::move(result));
    }
  }

  void searchProfiles() {
    const std::vector<std::int64_t> ids = nihProfileIDs(profiles_);
    result_.stats.FacultyWithProfiles = static_cast<int>(ids.size());
    result_.stats.ProfileQueries = 1;
    NIHPages pages = fetchNIHSearchPages(fetcher_, nihProfileCriteria(ids));
    if (pages.error) {
      warnings_.push_back("verified PI profile query: " + pages.error->text());
      return;
    }
    for (nihProjectResult& result : pages.results) {
      if (acceptedByProfile(result)) pool_.add(std::move(result));
    }
  }

  // The first investigator whose learned person has an institution decides:
  // the result is accepted when it went to that institution, else counted
  // and the next such investigator is tried.
  bool acceptedByProfile(const nihProjectResult& result) {
    for (const nihInvestigator& investigator : result.PrincipalInvestigators) {
      auto known = profiles_.find(investigator.ProfileID);
      if (known == profiles_.end()) continue;
      const Institution* home = fundingInstitutionForFaculty(state_, *known->second);
      if (!home) continue;
      const Institution* at = recipient(result);
      if (at && at->ID == home->ID) return true;
      ++result_.stats.RejectedWrongOrgRows;
    }
    return false;
  }

  NIHRefreshResult cancelled() {
    result_.records.clear();
    result_.error = fetcher_.context().err().value_or(Error::cancelled());
    return std::move(result_);
  }

  NIHRefreshResult finish() {
    result_.records = filterNIHProjectsToFacultyInstitutions(
        parseNIHProjectResultsVerifiedWithState(std::move(pool_).results(), people_, profiles_,
                                                state_),
        state_);
    if (!warnings_.empty()) {
      result_.error = Error(
          fmt::format("NIH returned {} verified faculty/institution project records with query "
                      "warnings: {}",
                      result_.records.size(), fmt::join(warnings_, " | ")));
    }
    return std::move(result_);
  }

  Fetcher& fetcher_;
  const std::vector<Faculty>& people_;
  const NIHProgress& progress_;
  const State& state_;
  NIHRecipients recipients_;
  NIHProfileFaculty profiles_;
  ResultPool pool_;
  std::vector<std::string> warnings_;
  NIHRefreshResult result_;
};

}  // namespace

NIHRefreshResult fetchNIHFundedProjectsWithStats(Fetcher& fetcher,
                                                 const std::vector<Faculty>& people,
                                                 const std::vector<FundedProject>& priorLedger,
                                                 const NIHProgress& progress, const State& state) {
  return NIHRefresh(fetcher, people, priorLedger, progress, state).run();
}

}  // namespace orvanta
