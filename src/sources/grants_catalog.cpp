// The full posted Grants.gov catalog: reuse, the daily extract, the detail
// service for what is left, and the merge that keeps one record per hit id.

#include "sources/grants_catalog.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/app.hpp"
#include "core/closed_record.hpp"
#include "core/dates.hpp"
#include "core/text.hpp"
#include "sources/fetcher.hpp"
#include "sources/grants_xml.hpp"

namespace orvanta {
namespace {

// Hits past this cap keep, for this run, the record already in base or the summary built from the
// hit.
constexpr size_t kMaxDetailFetch = 200;

using StoredByID = std::unordered_map<std::string, Opportunity>;

// A synopsis of blanks counts as none. This one test decides reuse, coverage and the detailed
// count.
bool hasSynopsis(const Opportunity& o) { return !trimSpaceView(o.Synopsis).empty(); }

// Trims ids and skips blank ones just as mergeGrantsGovCatalog does. The two must stay in step,
// because outcome compares the size of this set with the size of the catalog.
WantedIDs wantedIDs(std::span<const GgHit> hits) {
  WantedIDs wanted;
  for (const GgHit& h : hits) {
    if (std::string id = trimSpace(h.ID); !id.empty()) wanted.insert(std::move(id));
  }
  return wanted;
}

// Copies of the stored records whose Grants.gov id is wanted; of several
// with one id, the last in the list.
StoredByID storedRecords(App& app, const WantedIDs& wanted) {
  StoredByID byID;
  // Readers share the lock for the scan only. The records are copied, so nothing points into
  // app.state once it is released and the network work begins.
  std::shared_lock lock(app.mu);
  for (const Opportunity& o : app.state.Opportunities) {
    std::string id = grantsGovExternalID(o);
    if (wanted.contains(id)) byID.insert_or_assign(std::move(id), o);
  }
  return byID;
}

// A copy of the stored record of each hit that still fits it and has a
// synopsis, stamped as seen now; a repeated hit is served twice.
std::vector<Opportunity> reuseStored(std::span<const GgHit> hits, const StoredByID& stored) {
  std::vector<Opportunity> reused;
  for (const GgHit& h : hits) {
    auto it = stored.find(trimSpace(h.ID));
    // A record turned away here or below is not lost for good: its hit stays uncovered unless the
    // extract supplies it, and so becomes a candidate for the detail service.
    if (it == stored.end() || !hasSynopsis(it->second)) continue;
    if (!grantsGovHitCompatible(it->second, h)) continue;
    reused.push_back(it->second);
    reused.back().LastSeen = nowISO();
  }
  return reused;
}

// The extract is read when a newer one is listed or reuse covers less than
// 90 percent of the hits.
bool extractDue(std::string_view newest, std::string_view previous, size_t reused, size_t hits) {
  if (newest.empty()) return false;
  // Whole-number arithmetic avoids rounding: of 100 hits, 90 reused gives 900 < 900, not due,
  // while 89 gives 890 < 900, due. With no hits the right side is 9, so a listed extract is due.
  return newest != trimSpaceView(previous) || reused * 10 < 9 * std::max<size_t>(hits, 1);
}

std::unordered_set<std::string> grantsGovIDs(const std::vector<Opportunity>& records) {
  std::unordered_set<std::string> ids;
  for (const Opportunity& o : records) ids.insert(grantsGovExternalID(o));
  return ids;
}

// The extract's records, then the reused records of ids it did not yield.
std::vector<Opportunity> extractThenReused(std::vector<Opportunity> extract,
                                           std::vector<Opportunity> reused) {
  const auto yielded = grantsGovIDs(extract);
  for (Opportunity& o : reused) {
    // An extract record wins even when it has no synopsis; missingHits then lists its hit for the
    // detail service.
    if (!yielded.contains(grantsGovExternalID(o))) extract.push_back(std::move(o));
  }
  return extract;
}

bool isClosedHit(const GgHit& h) {
  const std::string s = toLowerUnicode(trimSpace(h.OppStatus));
  return s == "closed" || s == "archived";
}

// Hits whose id no base record covers with a synopsis, each id once: current
// listings first, then closed and archived ones, each in hit order.
std::vector<GgHit> missingHits(std::span<const GgHit> hits, const std::vector<Opportunity>& base) {
  std::unordered_set<std::string> covered;
  for (const Opportunity& o : base) {
    if (hasSynopsis(o)) covered.insert(grantsGovExternalID(o));
  }
  std::vector<GgHit> current, closed;
  for (const GgHit& h : hits) {
    std::string id = trimSpace(h.ID);
    // The insert does two jobs: it fails for an id that base covers and for one already taken from
    // an earlier hit, so the first of several equal hits is kept.
    if (id.empty() || !covered.insert(id).second) continue;
    (isClosedHit(h) ? closed : current).push_back(h);
  }
  current.insert(current.end(), closed.begin(), closed.end());
  return current;
}

// The state of a single catalog run. It holds references and views, so the arguments must outlive
// it, and run moves stats_ out, so it is called once. readExtract leaves its failure in
// extractError_ for outcome to judge at the end.
class CatalogBuild {
 public:
  CatalogBuild(App& app, Fetcher& f, std::span<const GgHit> hits, std::string_view previous,
               const CatalogProgress& progress)
      : app_(app), f_(f), hits_(hits), previous_(previous), progress_(progress) {}

