// The seven producers of the funding-signal feed and the rebuild that runs
// them in order: when two producers yield the same content key, the earlier
// one wins.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include "core/ids.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "matching/fingerprints.hpp"
#include "refresh/signals.hpp"
#include "refresh/source_health.hpp"
#include "sources/direct_sources.hpp"
#include "sources/grants_gov.hpp"
#include "sources/nsf_page.hpp"
#include "sources/page_links.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// A feed link is stored only when it can be opened as a web page; anything
// else (javascript:, data:, file:) would reach the page as a clickable link.
std::string webLinkOnly(std::string_view link) {
  std::string lower = asciiLower(trimSpaceView(link));
  if (lower.starts_with("http://") || lower.starts_with("https://")) return std::string(link);
  return "";
}

NewsItem feedItem(const RssItem& rss, std::string id, std::string_view source,
                  std::string_view category, std::int64_t strength) {
  NewsItem item;
  item.ID = std::move(id);
  item.Title = cleanText(rss.Title);
  item.URL = webLinkOnly(rss.Link);
  item.PublishedDate = parseFeedDate(rss.PubDate);
  item.Summary = cleanText(rss.Description);
  item.Source = std::string(source);
  item.Category = std::string(category);
  item.SignalStrength = strength;
  return item;
}

// The producers' work in one place: the collector of produced items, and the
// producers that could not be read and kept their prior items.
class FeedRebuild {
 public:
  FeedRebuild(std::vector<NewsItem> prior, std::string population)
      : out(std::move(prior), std::move(population)) {}

  // After a producer ran: when it failed, the prior items it made stay.
  void settle(bool failed, std::string_view producer,
              const std::function<bool(const NewsItem&)>& madeBy) {
    if (!failed) return;
    const std::int64_t n = out.keepPrior(madeBy);
    if (n > 0) kept.push_back({std::string(producer), n});
  }

  NewsCollector out;
  std::vector<KeptSignals> kept;
};

constexpr std::string_view kFundingSource = "NSF Funding Updates";
constexpr std::string_view kDueSource = "NSF Upcoming Due Dates";
constexpr std::string_view kNSFNewsSource = "NSF News";
constexpr std::string_view kForecastSource = "Grants.gov Forecasts";
constexpr std::string_view kFunderLinkPrefix = "source-news-";

// The items one producer makes: an id prefix, and for producers that share
// a prefix, the source name the items carry.
std::function<bool(const NewsItem&)> madeBy(std::string_view idPrefix,
                                            std::string_view source = {}) {
  return [prefix = std::string(idPrefix), name = std::string(source)](const NewsItem& n) {
    return n.ID.starts_with(prefix) && (name.empty() || n.Source == name);
  };
}

void produceFeeds(FeedRebuild& rebuild, const NsfFeeds& feeds) {
  NewsCollector& out = rebuild.out;
  for (const RssItem& r : feeds.funding) {
    out.add(feedItem(r, "news-" + stableID({r.GUID, r.Link, r.Title}), kFundingSource,
                     "New / changed NSF opportunity", 75));
  }
  rebuild.settle(!feeds.fundingRead, kFundingSource, madeBy("news-", kFundingSource));
  for (const RssItem& r : feeds.upcoming) {
    out.add(feedItem(r, "news-" + stableID({"due", r.GUID, r.Link}), kDueSource,
                     "Upcoming NSF deadline", 70));
  }
  rebuild.settle(!feeds.upcomingRead, kDueSource, madeBy("news-", kDueSource));
  for (const RssItem& r : feeds.news) {
    bool signal = containsAny(toLowerUnicode(r.Title + " " + r.Description),
                              {"funding", "grant", "solicitation", "nofo", "proposal", "investment",
                               "opportunity", "million", "billion"});
    out.add(feedItem(r, "news-" + stableID({"nsfnews", r.GUID, r.Link}), kNSFNewsSource,
                     signal ? "Funding signal / agency news" : "NSF news", signal ? 75 : 45));
  }
  rebuild.settle(!feeds.newsRead, kNSFNewsSource, madeBy("news-", kNSFNewsSource));
}

