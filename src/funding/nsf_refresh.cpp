/*
 * Runs one refresh of the NSF records: it asks for the award histories of the home university and
 * of each manually added institution, then adds the per-person results, from a fresh cache or from
 * live queries. The awards become records through one shared NSFAttribution, and gather in one
 * list together with warnings and progress. At the end the records are filtered to loaded
 * institutions and merged to one per award. Query failures become warnings beside the records,
 * while a cancelled job returns an error and no records.
 */
#include "funding/nsf_refresh.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/defaults.hpp"
#include "core/log.hpp"
#include "expertise/scholarly_context.hpp"
#include "funding/funded_project_key.hpp"
#include "funding/home_university.hpp"
#include "funding/nsf_attribution.hpp"
#include "funding/nsf_pi_cache.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

constexpr std::size_t kCacheRosterSize = 20;    // the cache serves rosters above this
constexpr std::size_t kLoggedRecipients = 100;  // uncredited recipients named per search

bool isHomeInstitution(const Institution& institution) {
  return isQRUMainContext(scholarlyInstitutionContext{.OrvantaInstitutionID = institution.ID,
                                                      .Name = institution.Name});
}

// The pointers lead into the state, which must stay unchanged while they are used. Sorting by name
// fixes the order of queries and warnings; equal names keep the state's order.
std::vector<const Institution*> manualExternalInstitutions(const State& state) {
  std::vector<const Institution*> out;
  for (const Institution& i : state.Institutions) {
    if (i.Manual && !isHomeInstitution(i)) out.push_back(&i);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Institution* a, const Institution* b) { return a->Name < b->Name; });
  return out;
}

std::vector<const Faculty*> manualExternalPeople(const State& state,
                                                 const std::vector<Faculty>& people) {
  std::vector<const Faculty*> out;
  for (const Faculty& p : people) {
    // People without a known institution are left out, and so get no co-PI query.
    const Institution* at = fundingInstitutionForFaculty(state, p);
    if (at && at->Manual && !isHomeInstitution(*at)) out.push_back(&p);
  }
  return out;
}

std::string joinWarnings(const std::vector<std::string>& warnings) {
  std::string out;
  for (const std::string& w : warnings) {
    if (!out.empty()) out += " | ";
    out += w;
  }
  return out;
}

void append(std::vector<FundedProject>& to, std::vector<FundedProject> from) {
  std::move(from.begin(), from.end(), std::back_inserter(to));
}

// One run of the refresh: its inputs, the records and warnings so far, and
// the progress count.
class NSFRefresh {
 public:
  // Apart from the attribution, the inputs are held by reference, the progress callback and data
  // folder included, so they must outlive the run. An object serves one run: its result is moved
  // out at the end.
  NSFRefresh(Fetcher& fetcher, const std::vector<Faculty>& people,
             const std::vector<FundedProject>& workbook, const NSFProgress& progress,
             const State& state, const std::string& dataDir)
      : fetcher_(fetcher),
        people_(people),
        progress_(progress),
        state_(state),
        dataDir_(dataDir),
        attribution_(people, workbook, state) {}

  NSFRefreshResult run() {
    const auto institutions = manualExternalInstitutions(state_);
    const auto externalPeople = manualExternalPeople(state_, people_);
    std::optional<LoadedNSFCache> cache;
    // A roster of 20 or fewer does not touch the cache and is queried live each time.
    if (people_.size() > kCacheRosterSize) cache = loadNSFExternalPICache(people_, dataDir_);
    const bool useCache = cache && cache->fresh;
    // One step for the home university and one for each institution, then a PI query for each
    // person and a co-PI query for each external one. With 2 institutions, 30 people and 5 of them
    // external that is 3 + 35 = 38 steps, or 3 with a fresh cache.
    total_ = 1 + static_cast<int>(institutions.size());
    if (!useCache) total_ += static_cast<int>(people_.size() + externalPeople.size());

    bool live = history(home::kUniversityName, "QRU recipient history: ");
    result_.stats.QRUHistoryChecked = true;
    if (!live) return cancelled();
    for (const Institution* institution : institutions) {
      live = history(institution->Name, institution->Name + " recipient history: ");
      ++result_.stats.ManualInstitutionsChecked;
      if (!live) return cancelled();
    }
    if (useCache) {
      // Filtered again because the cache is tied to the people only: the loaded institutions may
      // have changed since it was written.
      append(records_, filterNSFProjectsToLoadedInstitutions(cache->cache.Projects, state_));
      result_.stats.ExternalPICacheUsed = true;
      result_.stats.ExternalPICacheAge =
          wholeSeconds(clock::now()) - parseISOTimestamp(cache->cache.CheckedAt);
    } else if (!personQueries(externalPeople)) {
      return cancelled();
    }
    return finish();
  }