  GrantsGovCatalog run() {
    // Counts the hits as given, repeated and blank ids included, so it can exceed the number of
    // catalog records.
    stats_.Posted = static_cast<std::int64_t>(hits_.size());
    stats_.XMLSource = std::string(previous_);
    const WantedIDs wanted = wantedIDs(hits_);
    const StoredByID stored = storedRecords(app_, wanted);
    ExtractURLs extracts = grantsGovXMLExtractURLs(f_);
    // The first listed address is taken as the newest. With none listed, newest stays empty, the
    // extract is not due, and XMLSource keeps the previous source.
    const std::string newest = extracts.urls.empty() ? std::string() : extracts.urls.front();
    if (!newest.empty()) stats_.XMLSource = newest;

    std::vector<Opportunity> reused = reuseStored(hits_, stored);
    stats_.Reused = static_cast<std::int64_t>(reused.size());
    const bool due = extractDue(newest, previous_, reused.size(), hits_.size());
    // Only the chosen branch runs, so reused is moved once. Its size has to be read before this
    // point.
    std::vector<Opportunity> base =
        due ? readExtract(extracts.urls, wanted, std::move(reused), newest) : std::move(reused);
    // Details are appended after the reused and extract records; the merge lets the last record of
    // an id win, so a fresh detail replaces an older one.
    enrichMissing(base);

    GrantsGovCatalog out;
    out.records = mergeGrantsGovCatalog(hits_, std::move(base));
    // Has to come before outcome, which reads the SummaryOnly count set here.
    countDetailed(out.records);
    out.error = outcome(out.records.size(), wanted.size(), due, extracts.error);
    out.stats = std::move(stats_);
    return out;
  }

 private:
  void report(std::string_view text, int percent) const {
    if (progress_) progress_(text, percent);
  }

  std::vector<Opportunity> readExtract(const std::vector<std::string>& urls,
                                       const WantedIDs& wanted, std::vector<Opportunity> reused,
                                       const std::string& newest) {
    // Stays false when the extract is read again only because reuse covered too few hits.
    stats_.XMLChanged = newest != trimSpaceView(previous_);
    report(fmt::format("Refreshing daily Grants.gov XML detail catalog for {} requested records",
                       hits_.size()),
           52);
    XMLInventory inv = grantsGovXMLPostedInventory(
        f_, urls, wanted, [this](std::string_view text) { report(text, 53); });
    if (inv.error) {
      // The failure is kept rather than returned, and the build goes on with the reused records
      // and the detail service.
      extractError_ = std::move(inv.error);
      return reused;
    }
    stats_.XMLSource = inv.address;
    stats_.XMLRecords = static_cast<std::int64_t>(inv.records.size());
    return extractThenReused(std::move(inv.records), std::move(reused));
  }

  // Details for the hits nothing covers yet, at most 200 a run.
  void enrichMissing(std::vector<Opportunity>& base) {
    std::vector<GgHit> missing = missingHits(hits_, base);
    if (missing.empty()) return;
    const size_t count = std::min(missing.size(), kMaxDetailFetch);
    report(fmt::format("Enriching {} new/changed Grants.gov records via detail API", count), 56);
    std::vector<Opportunity> details =
        fetchDetailsConcurrent(f_, missing, static_cast<std::int64_t>(count));
    // Counts the records that came back, which can be fewer than the number asked for.
    stats_.DetailFetch = static_cast<std::int64_t>(details.size());
    for (Opportunity& o : details) base.push_back(std::move(o));
  }