// A search that failed or stopped short of its promised count keeps the
// prior forecasts it did not yield again; so does one that yields none:
// Grants.gov always lists forecasts, so an answer without any is no word
// that they are gone.
void produceForecasts(FeedRebuild& rebuild, Fetcher& fetcher) {
  GgHits found = grantsGovSearch(fetcher, "", "forecasted", "", 0);
  if (!found.ok()) found.hits.clear();
  for (const GgHit& hit : found.hits) {
    NewsItem item;
    item.ID = "forecast-" + hit.ID;
    item.Title = hit.Title;
    item.URL = serviceURL(Service::GrantsWeb, "/search-results-detail/" + hit.ID);
    item.PublishedDate = normalizeLooseDate(hit.OpenDate);
    item.Summary = "Forecasted federal opportunity from " + ggHitAgencyName(hit) +
                   ". Forecasts are planning signals and may change before an official NOFO is "
                   "posted.";
    item.Source = std::string(kForecastSource);
    item.Category = "Forecasted opportunity";
    item.SignalStrength = 80;
    item.Forecasted = true;
    rebuild.out.add(std::move(item));
  }
  rebuild.settle(!found.ok() || found.shortfall || found.hits.empty(), kForecastSource,
                 madeBy("forecast-"));
}

void produceDearColleagueLetters(NewsCollector& out, const std::vector<Opportunity>& opps) {
  for (const Opportunity& o : opps) {
    if (!containsAny(toLowerUnicode(o.OpportunityType), {"dear colleague"}) &&
        !containsAny(toLowerUnicode(o.Title), {"dear colleague"})) {
      continue;
    }
    NewsItem item;
    item.ID = "dcl-" + o.ID;
    item.Title = o.Title;
    item.URL = o.URL;
    item.Summary = o.Synopsis;
    item.PublishedDate = o.PostedDate;
    item.RelatedOpportunityID = o.ID;
    item.Source = "NSF";
    item.Category = "Dear Colleague Letter / funding signal";
    item.SignalStrength = 85;
    out.add(std::move(item));
  }
}

constexpr std::size_t kFunderLinksPerPage = 10;
constexpr std::size_t kFunderLabelMinimum = 12;

bool isFunderUpdateLabel(std::string_view label) {
  return label.size() >= kFunderLabelMinimum &&
         containsAny(toLowerUnicode(label), {"fund", "grant", "opportun", "solicit", "proposal",
                                             "announcement", "award", "call for"});
}

// A page that cannot be read keeps the links it gave before, and so does a
// page read without any qualifying link that does not say that nothing is
// open (an empty or maintenance page): it says nothing of them. A page with
// links replaces them.
void produceFunderPageLinks(FeedRebuild& rebuild, Fetcher& fetcher,
                            const std::vector<SourceHealth>& rows) {
  for (const SourceHealth& row : rows) {
    if (isCoupledRefreshSource(row.ID)) continue;
    FetchReply page = asText(fetcher.get(row.URL));
    if (!page.ok2xx()) {
      rebuild.settle(true, row.Name, madeBy(kFunderLinkPrefix, row.Name));
      continue;
    }
    std::size_t handed = 0;
    for (const AnchorPair& link : anchorPairs(row.URL, page.text())) {
      if (handed >= kFunderLinksPerPage) break;
      if (!isFunderUpdateLabel(link.Label)) continue;
      NewsItem item;
      item.ID = std::string(kFunderLinkPrefix) + stableID({row.ID, link.URL});
      item.Title = link.Label;
      item.URL = link.URL;
      item.Source = row.Name;
      item.Category = "Funder update / signal";
      item.Summary =
          "Update discovered on the official funder source page. Review for a new call, changed "
          "cycle, or upcoming opportunity.";
      item.SignalStrength = 58;
      rebuild.out.add(std::move(item));
      ++handed;
    }
    if (handed == 0 && !saysNoOpenCycle(lowerPlainText(page.text()))) {
      rebuild.settle(true, row.Name, madeBy(kFunderLinkPrefix, row.Name));
    }
  }
}

constexpr std::size_t kQRUNewsCap = 40;