 private:
  void step() {
    if (progress_) progress_(++done_, total_);
  }

  NSFRefreshResult cancelled() {
    // The statistics gathered so far stay in the result; only the records are dropped.
    result_.records.clear();
    result_.error = fetcher_.context().err().value_or(Error::cancelled());
    return std::move(result_);
  }

  // False when the job ended.
  bool history(std::string_view name, std::string warningPrefix) {
    NSFAwardsOrError got = fetchNSFRecipientHistory(fetcher_, name);
    // A warning does not end the step: the awards read by the windows that worked are still parsed
    // below.
    if (got.error) warnings_.push_back(warningPrefix + got.error->text());
    std::vector<const LooseValue*> uncredited;
    // The uncredited pointers lead into got.awards, which must stay alive and unmoved until they
    // have been noted.
    append(records_, attribution_.parse(got.awards, &uncredited));
    noteUncredited(fmt::format("NSF recipient history of \"{}\"", name), uncredited);
    step();
    return !fetcher_.context().err();
  }

  // The awards a search returned that no loaded institution accepts, each
  // counted once for the source card however many searches returned it, and
  // their recipients named in the log, so that a name the comparison loses
  // shows.
  void noteUncredited(std::string_view search, const std::vector<const LooseValue*>& awards) {
    std::map<std::string, int> recipients;
    for (const LooseValue* award : awards) {
      // The key set lasts for the whole run, so an award already noted by an earlier search is
      // missing from this search's log counts too.
      if (!uncreditedKeys_.insert(nsfRecordKey(*award)).second) continue;
      ++result_.stats.UncreditedAwards;
      const NSFAwardee awardee = nsfAwardeeOf(*award);
      ++recipients[fmt::format("\"{}\" ({}, {})", awardee.Name, awardee.City, awardee.State)];
    }
    std::size_t logged = 0;
    for (const auto& [recipient, count] : recipients) {
      // With 130 recipients, 100 are named in the map's alphabetical order and one last line
      // reports 30 more.
      if (logged++ == kLoggedRecipients) {
        ORV_LOG("{}: {} more recipients left uncredited", search,
                recipients.size() - kLoggedRecipients);
        break;
      }
      ORV_LOG("{}: {} award(s) to {} left uncredited", search, count, recipient);
    }
  }

  // Steps 10 to 13; false when the job ended.
  bool personQueries(const std::vector<const Faculty*>& externalPeople) {
    std::vector<std::string> order;
    std::unordered_map<std::string, LooseValue> raw;
    std::vector<FundedProject> career;
    auto ask = [&](const Faculty& person, bool coPI) {
      auto got = coPI ? fetchNSFCoPIForFaculty(fetcher_, person)
                      : fetchNSFPrimaryPIForFaculty(fetcher_, person);
      if (got) {
        for (LooseValue& award : *got) {
          std::string key = nsfRecordKey(award);
          // The award is copied, not moved, because the same list is parsed again for the queried
          // person just below.
          if (raw.insert_or_assign(key, award).second) order.push_back(key);
        }
        // The award is also judged with the queried person and role in hand, which can give a link
        // that the parse over the whole roster does not.
        append(career, attribution_.parseForQueried(*got, coPI ? "Co-PI" : "PI", person));
      } else {
        warnings_.push_back((coPI ? "Co-PI " : "PI ") + person.Name + ": " + got.error().text());
      }
      step();
      // Failed queries and names too short to send count as well, so the figures say how many
      // people were handled.
      ++(coPI ? result_.stats.ExternalCoPIQueries : result_.stats.ExternalPIQueries);
      return !fetcher_.context().err();
    };
    for (const Faculty& person : people_) {
      if (!ask(person, false)) return false;
    }
    for (const Faculty* person : externalPeople) {
      if (!ask(*person, true)) return false;
    }
    std::vector<LooseValue> pooled;
    pooled.reserve(order.size());
    for (const std::string& key : order) pooled.push_back(std::move(raw[key]));
    std::vector<const LooseValue*> uncredited;
    // Each pooled award is parsed once against the whole roster, however many people's queries
    // returned it. The uncredited pointers lead into the pool, which outlives their use.
    std::vector<FundedProject> external = attribution_.parse(pooled, &uncredited);
    noteUncredited("NSF PI and co-PI searches", uncredited);
    // These come after the records of the common parse, and dedupeNSFRecords keeps the earlier of
    // two equally good records.
    append(external, std::move(career));
    // One warning, even from a recipient history, prevents saving; otherwise an incomplete result
    // would be reused for 14 days. The records are saved before the institution filter, which runs
    // again when they are read.
    if (people_.size() > kCacheRosterSize && warnings_.empty()) {
      saveNSFExternalPICache(people_, external, dataDir_);
    }
    append(records_, std::move(external));
    return true;
  }

