#pragma once

// The closed-listing query: a search of Grants.gov's closed and archived
// listings for a keyword, merged into the stored opportunities as historical
// records that remember the keywords that found them. It runs inside its
// request, beside any job, reports no progress and marks no matching pending.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/expected.hpp"
#include "json/field_table.hpp"
#include "refresh/opportunity_index.hpp"
#include "refresh/opportunity_records.hpp"
#include "sources/grants_gov.hpp"

namespace orvanta {

struct App;

// What one query did, as the page receives it.
struct ClosedQueryResult {
  bool Ok = true;
  std::int64_t Returned = 0;  // hits the search returned, closed or not
  std::int64_t Added = 0;
  std::int64_t Updated = 0;
  std::string Keyword{};  // trimmed
  std::string Agency{};   // "NSF" or empty
};

inline constexpr auto jsonFields(json::Tag<ClosedQueryResult>) {
  using R = ClosedQueryResult;
  using json::field;
  return std::tuple{
      field("ok", &R::Ok),           field("returned", &R::Returned), field("added", &R::Added),
      field("updated", &R::Updated), field("keyword", &R::Keyword),   field("agency", &R::Agency),
  };
}

struct HistoricalMerge {
  std::int64_t Added = 0;
  std::int64_t Updated = 0;
  // Each record the merge touched, in order: as it was before (none for an
  // added record) and as the merge left it; what undoing the merge needs.
  struct Change {
    std::optional<Opportunity> before;
    Opportunity after;
  };
  std::vector<Change> changes;
};

// "NSF" when the trimmed, lower-cased sponsor is "nsf" or names the National
// Science Foundation in full; otherwise empty (no agency limit).
std::string closedQueryAgency(std::string_view sponsor);

// Why a query failed: its search (returned unchanged; the state was not
// touched) or the save after the merge (the storage error).
struct ClosedQueryFailure {
  enum class Step { Search, Save };
  Step step = Step::Search;
  Error error;
};

// Searches within a 90-second budget of its own (a new fetcher, not bound to
// the request), merges the hits and saves. When the save fails the merge is
// undone, so the failure means nothing changed. The caller holds no lock of app.
Expected<ClosedQueryResult, ClosedQueryFailure> queryClosedOpportunities(App& app,
                                                                         std::string_view keyword,
                                                                         std::string_view sponsor,
                                                                         std::int64_t limit);

// Merges the closed hits into the stored opportunities: a hit that no stored
// record duplicates is appended as historical; a duplicate updates the stored
// record (status, empty identity texts, deadline, references, terms, lastSeen)
// and leaves the rest of it alone. Hits not closed are passed over. Holds the
// write lock of mu from the duplicate look-ups to the last hit; the caller
// holds no lock of app.
HistoricalMerge mergeHistoricalGrantHitsWithQuery(App& app, std::span<const GgHit> hits,
                                                  std::string_view keyword);

// Puts back what a merge changed, latest change first, under the write lock
// of mu: a record still as the merge left it returns to its earlier form, or
// goes when the merge added it. Records changed since (a refresh's new list,
// a later mark) are left as they are. The caller holds no lock of app.
void undoHistoricalMerge(App& app, const HistoricalMerge& merge);

// ---- building blocks of the merge

// A duplicate index built from a copy of a list's index keys, so that the
// costly indexing runs with no lock held: copy the keys under the read lock,
// build outside it, then bring the index up to the live list under the write
// lock with liveIndex.
struct PreparedIndex {
  OpportunityIndex index = newOpportunityIndex();
  std::vector<Opportunity> keys;  // per position, only the members the index reads

  void build();
};

PreparedIndex copyIndexKeys(std::span<const Opportunity> list);

// The prepared index made to fit the live list: records appended since the
// copy are indexed; any other change (a refresh that stored a new list, a
// record whose number, URL, sponsor, agency or title changed) means indexing
// the live list anew.
OpportunityIndex liveIndex(PreparedIndex prepared, std::span<const Opportunity> live);

}  // namespace orvanta