std::vector<std::string> qruNewsPages() {
  return {
      serviceURL(Service::QruWeb, "/eng/news-stories/index.php"),
      serviceURL(Service::QruWeb, "/eng/news-stories/index.php?page=1"),
      serviceURL(Service::QruWeb, "/eng/news-stories/?page=2"),
      serviceURL(Service::QruWeb, "/eng/news-stories/?page=3"),
      serviceURL(Service::QruBare, "/eng/news-stories/index.php"),
      serviceURL(Service::QruEngineering, "/eng/news-stories/index.php"),
      serviceURL(Service::QruWeb, "/eng/index.php"),
  };
}

struct QRUNewsOutcome {
  std::int64_t count = 0;
  std::vector<std::string> attempts;
};

QRUNewsOutcome produceQRUNews(NewsCollector& out, Fetcher& fetcher) {
  QRUNewsOutcome outcome;
  std::unordered_set<std::string> seen;
  for (const std::string& address : qruNewsPages()) {
    FetchReply page = asText(fetcher.getLimitTimeout(address, Fetcher::kDefaultLimit, 15s));
    if (page.failed()) {
      outcome.attempts.push_back(fmt::format("{}: {}", address, page.error->message));
      continue;
    }
    if (!page.ok2xx()) {
      outcome.attempts.push_back(fmt::format("{}: HTTP {}", address, page.status));
      continue;
    }
    std::vector<NewsItem> items = qruEngineeringNewsFromHTML(address, page.text());
    if (items.empty()) {
      outcome.attempts.push_back(
          fmt::format("{}: HTTP {} but no article links parsed", address, page.status));
    }
    for (NewsItem& item : items) {
      std::string urlKey = toLowerUnicode(trimSpace(item.URL));
      if (urlKey.empty() || !seen.insert(std::move(urlKey)).second) continue;
      out.add(std::move(item));
      if (++outcome.count >= static_cast<std::int64_t>(kQRUNewsCap)) return outcome;
    }
  }
  return outcome;
}

void reportQRUNews(App& app, const QRUNewsOutcome& outcome) {
  if (outcome.count > 0) {
    setSource(app, kQRUNewsSourceID, "LIVE",
              fmt::format("Collected {} QRU Engineering news/research signals from official QRU "
                          "news pages",
                          outcome.count),
              outcome.count);
    return;
  }
  std::string message = "No QRU Engineering news items were parsed from official pages";
  if (!outcome.attempts.empty()) {
    std::size_t shown = std::min<std::size_t>(outcome.attempts.size(), 3);
    message += "; " + fmt::format("{}", fmt::join(outcome.attempts.begin(),
                                                  outcome.attempts.begin() + shown, " | "));
  }
  setSource(app, kQRUNewsSourceID, "WARNING", message, 0);
}

}  // namespace

SignalFeed buildNews(App& app, Fetcher& fetcher, const NsfFeeds& feeds) {
  std::vector<NewsItem> prior;
  std::string population;
  {
    std::shared_lock lock(app.mu);
    prior = app.state.News;
    population = matchingPopulationFingerprint(app.state);
  }
  FeedRebuild rebuild(std::move(prior), std::move(population));
  produceFeeds(rebuild, feeds);
  produceForecasts(rebuild, fetcher);
  std::vector<Opportunity> opportunities;
  {
    std::shared_lock lock(app.mu);
    opportunities = app.state.Opportunities;
  }
  produceDearColleagueLetters(rebuild.out, opportunities);
  std::vector<SourceHealth> rows;
  {
    std::shared_lock lock(app.mu);
    rows = app.state.Sources;
  }
  produceFunderPageLinks(rebuild, fetcher, rows);
  const QRUNewsOutcome university = produceQRUNews(rebuild.out, fetcher);
  // A cancelled read may have cut the pages short: what they gave before stays.
  rebuild.settle(university.count == 0 || fetcher.context().err().has_value(), kQRUNewsSource,
                 madeBy("qrunews-"));
  reportQRUNews(app, university);
  std::vector<NewsItem> items = rebuild.out.take();
  sortNewsItems(items);
  return SignalFeed{
      .items = limitNewsPreservingQRU(std::move(items), kNewsMaximum, kQRUNewsReserve),
      .kept = std::move(rebuild.kept)};
}

}  // namespace orvanta
