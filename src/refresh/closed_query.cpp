/*
 * Searches Grants.gov for closed listings, folds them into the stored opportunities and saves.
 * Hits become records before any lock is taken, and the duplicate index is built from copied keys
 * between a short read lock and the write lock, then brought up to the live list. Each closed hit
 * either updates the record it duplicates or is appended, and the merge logs the record before and
 * after. If the save fails, that log is played backwards.
 */
#include "refresh/closed_query.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "core/app.hpp"
#include "core/closed_record.hpp"
#include "core/context.hpp"
#include "core/dates.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "refresh/fusion.hpp"
#include "refresh/fusion_keys.hpp"
#include "refresh/history.hpp"
#include "refresh/opportunity_index.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

constexpr std::chrono::seconds kQueryBudget{90};

// A closed hit ready to merge: its record and the id the service gave it.
struct ClosedHit {
  Opportunity record;
  std::string id;
};

// The records of the closed hits, built before any lock is taken.
std::vector<ClosedHit> closedHitRecords(std::span<const GgHit> hits, const std::string& keyword) {
  std::vector<ClosedHit> out;
  for (const GgHit& hit : hits) {
    Opportunity q = ggHitToOpportunity(hit);
    q.HistoricalQueryTerms = keyword;
    // Hits that are not closed drop out here, so the returned count can exceed added plus updated.
    if (!opportunityIsClosedRecord(q)) continue;
    // The id is trimmed so that it can equal the stored listing id in updateStoredRecord.
    out.push_back({std::move(q), trimSpace(hit.ID)});
  }
  return out;
}

// ---- one hit against the stored list

void fillEmpty(std::string& stored, const std::string& found) {
  if (stored.empty()) stored = found;
}

void appendClosedRecord(List<Opportunity>& list, Opportunity q) {
  q.Historical = true;
  q.DuplicateCount = duplicateCountOf(q.SourceRefs);
  list.push_back(std::move(q));
}

// A stored record that is this very Grants.gov listing and still open by its
// own data keeps its status; any other duplicate takes the closed status.
void updateStoredRecord(Opportunity& r, const ClosedHit& hit, std::string_view reason,
                        const std::string& keyword, const std::string& seen) {
  const Opportunity& q = hit.record;
  const std::string storedID = grantsGovExternalID(r);
  // A stored record without a listing id is never exact; otherwise an empty id on both sides would
  // pass as the same listing.
  const bool exact = !storedID.empty() && storedID == hit.id;
  if (!exact || opportunityIsClosedRecord(r)) {
    r.Status = q.Status;
    r.Historical = true;
  }
  fillEmpty(r.Title, q.Title);
  fillEmpty(r.Number, q.Number);
  fillEmpty(r.Sponsor, q.Sponsor);
  fillEmpty(r.Agency, q.Agency);
  fillEmpty(r.PostedDate, q.PostedDate);
  // The deadline replaces the stored one rather than just filling a gap, and the next action goes
  // with it so the three stay consistent. A hit without a deadline leaves all three alone.
  if (!q.FullDeadline.empty()) {
    r.FullDeadline = q.FullDeadline;
    r.NextActionDate = q.NextActionDate;
    r.NextActionLabel = q.NextActionLabel;
  }
  r.SourceRefs = mergeRefs(r.SourceRefs, q.SourceRefs);
  r.DuplicateCount = duplicateCountOf(r.SourceRefs);
  // The first reason stays, even when a later hit matches the record by another rule.
  if (r.DuplicateReason.empty()) r.DuplicateReason = std::string(reason);
  addHistoricalQueryTerm(r.HistoricalQueryTerms, keyword);
  r.LastSeen = seen;
}

}  // namespace

std::string closedQueryAgency(std::string_view sponsor) {
  const std::string s = toLowerUnicode(trimSpace(sponsor));
  // The short form must be the whole text while the full name may stand anywhere: " NSF " gives
  // NSF, "NSF Engineering" gives an empty agency.
  const bool nsf = s == "nsf" || s.find("national science foundation") != std::string::npos;
  return nsf ? "NSF" : "";
}

// ---- the duplicate index of the live list

namespace {

// The members the duplicate index reads of a record: a record holding only
// these is indexed exactly like the full one.
Opportunity indexKeys(const Opportunity& o) {
  // The other members stay at their defaults, which keeps the copying under the read lock small.
  Opportunity keys;
  keys.Number = o.Number;
  keys.URL = o.URL;
  keys.Sponsor = o.Sponsor;
  keys.Agency = o.Agency;
  keys.Title = o.Title;
  return keys;
}

bool sameIndexKeys(const Opportunity& keys, const Opportunity& o) {
  return keys.Number == o.Number && keys.URL == o.URL && keys.Sponsor == o.Sponsor &&
         keys.Agency == o.Agency && keys.Title == o.Title;
}

// Whether the live list still begins with the records the keys were taken from.
bool extendsPrepared(const std::vector<Opportunity>& keys, std::span<const Opportunity> live) {
  // A shorter list has lost records, and the test also keeps live[p] in range below.
  if (live.size() < keys.size()) return false;
  for (std::size_t p = 0; p < keys.size(); ++p) {
    if (!sameIndexKeys(keys[p], live[p])) return false;
  }
  return true;
}

}  // namespace

