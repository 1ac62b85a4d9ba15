// One opportunity refresh pass: read every source, keep the prior records of
// sources whose coverage is unconfirmed, fuse, carry history and the user's
// marks forward, rebuild the signal feed, and write it all back without
// losing what the user changed meanwhile. No source failure stops the pass:
// failures end up in the source rows and messages.

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/app.hpp"
#include "core/closed_record.hpp"
#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/jobs.hpp"
#include "core/state_store.hpp"
#include "core/workers.hpp"
#include "matching/fingerprints.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/matching_pending.hpp"
#include "refresh/direct_results.hpp"
#include "refresh/fusion.hpp"
#include "refresh/history.hpp"
#include "refresh/nsf_coverage.hpp"
#include "refresh/refresh_job.hpp"
#include "refresh/signals.hpp"
#include "refresh/source_health.hpp"
#include "refresh/update_notice.hpp"
#include "refresh/write_back.hpp"
#include "roster/enabled_faculty.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {

namespace {

// Time allowed for the sitemap walk alone, counted from its own start.
constexpr auto kSitemapBudget = std::chrono::minutes(15);
// A full catalog more recent than this is not walked again unless the pass is deep; the feeds and
// Grants.gov are read either way.
constexpr auto kSitemapMaxAge = std::chrono::hours(12);
constexpr std::size_t kFeedPageWorkers = 6;
constexpr std::size_t kDirectSourceWorkers = 4;
constexpr std::size_t kGrantsGovQuerySlots = 2;

constexpr std::string_view kNSFCatalogStage = "NSF catalog";
constexpr std::string_view kFederalStage = "Federal catalog";
constexpr std::string_view kOtherFundersStage = "Other funders";
constexpr std::string_view kFusionStage = "SourceFusion";
constexpr std::string_view kReadinessStage = "Matching readiness";

// The key by which the pass remembers a preserved record.
std::string preservationKey(const Opportunity& o) {
  // A record without an ID is keyed by its number, address and title, so these must not change
  // between preserve() and the lookup in currentNSFRecords().
  return o.ID.empty() ? stableID({o.Number, o.URL, o.Title}) : o.ID;
}

// The pointer leads into the given vector and holds only while that vector is unchanged; null
// means no row has the id.
const SourceHealth* rowWithID(const std::vector<SourceHealth>& rows, std::string_view id) {
  for (const SourceHealth& row : rows)
    if (row.ID == id) return &row;
  return nullptr;
}

// Holds the working data of one pass and serves for a single run(): the steps hand records on
// through the members, and several move them away. The outside reads work on copies taken at the
// start, without holding the state lock; locks are taken only for short reads and for the
// write-backs.
class RefreshPass {
 public:
  // The context reaches the collectors only through the fetcher. The collectors are held by
  // reference and must outlive the pass.
  RefreshPass(App& app, bool deep, const Context& ctx, const RefreshCollectors& collectors)
      : app_(app), deep_(deep), c_(collectors), fetcher_(newFetcher(ctx)) {}

  // The order of steps follows the data: prior records join allRaw_ before fusion empties it, the
  // federal rows are reported before the history lists are moved, and the notice is worked out
  // before merged_ goes into the state.
  Status run() {
    takeSnapshot();
    progress(kNSFCatalogStage,
             "Reading NSF robots.txt and discovering the official sitemap catalog", 12);
    cov_ = newNSFCoverage(priorLastFullCatalog_);
    readSitemapCatalog();
    readFeedPages();
    keepNSFCatalog();
    runGrantsGovQueries();
    audit_ = recordGrantsGovQueries(cov_, queries_);
    // Must come before readFullPostedCatalog(), which adds Grants.gov records of other agencies to
    // allRaw_; taken later, this copy would count them as NSF records.
    nsfRaw_ = currentNSFRecords();
    ggHistory_ = officialGrantsGovHistory();
    readFullPostedCatalog();
    keepGrantsGov();
    // Comes after keepGrantsGov(), which may still add preserved NSF records to nsfRaw_.
    recordReconciliation(cov_, reconcileNSF(nsfRaw_));
    reportFederalRows();
    readDirectSources();
    fuse();
    addHistory();
    computeNotice();
    writeOpportunities();
    rebuildSignals();
    writeSignals();
    settleMatchingReadiness();
    progress("Saving", "Persisting live funding intelligence and report-ready data", 98);
    // Also stores what settleMatchingReadiness() changed. Unlike the two saves before it, its
    // error is returned to the caller.
    return save(app_);
  }

