// The Grants.gov hit lists: posted, closed and NSF archived inventories, the
// NSF and NIH subsets, and the keyword search of closed and archived listings.

#include <utf8proc.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/text.hpp"
#include "sources/grants_gov.hpp"

namespace orvanta {
namespace {

// Turns raw Grants.gov search results into the hit lists callers work with, dropping blank ids and
// merging repeats. The inventory functions run an unlimited grantsGovSearch, hand back its error
// without hits when it fails, and otherwise filter, order and pass on its shortfall. The keyword
// search instead merges two limited searches and tolerates the failure of one. The agency subsets
// send no request and pick from lists the caller already holds. No state is kept here between
// calls.
constexpr std::int64_t kHistoricalLimit = 400;
constexpr std::int64_t kHistoricalMaxLimit = 1000;
constexpr size_t kPostedFallbackBelow = 100;

std::string upperTrimmed(std::string_view s) { return toUpperUnicode(trimSpace(s)); }

std::string lowerTrimmed(std::string_view s) { return toLowerUnicode(trimSpace(s)); }

// By closeDate text, then id text, both in byte order (dates are not read).
void sortByCloseDate(std::vector<GgHit>& hits) {
  // "03/05/2026" sorts ahead of "12/01/2025", and an empty close date comes first.
  std::stable_sort(hits.begin(), hits.end(), [](const GgHit& a, const GgHit& b) {
    return std::tie(a.CloseDate, a.ID) < std::tie(b.CloseDate, b.ID);
  });
}

std::vector<GgHit> keepIf(std::vector<GgHit> hits, bool (*pass)(const GgHit&)) {
  std::erase_if(hits, [pass](const GgHit& h) { return !pass(h); });
  return hits;
}

// Hits of both lists passing the test, one per id as sent, the all-posted
// hit entered last so that it wins; ordered by id.
std::vector<GgHit> agencyHits(std::span<const GgHit> allPosted,
                              std::span<const GgHit> serverFiltered, bool (*pass)(const GgHit&)) {
  // Keys compare as text, so "100" comes before "99". Only the blank test below trims, so " 7" and
  // "7" stay two entries.
  std::map<std::string, GgHit> byID;
  for (std::span<const GgHit> list : {serverFiltered, allPosted}) {
    for (const GgHit& h : list) {
      if (pass(h) && !trimSpace(h.ID).empty()) byID.insert_or_assign(h.ID, h);
    }
  }
  std::vector<GgHit> out;
  out.reserve(byID.size());
  for (auto& [id, hit] : byID) out.push_back(std::move(hit));
  return out;
}

// The posted listings, widened by the forecasted-or-posted search when the
// plain one looks short.
GgHits postedHits(Fetcher& f) {
  GgHits posted = grantsGovSearch(f, "", "posted", "", 0);
  // A failed search is returned as it is, without a second request. 99 hits trigger the wider
  // search, 100 do not.
  if (!posted.ok() || posted.hits.size() >= kPostedFallbackBelow) return posted;
  GgHits wider = grantsGovSearch(f, "", "forecasted|posted", "", 0);
  // The wider result replaces the first only when it succeeded with more hits; otherwise the short
  // list stands and an error of the second search is dropped. Forecasted listings it brings are
  // removed by postedOnly.
  if (wider.ok() && wider.hits.size() > posted.hits.size()) return wider;
  return posted;
}

// First hit per trimmed id whose status is empty or "posted".
std::vector<GgHit> postedOnly(const std::vector<GgHit>& hits) {
  std::set<std::string> kept;
  std::vector<GgHit> out;
  for (const GgHit& h : hits) {
    std::string id = trimSpace(h.ID);
    const std::string status = lowerTrimmed(h.OppStatus);
    // The status is tested before the id is recorded, so a forecasted hit does not block a later
    // posted hit with the same id.
    if (id.empty() || !(status.empty() || status == "posted")) continue;
    if (kept.insert(std::move(id)).second) out.push_back(h);
  }
  return out;
}

// 0 or -5 becomes 400, 50 stays 50 and 2500 becomes 1000. The result is at least 1, because
// grantsGovSearch reads 0 as no limit.
std::int64_t historicalLimit(std::int64_t limit) {
  if (limit <= 0) return kHistoricalLimit;
  return std::min(limit, kHistoricalMaxLimit);
}

// Yields nothing when both searches succeeded, so a keyword without matches is a valid empty
// answer.
std::optional<Error> historicalError(const GgHits& closed, const GgHits& archived) {
  if (closed.error && archived.error) {
    return Error("closed search: " + closed.error->text() +
                 "; archived search: " + archived.error->text());
  }
  if (closed.error) return closed.error->wrap("closed search");
  if (archived.error) return archived.error->wrap("archived search");
  return std::nullopt;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return toLowerUnicode(a) == toLowerUnicode(b);
}

}  // namespace

bool isNSFGrantHit(const GgHit& hit) {
  if (lowerTrimmed(ggHitAgencyName(hit)).contains("national science foundation")) return true;
  const std::string code = upperTrimmed(hit.AgencyCode);
  // The separator is required after the prefix: "nsf-geo" matches, "NSFX" does not.
  return code == "NSF" || code.starts_with("NSF-") || code.starts_with("NSF_");
}

bool isNIHGrantHit(const GgHit& hit) {
  return upperTrimmed(hit.AgencyCode).starts_with("HHS-NIH") ||
         lowerTrimmed(ggHitAgencyName(hit)).contains("national institutes of health");
}

std::vector<GgHit> uniqueGrantsGovHits(std::initializer_list<std::span<const GgHit>> lists) {
  std::map<std::string, GgHit> byID;
  for (std::span<const GgHit> list : lists) {
    for (const GgHit& h : list) {
      // The key is trimmed but the stored hit keeps its id as sent.
      if (std::string id = trimSpace(h.ID); !id.empty()) byID.insert_or_assign(std::move(id), h);
    }
  }
  std::vector<GgHit> out;
  out.reserve(byID.size());
  for (auto& [id, hit] : byID) out.push_back(std::move(hit));
  sortByCloseDate(out);
  return out;
}

std::unordered_set<std::string> grantsGovListingIDs(
    std::initializer_list<std::span<const GgHit>> lists) {
  std::unordered_set<std::string> ids;
  for (std::span<const GgHit> list : lists) {
    for (const GgHit& h : list) {
      if (std::string id = trimSpace(h.ID); !id.empty()) ids.insert(std::move(id));
    }
  }
  return ids;
}

std::vector<GgHit> grantsGovNSFHits(std::span<const GgHit> allPosted,
                                    std::span<const GgHit> serverFiltered) {
  return agencyHits(allPosted, serverFiltered, isNSFGrantHit);
}

std::vector<GgHit> grantsGovNIHHits(std::span<const GgHit> allPosted,
                                    std::span<const GgHit> serverFiltered) {
  return agencyHits(allPosted, serverFiltered, isNIHGrantHit);
}

GgHits grantsGovPostedInventory(Fetcher& f) {
  GgHits found = postedHits(f);
  // Hits read before the failure are dropped, so that a partial list cannot pass for the whole
  // inventory.
  if (!found.ok()) return GgHits{.hits = {}, .error = found.error};
  GgHits out{.hits = postedOnly(found.hits), .error = std::nullopt, .shortfall = found.shortfall};
  sortByCloseDate(out.hits);
  if (out.hits.empty()) out.error = Error("Grants.gov returned no posted opportunities");
  return out;
}

GgHits grantsGovClosedInventory(Fetcher& f) {
  GgHits found = grantsGovSearch(f, "", "closed", "", 0);
  if (!found.ok()) return GgHits{.hits = {}, .error = found.error};
  GgHits out{.hits = uniqueGrantsGovHits({found.hits}),
             .error = std::nullopt,
             .shortfall = found.shortfall};
  if (out.hits.empty()) out.error = Error("Grants.gov returned no closed opportunities");
  return out;
}

GgHits grantsGovNSFArchivedInventory(Fetcher& f) {
  GgHits found = grantsGovSearch(f, "NSF", "archived", "", 0);
  if (!found.ok()) return GgHits{.hits = {}, .error = found.error};
  // Moving the hits out leaves found.shortfall intact for the line below. Unlike the posted and
  // closed inventories, an empty list is no error here.
  return GgHits{.hits = uniqueGrantsGovHits({keepIf(std::move(found.hits), isNSFGrantHit)}),
                .error = std::nullopt,
                .shortfall = found.shortfall};
}

GgHits grantsGovHistoricalSearch(Fetcher& f, std::string_view agency, std::string_view keyword,
                                 std::int64_t limit) {
  const std::string a = trimSpace(agency);
  const std::string k = trimSpace(keyword);
  limit = historicalLimit(limit);
  // The limit applies to each search separately, so the merged list can be longer than it.
  const GgHits closed = grantsGovSearch(f, a, "closed", k, limit);
  const GgHits archived = grantsGovSearch(f, a, "archived", k, limit);
  std::vector<GgHit> hits = uniqueGrantsGovHits({closed.hits, archived.hits});
  if (equalsIgnoringCase(a, "NSF")) hits = keepIf(std::move(hits), isNSFGrantHit);
  // Hits from either search, even one that failed partway, outweigh an error; errors surface only
  // when nothing is left after the filter.
  if (!hits.empty()) return GgHits{.hits = std::move(hits), .error = std::nullopt};
  return GgHits{.hits = {}, .error = historicalError(closed, archived)};
}

}  // namespace orvanta
