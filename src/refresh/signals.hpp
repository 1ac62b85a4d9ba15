#pragma once

// The funding-signal feed: items that point to funding before or beside a
// formal opportunity record, rebuilt whole on every refresh.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/app.hpp"
#include "refresh/opportunity_records.hpp"
#include "sources/feeds.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {

inline constexpr std::string_view kQRUNewsSource = "QRU College of Engineering";
inline constexpr std::string_view kQRUNewsSourceID = "qru-eng-news";
inline constexpr std::size_t kNewsMaximum = 1000;
inline constexpr std::size_t kQRUNewsReserve = 40;

// Collects produced items: the first item per content key wins, and an item a
// prior feed already held keeps the user's marks and, while its match
// fingerprint still holds, its matches and raised strength.
class NewsCollector {
 public:
  NewsCollector(std::vector<NewsItem> prior, std::string populationFingerprint);

  // Returns whether the item was kept.
  bool add(NewsItem item);
  // Keeps, as they were, the prior items of a producer that failed and that
  // nothing produced again (by id or content key). Returns how many.
  std::int64_t keepPrior(const std::function<bool(const NewsItem&)>& ofProducer);
  std::vector<NewsItem> take() { return std::move(items_); }

 private:
  void carryOver(const NewsItem& prior, NewsItem& item) const;
  void accept(std::string key, NewsItem item);

  std::vector<NewsItem> prior_;
  std::unordered_map<std::string, std::size_t> priorByID_;   // positions in prior_
  std::unordered_map<std::string, std::size_t> priorByKey_;  // positions in prior_
  std::unordered_set<std::string> accepted_;
  std::unordered_set<std::string> acceptedIDs_;
  std::string population_;
  std::vector<NewsItem> items_;
};

// The content key of an item: norm(url + "|" + title).
std::string newsContentKey(const NewsItem& item);

// A producer that could not be read this time and the prior items it kept.
struct KeptSignals {
  std::string producer;  // the source name its items carry
  std::int64_t count = 0;
};

struct SignalFeed {
  std::vector<NewsItem> items;    // sorted and limited
  std::vector<KeptSignals> kept;  // in producer order; only producers that kept items
};

// Rebuilds the feed from the seven producers and the state's prior feed;
// reports the university news row. A producer that fails (a feed not read, a
// failed forecast search, a funder page not read, no university item or a
// cancelled read) keeps its prior items with their marks and matches. The
// caller must not hold app.mu.
SignalFeed buildNews(App& app, Fetcher& fetcher, const NsfFeeds& feeds);

// What the feed says about producers that kept prior items; empty when none did.
std::string keptSignalsMessage(const std::vector<KeptSignals>& kept);

// The university news items of one page, at most 30.
std::vector<NewsItem> qruEngineeringNewsFromHTML(std::string_view pageURL, std::string_view html);
// "2025-03" from a university news address, else empty.
std::string qruEngineeringNewsDateFromURL(std::string_view url);
bool isQRUEngineeringNewsItem(const NewsItem& item);

// Newest publishedDate first (byte order; empty last), then higher strength.
void sortNewsItems(std::vector<NewsItem>& items);
// Cuts a sorted list to maximum items while keeping up to reserve university
// items, which take the places of the lowest-ranked other items.
std::vector<NewsItem> limitNewsPreservingQRU(std::vector<NewsItem> items, std::int64_t maximum,
                                             std::int64_t reserve);

}  // namespace orvanta
