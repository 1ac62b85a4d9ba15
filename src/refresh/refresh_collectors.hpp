#pragma once

// The outside reads of one opportunity refresh, as one table of functions.
// The live table calls the collectors; tests hand the pass canned results in
// their place, so every step after the reads can be checked without HTTP.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "refresh/opportunity_records.hpp"
#include "refresh/signals.hpp"
#include "sources/direct_sources.hpp"
#include "sources/feeds.hpp"
#include "sources/grants_catalog.hpp"
#include "sources/grants_gov.hpp"
#include "sources/nsf_catalog.hpp"

namespace orvanta {

struct App;
class Fetcher;

// What one feed-linked page gave: a record, a failure (fetch error, status
// outside 2xx, or a current-opportunity page that did not parse), or neither
// (the page is not a current NSF opportunity).
struct rssDetailResult {
  std::string URL{};
  Opportunity O{};
  bool Ok = false;
  bool Fail = false;
};

struct RefreshCollectors {
  std::function<NsfSitemapCrawl(Fetcher&, const Context&)> sitemapURLs;
  std::function<NsfCatalog(Fetcher&, const std::vector<std::string>&, const NsfCatalogProgress&)>
      sitemapCatalog;
  std::function<NsfFeeds(Fetcher&)> feeds;
  std::function<rssDetailResult(Fetcher&, const std::string& url)> feedPage;
  std::function<GgHits(Fetcher&)> postedInventory;
  std::function<GgHits(Fetcher&)> closedInventory;
  std::function<GgHits(Fetcher&)> nsfArchivedInventory;
  // The posted search of one agency code, without keyword or limit.
  std::function<GgHits(Fetcher&, std::string_view agencies)> postedSearch;
  std::function<GrantsGovCatalog(App&, Fetcher&, std::span<const GgHit>, std::string_view,
                                 const CatalogProgress&)>
      fullPostedCatalog;
  std::function<CollectResult(Fetcher&, const SourceHealth&)> directSource;
  std::function<SignalFeed(App&, Fetcher&, const NsfFeeds&)> news;
};

// The collectors that read the outside services.
const RefreshCollectors& liveRefreshCollectors();

// Reads one page an NSF feed links to.
rssDetailResult readNSFFeedPage(Fetcher& fetcher, const std::string& url);

}  // namespace orvanta