  void countDetailed(const std::vector<Opportunity>& catalog) {
    stats_.Detailed = std::count_if(catalog.begin(), catalog.end(), hasSynopsis);
    // Taken as the remainder, so the two counts add up to the catalog: 500 records with 480
    // detailed leave 20.
    stats_.SummaryOnly = static_cast<std::int64_t>(catalog.size()) - stats_.Detailed;
  }

  // The invariant first; an extract failure counts only when it left records
  // summary-only, and then names the index failure too.
  std::optional<Error> outcome(size_t catalogSize, size_t wantedSize, bool due,
                               const std::optional<Error>& indexError) const {
    // The merge makes one record for each distinct id that is not blank, so a difference means it
    // and wantedIDs no longer treat ids alike.
    if (catalogSize != wantedSize) {
      return Error(fmt::format(
          "Grants.gov coverage invariant failed: {} catalog records for {} requested IDs",
          catalogSize, wantedSize));
    }
    // An index error alone is not reported; without a failed extract read the run counts as
    // successful.
    if (!due || !extractError_) return std::nullopt;
    if (indexError) {
      return Error(
          fmt::format("XML index: {}; XML detail: {}", indexError->text(), extractError_->text()));
    }
    if (stats_.SummaryOnly > 0) return extractError_;
    return std::nullopt;
  }

  App& app_;
  Fetcher& f_;
  std::span<const GgHit> hits_;
  std::string_view previous_;
  const CatalogProgress& progress_;
  GrantsGovCatalogStats stats_;
  std::optional<Error> extractError_;
};

}  // namespace

// Decides whether a stored record may stand in for a fresh download. Any difference in id, title,
// number, closed state or dates refuses it, after both titles are cleaned and both numbers
// trimmed.
bool grantsGovHitCompatible(const Opportunity& stored, const GgHit& hit) {
  const std::string id = trimSpace(hit.ID);
  if (grantsGovExternalID(stored) != id) return false;
  if (cleanText(stored.Title) != cleanText(hit.Title)) return false;
  if (trimSpace(stored.Number) != trimSpace(hit.Number)) return false;
  // The hit is converted first so that both sides are judged by the same closed-record rule.
  if (opportunityIsClosedRecord(stored) != opportunityIsClosedRecord(ggHitToOpportunity(hit))) {
    return false;
  }
  // A hit date that normalizes to empty is not compared, so a listing without a close or open date
  // does not block reuse.
  const std::string close = normalizeAPIDate(hit.CloseDate);
  if (!close.empty() && close != stored.FullDeadline) return false;
  const std::string open = normalizeAPIDate(hit.OpenDate);
  return open.empty() || open == stored.PostedDate;
}

std::vector<Opportunity> mergeGrantsGovCatalog(std::span<const GgHit> hits,
                                               std::vector<Opportunity> detailed) {
  // Maps an id to its index in catalog, not to a pointer, because push_back may move the records.
  std::unordered_map<std::string, size_t> slot;
  std::vector<Opportunity> catalog;
  for (const GgHit& h : hits) {
    std::string id = trimSpace(h.ID);
    if (id.empty()) continue;
    auto [it, fresh] = slot.try_emplace(std::move(id), catalog.size());
    if (fresh) {
      catalog.push_back(ggHitToOpportunity(h));
    } else {
      // A repeated id keeps its first place but takes the content of the latest hit: ids A, B, A
      // give two records, the first built from the third hit.
      catalog[it->second] = ggHitToOpportunity(h);
    }
  }
  for (Opportunity& rec : detailed) {
    auto it = slot.find(grantsGovExternalID(rec));
    // Records whose id is not among the hits are dropped, so the detailed list can fill entries
    // but never add any.
    if (it == slot.end()) continue;
    Opportunity& entry = catalog[it->second];
    // Status and Historical come from the listing and must be taken before entry is overwritten.
    // They also survive several records for one id, since each passes them on to the next.
    rec.Status = std::move(entry.Status);
    rec.Historical = entry.Historical;
    entry = std::move(rec);
  }
  return catalog;
}

GrantsGovCatalog grantsGovFullPostedCatalog(App& app, Fetcher& f, std::span<const GgHit> hits,
                                            std::string_view previousSource,
                                            const CatalogProgress& progress) {
  return CatalogBuild(app, f, hits, previousSource, progress).run();
}

}  // namespace orvanta