PreparedIndex copyIndexKeys(std::span<const Opportunity> list) {
  PreparedIndex prepared;
  prepared.keys.reserve(list.size());
  // Order matters: keys[p] must describe list[p], since the index stores positions.
  for (const Opportunity& o : list) prepared.keys.push_back(indexKeys(o));
  return prepared;
}

void PreparedIndex::build() {
  for (std::size_t p = 0; p < keys.size(); ++p) index.index(p, keys[p]);
}

OpportunityIndex liveIndex(PreparedIndex prepared, std::span<const Opportunity> live) {
  // With 100 keys and 103 live records, only positions 100 to 102 are indexed if the first 100
  // still agree. If one of those has a new title, a fresh index takes in all 103.
  std::size_t from = prepared.keys.size();
  if (!extendsPrepared(prepared.keys, live)) {
    prepared.index = newOpportunityIndex();
    from = 0;
  }
  for (std::size_t p = from; p < live.size(); ++p) prepared.index.index(p, live[p]);
  // A member of a parameter is not moved implicitly on return, so without std::move the index
  // would be copied.
  return std::move(prepared.index);
}

HistoricalMerge mergeHistoricalGrantHitsWithQuery(App& app, std::span<const GgHit> hits,
                                                  std::string_view keyword) {
  const std::string term = trimSpace(keyword);
  std::vector<ClosedHit> closed = closedHitRecords(hits, term);
  PreparedIndex prepared;
  {
    std::shared_lock lock(app.mu);
    prepared = copyIndexKeys(app.state.Opportunities);
  }
  prepared.build();  // the costly part, with no lock held
  const std::string seen = nowISO();
  HistoricalMerge out;

  // Held until the function returns, so the positions the index gives stay valid between look-up
  // and update.
  StateWriteLock lock(app);
  List<Opportunity>& list = app.state.Opportunities;
  // The list may have changed while no lock was held, so the prepared index cannot be used as it
  // is.
  OpportunityIndex index = liveIndex(std::move(prepared), list);
  for (ClosedHit& hit : closed) {
    const DuplicateMatch match = index.find(hit.record, list);
    if (!match.found()) {
      appendClosedRecord(list, std::move(hit.record));
      // Indexed at once, so a later hit of the same batch can match this record instead of being
      // appended beside it.
      index.index(list.size() - 1, list.back());
      // An empty before marks an added record, which undoHistoricalMerge erases instead of
      // restoring.
      out.changes.push_back({std::nullopt, list.back()});
      ++out.Added;
      continue;
    }
    const auto p = static_cast<std::size_t>(match.position);
    // Copied before the update overwrites it; undoing needs the whole earlier record.
    std::optional<Opportunity> before = list[p];
    updateStoredRecord(list[p], hit, match.reason, term, seen);
    // The update may have filled an empty number, title, sponsor or agency, and later hits should
    // match on those too.
    index.index(p, list[p]);
    out.changes.push_back({std::move(before), list[p]});
    ++out.Updated;
  }
  return out;
}

void undoHistoricalMerge(App& app, const HistoricalMerge& merge) {
  StateWriteLock lock(app);
  List<Opportunity>& list = app.state.Opportunities;
  // Latest first, because one record may have changed twice. If one hit added it as A and the next
  // turned A into B, B is first put back to A, and then A is found and erased.
  for (auto change = merge.changes.rbegin(); change != merge.changes.rend(); ++change) {
    // Looked up by its full value, not by position: the merge has released its lock, so the list
    // may have been changed or replaced since.
    const auto at = std::find(list.begin(), list.end(), change->after);
    if (at == list.end()) continue;
    if (change->before) {
      *at = *change->before;
    } else {
      list.erase(at);
    }
  }
}

Expected<ClosedQueryResult, ClosedQueryFailure> queryClosedOpportunities(App& app,
                                                                         std::string_view keyword,
                                                                         std::string_view sponsor,
                                                                         std::int64_t limit) {
  using Failure = ClosedQueryFailure;
  ClosedQueryResult result{.Keyword = trimSpace(keyword), .Agency = closedQueryAgency(sponsor)};
  // Bound to no request: the query finishes and saves even if the page goes away.
  auto fetcher = newFetcher(Context::background().withTimeout(kQueryBudget));
  GgHits found = grantsGovHistoricalSearch(*fetcher, result.Agency, result.Keyword, limit);
  if (found.error) return Unexpected(Failure{Failure::Step::Search, std::move(*found.error)});

  const HistoricalMerge merged = mergeHistoricalGrantHitsWithQuery(app, found.hits, result.Keyword);
  result.Returned = static_cast<std::int64_t>(found.hits.size());
  result.Added = merged.Added;
  result.Updated = merged.Updated;
  if (auto saved = save(app); !saved) {
    undoHistoricalMerge(app, merged);
    return Unexpected(Failure{Failure::Step::Save, std::move(saved.error())});
  }
  return result;
}

}  // namespace orvanta