 private:
  void progress(std::string_view stage, std::string_view detail, std::int64_t percent) {
    setProgress(app_, stage, detail, percent);
  }

  // Copies all prior data under one shared lock, so the lists agree with each other. The same
  // copies later serve as the base against which the write-back finds what the user changed during
  // the pass.
  void takeSnapshot() {
    std::shared_lock lock(app_.mu);
    const State& s = app_.state;
    priorLastFullCatalog_ = s.NSFCoverage.LastFullCatalog;
    priorXMLSource_ = s.NSFCoverage.GrantsGovXMLSource;
    priorOpportunities_ = s.Opportunities;
    sources_ = s.Sources;
    priorNews_ = s.News;
  }

  // Appends prior records whose source's coverage is unconfirmed.
  std::int64_t preserve(std::vector<Opportunity> records) {
    for (Opportunity& o : records) {
      // The key is taken before the move, which may empty the strings it is built from.
      preservedIDs_.insert(preservationKey(o));
      allRaw_.push_back(std::move(o));
    }
    // Counts the records handed in, not the distinct keys: two records with one key give 2 here
    // but a single entry in preservedIDs_.
    return std::ssize(records);
  }

  std::vector<Opportunity> priorRecordsOf(std::string_view sourceID) const {
    const SourceHealth* row = rowWithID(sources_, sourceID);
    // Without a row in the snapshot there is no name to match references against, so nothing can
    // be kept for that source.
    if (row == nullptr) return {};
    return priorRecordsForSource(priorOpportunities_, *row);
  }

  void readSitemapCatalog() {
    doSitemap_ = deep_ || stale(priorLastFullCatalog_, kSitemapMaxAge);
    if (!doSitemap_) return;
    // Its own budget: cancelling the job does not shorten it, though the
    // walk's requests still fail through the pass's fetcher.
    NsfSitemapCrawl crawl =
        c_.sitemapURLs(*fetcher_, Context::background().withTimeout(kSitemapBudget));
    // The statistics are recorded before the error is looked at, so a failed walk still shows in
    // the coverage how far it came.
    recordSitemapCrawl(cov_, crawl.stats);
    if (crawl.error) {
      // Remembered, not returned: the pass goes on, keepNSFCatalog() then keeps every prior NSF
      // record, and the NSF row reports the error.
      sitemapError_ = crawl.error;
      return;
    }
    progress(kNSFCatalogStage,
             fmt::format("NSF robots.txt led to {} funding URLs across {} sitemap files; "
                         "validating current opportunities",
                         crawl.urls.size(), cov_.SitemapFiles),
             20);
    NsfCatalog catalog =
        c_.sitemapCatalog(*fetcher_, crawl.urls, [this](std::size_t done, std::size_t total) {
          progress(kNSFCatalogStage,
                   fmt::format("Validating NSF current and archived opportunity pages {} / {}",
                               done, total),
                   progressPercent(20, 25, static_cast<std::int64_t>(done),
                                   static_cast<std::int64_t>(total)));
        });
    recordSitemapCatalog(cov_, crawl.urls.size(), catalog, nowISO());
    unreadNSFPages_.insert(catalog.unread.begin(), catalog.unread.end());
    for (Opportunity& o : catalog.current) allRaw_.push_back(std::move(o));
    // Archived records are held apart from allRaw_ until addHistory(), so they are neither fused
    // nor part of the raw count.
    archivedNSF_ = std::move(catalog.archived);
  }