  NSFRefreshResult finish() {
    // Filtering comes first, so a record that no loaded institution accepts cannot win over, or
    // lend its links to, one that stays.
    result_.records = dedupeNSFRecords(filterNSFProjectsToLoadedInstitutions(records_, state_));
    if (!warnings_.empty()) {
      // The error comes with the records here, so its presence alone does not mean that the
      // refresh brought nothing.
      result_.error = Error(fmt::format("NSF returned {} verified projects with query warnings: {}",
                                        result_.records.size(), joinWarnings(warnings_)));
    }
    return std::move(result_);
  }

  Fetcher& fetcher_;
  const std::vector<Faculty>& people_;
  const NSFProgress& progress_;
  const State& state_;
  const std::string& dataDir_;
  NSFAttribution attribution_;
  NSFRefreshResult result_;
  std::vector<FundedProject> records_;
  std::vector<std::string> warnings_;
  std::unordered_set<std::string> uncreditedKeys_;  // of the awards counted uncredited
  int done_ = 0;
  int total_ = 0;
};

// The number of linked people decides first; on a tie the later record wins only if it has an
// institution and the kept one has none.
bool betterRecord(const FundedProject& later, const FundedProject& kept) {
  if (later.Faculty.size() != kept.Faculty.size())
    return later.Faculty.size() > kept.Faculty.size();
  return !later.InstitutionID.empty() && kept.InstitutionID.empty();
}

}  // namespace

// Records of one award collapse into the place of the first. The map holds positions in the output
// and not pointers, since the vector may move its elements as it grows.
std::vector<FundedProject> dedupeNSFRecords(std::vector<FundedProject> records) {
  std::vector<FundedProject> out;
  std::unordered_map<std::string, std::size_t> at;
  for (FundedProject& p : records) {
    auto [it, inserted] = at.try_emplace(fundedProjectSourceKey(p), out.size());
    if (inserted) {
      out.push_back(std::move(p));
      continue;
    }
    FundedProject& kept = out[it->second];
    // Swapping, not overwriting, keeps the weaker record's links for the merge. If the kept record
    // links A and the later one B and C, the later one takes the place and A is merged into it.
    if (betterRecord(p, kept)) std::swap(kept, p);
    // Each query may have linked another person of the award: a reply
    // without co-PI names links a co-PI only through the co-PI's own query.
    kept.Faculty = mergeNSFLinks(kept.Faculty, p.Faculty);
  }
  return out;
}

NSFRefreshResult fetchNSFFundedProjectsWithStats(Fetcher& fetcher,
                                                 const std::vector<Faculty>& people,
                                                 const std::vector<FundedProject>& workbook,
                                                 const NSFProgress& progress, const State* state,
                                                 const std::string& dataDir) {
  // A copy, so that the roster can be filled in without changing the caller's state. It must live
  // until run returns, because the refresh refers to it.
  State snapshot = state ? *state : defaultState();
  if (snapshot.Faculty.empty()) snapshot.Faculty = people;
  return NSFRefresh(fetcher, people, workbook, progress, snapshot, dataDir).run();
}

}  // namespace orvanta
