// The seven producers of the funding-signal feed and the rebuild that runs
// them in order: when two producers yield the same content key, the earlier
// one wins.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <shared_mutex>

#include "core/ids.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "matching/fingerprints.hpp"
#include "refresh/signals.hpp"
#include "refresh/source_health.hpp"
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

void produceFeeds(NewsCollector& out, const std::vector<RssItem>& nsfNews,
                  const std::vector<RssItem>& funding, const std::vector<RssItem>& due) {
  for (const RssItem& r : funding) {
    out.add(feedItem(r, "news-" + stableID({r.GUID, r.Link, r.Title}), "NSF Funding Updates",
                     "New / changed NSF opportunity", 75));
  }
  for (const RssItem& r : due) {
    out.add(feedItem(r, "news-" + stableID({"due", r.GUID, r.Link}), "NSF Upcoming Due Dates",
                     "Upcoming NSF deadline", 70));
  }
  for (const RssItem& r : nsfNews) {
    bool signal = containsAny(toLowerUnicode(r.Title + " " + r.Description),
                              {"funding", "grant", "solicitation", "nofo", "proposal", "investment",
                               "opportunity", "million", "billion"});
    out.add(feedItem(r, "news-" + stableID({"nsfnews", r.GUID, r.Link}), "NSF News",
                     signal ? "Funding signal / agency news" : "NSF news", signal ? 75 : 45));
  }
}

void produceForecasts(NewsCollector& out, Fetcher& fetcher) {
  GgHits found = grantsGovSearch(fetcher, "", "forecasted", "", 0);
  if (!found.ok()) return;
  for (const GgHit& hit : found.hits) {
    NewsItem item;
    item.ID = "forecast-" + hit.ID;
    item.Title = hit.Title;
    item.URL = serviceURL(Service::GrantsWeb, "/search-results-detail/" + hit.ID);
    item.PublishedDate = normalizeLooseDate(hit.OpenDate);
    item.Summary = "Forecasted federal opportunity from " + ggHitAgencyName(hit) +
                   ". Forecasts are planning signals and may change before an official NOFO is "
                   "posted.";
    item.Source = "Grants.gov Forecasts";
    item.Category = "Forecasted opportunity";
    item.SignalStrength = 80;
    item.Forecasted = true;
    out.add(std::move(item));
  }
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

void produceFunderPageLinks(NewsCollector& out, Fetcher& fetcher,
                            const std::vector<SourceHealth>& rows) {
  for (const SourceHealth& row : rows) {
    if (isCoupledRefreshSource(row.ID)) continue;
    FetchReply page = asText(fetcher.get(row.URL));
    if (!page.ok2xx()) continue;
    std::size_t handed = 0;
    for (const AnchorPair& link : anchorPairs(row.URL, page.text())) {
      if (handed >= kFunderLinksPerPage) break;
      if (!isFunderUpdateLabel(link.Label)) continue;
      NewsItem item;
      item.ID = "source-news-" + stableID({row.ID, link.URL});
      item.Title = link.Label;
      item.URL = link.URL;
      item.Source = row.Name;
      item.Category = "Funder update / signal";
      item.Summary =
          "Update discovered on the official funder source page. Review for a new call, changed "
          "cycle, or upcoming opportunity.";
      item.SignalStrength = 58;
      out.add(std::move(item));
      ++handed;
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

std::vector<NewsItem> buildNews(App& app, Fetcher& fetcher, const std::vector<RssItem>& nsfNews,
                                const std::vector<RssItem>& funding,
                                const std::vector<RssItem>& due) {
  std::vector<NewsItem> prior;
  std::string population;
  {
    std::shared_lock lock(app.mu);
    prior = app.state.News;
    population = matchingPopulationFingerprint(app.state);
  }
  NewsCollector out(prior, std::move(population));
  produceFeeds(out, nsfNews, funding, due);
  produceForecasts(out, fetcher);
  std::vector<Opportunity> opportunities;
  {
    std::shared_lock lock(app.mu);
    opportunities = app.state.Opportunities;
  }
  produceDearColleagueLetters(out, opportunities);
  std::vector<SourceHealth> rows;
  {
    std::shared_lock lock(app.mu);
    rows = app.state.Sources;
  }
  produceFunderPageLinks(out, fetcher, rows);
  reportQRUNews(app, produceQRUNews(out, fetcher));
  std::vector<NewsItem> items = out.take();
  sortNewsItems(items);
  return limitNewsPreservingQRU(std::move(items), kNewsMaximum, kQRUNewsReserve);
}

}  // namespace orvanta