  void readFeedPages() {
    feeds_ = c_.feeds(*fetcher_);
    cov_.RSSLatest = std::ssize(feeds_.funding);
    cov_.RSSDeadlines = std::ssize(feeds_.upcoming);
    // A link that stands in both feeds is fetched only once.
    std::set<std::string> urls;  // ascending byte order, each once
    for (const auto* items : {&feeds_.funding, &feeds_.upcoming})
      for (const RssItem& item : *items)
        if (isNSFFundingURL(item.Link)) urls.insert(item.Link);
    if (urls.empty()) return;
    const std::vector<std::string> sorted(urls.begin(), urls.end());
    // Keyed by address, so the records join allRaw_ in address order whatever order the pages
    // finish in.
    std::map<std::string, Opportunity> byURL;
    collectOnWorkers<rssDetailResult>(
        sorted.size(), kFeedPageWorkers,
        [&](std::size_t i) { return c_.feedPage(*fetcher_, sorted[i]); },
        [&](rssDetailResult r) {
          // This function changes the map and the failure count without a lock, so it must not run
          // on two workers at once. A page with neither flag set leaves no trace here.
          if (r.Ok) byURL.emplace(r.URL, std::move(r.O));
          if (r.Fail) ++feedPageFailures_;
        });
    for (auto& [url, o] : byURL) allRaw_.push_back(std::move(o));
  }

  // A failed or empty catalog keeps every prior NSF record; a page that said
  // nothing of its call keeps that call's.
  void keepNSFCatalog() {
    // Fresh NSF records stand alone only if the walk was made, had no error and found at least one
    // active page. Even then the calls on unread pages are kept, since nothing was learnt about
    // them.
    if (doSitemap_ && !sitemapError_ && cov_.SitemapActive > 0) {
      preserve(recordsOfPages(priorRecordsOf(kNSFFullSourceID), unreadNSFPages_));
      return;
    }
    // A walk skipped because the last one is recent also ends here: this pass read no catalog, so
    // the prior records stand in for it.
    preserve(priorRecordsOf(kNSFFullSourceID));
  }

  // Five queries, at most two at a time; the order they finish in is free.
  // A fixed pool, not a semaphore: the standard library's semaphore here can
  // miss a release and leave a query waiting for good.
  void runGrantsGovQueries() {
    progress(kFederalStage, "Enumerating Grants.gov posted and closed opportunity inventories", 48);
    Fetcher& f = *fetcher_;
    // Each entry pairs a query with its own member of queries_, so no two workers write to the
    // same place. The functions capture local references, so they must not outlive this method.
    const std::array<std::pair<GgHits*, std::function<GgHits()>>, 5> queries{{
        {&queries_.posted, [&] { return c_.postedInventory(f); }},
        {&queries_.closed, [&] { return c_.closedInventory(f); }},
        {&queries_.nsfArchived, [&] { return c_.nsfArchivedInventory(f); }},
        {&queries_.nsfSearch, [&] { return c_.postedSearch(f, "NSF"); }},
        {&queries_.nihSearch, [&] { return c_.postedSearch(f, "HHS-NIH11"); }},
    }};
    forEachOnWorkers(queries.size(), kGrantsGovQuerySlots,
                     [&](std::size_t i) { *queries[i].first = queries[i].second(); });
  }

  // The records gathered so far count as current NSF records, except
  // preserved ones that are closed or historical: those are not current.
  std::vector<Opportunity> currentNSFRecords() const {
    std::vector<Opportunity> current;
    current.reserve(allRaw_.size());
    for (const Opportunity& o : allRaw_) {
      // Both conditions are needed: a preserved record that is still open counts as current, and
      // so does a closed-looking record that was read in this pass. The records are copied because
      // allRaw_ goes on to fusion.
      if (opportunityIsClosedRecord(o) && preservedIDs_.contains(preservationKey(o))) continue;
      current.push_back(o);
    }
    return current;
  }

  std::vector<Opportunity> officialGrantsGovHistory() const {
    std::vector<Opportunity> history;
    // The closed and the archived inventory can name the same listing, so they are joined without
    // repeats.
    for (const GgHit& hit :
         uniqueGrantsGovHits({queries_.closed.hits, queries_.nsfArchived.hits})) {
      Opportunity o = ggHitToOpportunity(hit);
      // Set here for every hit, so that its place in the history does not depend on what the
      // conversion made of its status.
      o.Historical = true;
      history.push_back(std::move(o));
    }
    return history;
  }

  void readFullPostedCatalog() {
    const std::vector<GgHit> posted =
        uniqueGrantsGovHits({queries_.posted.hits, queries_.nihSearch.hits});
    // One good query is enough: if the posted inventory fails but the NIH search succeeds with 40
    // distinct hits, the catalog is still read for those 40. With no hits or two failures the
    // catalog count stays at zero.
    if (posted.empty() || (!queries_.posted.ok() && !queries_.nihSearch.ok())) return;
    GrantsGovCatalog catalog = c_.fullPostedCatalog(
        app_, *fetcher_, posted, priorXMLSource_,
        [this](std::string_view text, int percent) { progress(kFederalStage, text, percent); });
    catalogStats_ = catalog.stats;
    catalogError_ = catalog.error;
    // Stored with the coverage, this is what the next pass takes up as priorXMLSource_.
    cov_.GrantsGovXMLSource = catalog.stats.XMLSource;
    // Has to read the catalog records before the loop below moves them out.
    collectCatalogNSF(cov_, catalog.records, nsfRaw_);
    catalogCount_ = std::ssize(catalog.records);
    for (Opportunity& o : catalog.records) allRaw_.push_back(std::move(o));
  }

  // A failed posted inventory keeps every prior Grants.gov record; one that
  // stopped short of its promised count keeps those of the listings no
  // query of the pass named.
  void keepGrantsGov() {
    if (queries_.posted.ok() && !queries_.posted.shortfall) return;
    std::vector<Opportunity> prior = priorRecordsOf(kGrantsGovSourceID);
    if (queries_.posted.ok()) {
      // Closed and archived hits count as seen too: a listing that went from posted to closed was
      // accounted for, so its prior open copy must not be kept.
      const auto seen = grantsGovListingIDs({queries_.posted.hits, queries_.nihSearch.hits,
                                             queries_.closed.hits, queries_.nsfArchived.hits});
      prior = priorListingsNotSeen(std::move(prior), seen);
    }
    // Current NSF records also have to enter the reconciliation, and they are copied now because
    // the next statement moves the list away.
    for (const Opportunity& o : prior)
      if (isNSFCatalogRecord(o) && !opportunityIsClosedRecord(o)) nsfRaw_.push_back(o);
    // The Grants.gov row counts kept records with fresh ones: 900 from the catalog and 40
    // preserved are reported as 940.
    catalogCount_ += preserve(std::move(prior));
  }

  void reportFederalRows() {
    NSFFullInputs nsf = nsfFullInputsFrom(queries_, audit_);
    nsf.doSitemap = doSitemap_;
    nsf.sitemapError = sitemapError_;
    nsf.archivedOnly = std::ssize(archivedNSF_);
    nsf.feedWarnings = std::ssize(feeds_.warnings);
    nsf.feedPageFailures = feedPageFailures_;
    // The set has no fixed order; sorted, the same unread pages are named in the same order each
    // time.
    nsf.unreadPages = keysSorted(unreadNSFPages_);
    report(kNSFFullSourceID, nsfFullReport(cov_, nsf));

    GrantsGovRowInputs gg = grantsGovRowInputsFrom(queries_, audit_);
    gg.stats = catalogStats_;
    gg.catalogError = catalogError_;
    // ggHistory_ must be counted here, before addHistory() moves it away.
    gg.historyRecords = std::ssize(ggHistory_);
    gg.catalogRecords = catalogCount_;
    report(kGrantsGovSourceID, grantsGovReport(gg));
  }

  void report(std::string_view id, const SourceReport& r) {
    setSource(app_, id, r.status, r.message, r.count);
  }

  void readDirectSources() {
    progress(kOtherFundersStage, "Checking agency, foundation, state, and corporate funding pages",
             68);
    std::vector<SourceHealth> rows;
    for (const SourceHealth& row : sources_)
      if (!isCoupledRefreshSource(row.ID)) rows.push_back(row);
    std::int64_t handled = 0;
    collectOnWorkers<directSourceResult>(
        rows.size(), kDirectSourceWorkers,
        [&](std::size_t i) {
          CollectResult got = c_.directSource(*fetcher_, rows[i]);
          // The row travels with its result, because results may finish in another order than the
          // rows.
          return directSourceResult{rows[i], std::move(got.records), std::move(got.status),
                                    std::move(got.message), std::move(got.undated)};
        },
        [&](directSourceResult result) {
          // Copied, not moved: treatDirectSourceResult() still needs the result with its records.
          // Preserved records are added beside these fresh ones rather than replacing them, and
          // fusion then works on both.
          allRaw_.insert(allRaw_.end(), result.Ops.begin(), result.Ops.end());
          report(result.Source.ID,
                 treatDirectSourceResult(result, priorOpportunities_,
                                         [this](std::vector<Opportunity> records) {
                                           return preserve(std::move(records));
                                         }));
          // Counts finished sources, so the name in the progress text is that of the source just
          // handled, not of the next one.
          ++handled;
          progress(
              kOtherFundersStage,
              fmt::format("Checked {} / {} \u00b7 {}", handled, rows.size(), result.Source.Name),
              progressPercent(68, 7, handled, std::ssize(rows)));
        });
  }

  void fuse() {
    // Counted before the records are moved into fusion; the notice needs the number later.
    rawCount_ = std::ssize(allRaw_);
    progress(kFusionStage, fmt::format("Indexing and fusing {} raw opportunity records", rawCount_),
             77);
    merged_ = canonicalizeProgress(std::move(allRaw_), [this](std::int64_t done, std::int64_t total,
                                                              std::int64_t canonical) {
      progress(kFusionStage,
               fmt::format("Fusing {} / {} records \u00b7 {} canonical", done, total, canonical),
               progressPercent(77, 4, done, total));
    });
    // A moved-from vector has no promised content, so it is emptied explicitly.
    allRaw_.clear();
    canonicalCount_ = std::ssize(merged_);
  }

  void addHistory() {
    std::vector<Opportunity> official = std::move(ggHistory_);
    official.insert(official.end(), std::make_move_iterator(archivedNSF_.begin()),
                    std::make_move_iterator(archivedNSF_.end()));
    HistoricalAppend withOfficial = appendHistoricalOpportunities(std::move(merged_), official);
    addedOfficial_ = withOfficial.Added;
    // The second append works on the result of the first, so retained_ counts only what the prior
    // records add beyond the fused list and the official history.
    HistoricalAppend withPrior =
        appendHistoricalOpportunities(std::move(withOfficial.Records), priorOpportunities_);
    retained_ = withPrior.Added;
    merged_ = std::move(withPrior.Records);
    // Runs once both appends are done, so that it covers the added closed and archived records
    // too.
    carryHistoryProgress(app_, merged_, [this](std::int64_t done, std::int64_t total) {
      progress(kFusionStage, fmt::format("Restoring opportunity history {} / {}", done, total),
               progressPercent(81, 1, done, total));
    });
    if (addedOfficial_ + retained_ > 0) {
      progress(
          kFusionStage,
          fmt::format("Added/retained {} closed or archived opportunities for the Closed filter",
                      addedOfficial_ + retained_),
          82);
    }
  }

  // Must run before writeOpportunities() moves merged_ away, or the total and the stale counts
  // would be taken from an emptied list. The lock covers only the fingerprint; the counting works
  // on the pass's own records.
  void computeNotice() {
    std::string population;
    {
      std::shared_lock lock(app_.mu);
      population = matchingPopulationFingerprint(app_.state);
    }
    const StaleMatches stale = countStaleMatches(population, merged_);
    majorUpdate_ = isMajorUpdate(stale.dirty, stale.active);
    notice_ = updateNotice(UpdateCounts{.raw = rawCount_,
                                        .canonical = canonicalCount_,
                                        .preserved = std::ssize(preservedIDs_),
                                        .addedOfficial = addedOfficial_,
                                        .retained = retained_,
                                        .total = std::ssize(merged_),
                                        .dirty = stale.dirty,
                                        .active = stale.active},
                           majorUpdate_);
  }

  void writeOpportunities() {
    // The reconciler works from three lists: the snapshot, the fused result and, once the lock is
    // held, the live records.
    OpportunityReconciler reconciler(priorOpportunities_, merged_);
    {
      StateWriteLock lock(app_);
      State& s = app_.state;
      // Has to come before the assignment below, which overwrites the live list and with it any
      // mark the user set while the sources were being read.
      reconciler.reconcileLocked(s.Opportunities);
      s.Opportunities = std::move(merged_);
      s.NSFCoverage = cov_;
      s.LastOpportunityRefresh = nowISO();
      s.MajorUpdate = majorUpdate_;
      s.UpdateNotice = notice_;
      s.MatchingStatus = enabledFacultyIndices(s).empty() ? "Waiting for enabled faculty"
                                                   : "Pending \u2014 opportunities changed";
    }
    // Called after the write lock is released. The opportunities are saved before the news reads
    // begin, and a failed save does not stop the pass.
    saveOrLog(app_, "the refreshed opportunities");
  }

  void rebuildSignals() {
    progress("Funding news", "Collecting forecasts, NSF signals, and QRU Engineering research news",
             84);
    // Passes on the feeds already read at the start, so their items serve both the records and the
    // signals.
    signals_ = c_.news(app_, *fetcher_, feeds_);
  }

  void writeSignals() {
    const NewsMarksReconciler reconciler(priorNews_);
    {
      StateWriteLock lock(app_);
      State& s = app_.state;
      // As with the opportunities, the live items must be looked at before the new list replaces
      // them.
      reconciler.reconcileLocked(s.News, signals_.items);
      s.News = std::move(signals_.items);
      s.LastNewsRefresh = nowISO();
      s.NewsRefreshMessage = keptSignalsMessage(signals_.kept);
      // Done under the same lock as the new signals, so a reader does not see them beside the old
      // completeness.
      updateOpportunityRefreshCompletenessLocked(s);
    }
    saveOrLog(app_, "the refreshed signals");
  }

  // Runs after both write-backs, because the counts are taken from the live state and not from the
  // pass's own lists.
  void settleMatchingReadiness() {
    const MatchingDirtyCounts dirty = liveMatchingDirtyCounts(app_);
    // Either count is enough: 12 changed opportunities and no changed signal still leave matching
    // pending, and the major update flag then stays as writeOpportunities() set it.
    if (dirty.staleOpportunities > 0 || dirty.staleSignals > 0) {
      const std::string reason = fmt::format("{} opportunity(s) and {} funding signal(s) changed",
                                             dirty.staleOpportunities, dirty.staleSignals);
      markMatchingPending(app_, reason);
      progress(
          kReadinessStage,
          reason + " \u00b7 matching was not run automatically; click Perform Matching when ready",
          97);
      return;
    }
    {
      StateWriteLock lock(app_);
      // If matching is still pending, its status text is left alone, though nothing is stale now.
      // The major update flag is cleared in both cases.
      if (!app_.state.MatchingPending)
        app_.state.MatchingStatus = "Current \u2014 source refresh found no matching changes";
      app_.state.MajorUpdate = false;
    }
    progress(kReadinessStage,
             "Opportunity refresh complete; no new matching-relevant changes were detected", 97);
  }

  App& app_;
  const bool deep_;
  const RefreshCollectors& c_;
  std::shared_ptr<Fetcher> fetcher_;

  std::string priorLastFullCatalog_;
  std::string priorXMLSource_;
  std::vector<Opportunity> priorOpportunities_;
  std::vector<SourceHealth> sources_;
  std::vector<NewsItem> priorNews_;

  NSFCoverage cov_;
  // Gathers fresh and preserved records from each source until fuse() empties it.
  std::vector<Opportunity> allRaw_;
  std::unordered_set<std::string> preservedIDs_;
  // A side list for the NSF reconciliation only; it does not go into fusion.
  std::vector<Opportunity> nsfRaw_;
  std::vector<Opportunity> archivedNSF_;
  std::unordered_set<std::string> unreadNSFPages_;
  std::vector<Opportunity> ggHistory_;
  bool doSitemap_ = false;
  // Empty both after a good walk and after a skipped one, so it must be read together with
  // doSitemap_.
  std::optional<Error> sitemapError_;
  NsfFeeds feeds_;
  std::int64_t feedPageFailures_ = 0;
  GrantsGovQueries queries_;
  GrantsGovAudit audit_;
  GrantsGovCatalogStats catalogStats_;
  std::optional<Error> catalogError_;
  std::int64_t catalogCount_ = 0;  // catalog records, preserved prior ones included

  std::int64_t rawCount_ = 0;
  std::int64_t canonicalCount_ = 0;
  std::int64_t addedOfficial_ = 0;
  std::int64_t retained_ = 0;
  // Holds the fused records, then those with history; empty of use once writeOpportunities() has
  // moved it into the state.
  std::vector<Opportunity> merged_;
  bool majorUpdate_ = false;
  std::string notice_;
  SignalFeed signals_;
};

}  // namespace

Status refreshAllWithContext(App& app, bool deep, const Context& ctx,
                             const RefreshCollectors& collectors) {
  return RefreshPass(app, deep, ctx, collectors).run();
}

}  // namespace orvanta
