/*
 * Merges newly produced news items with a prior feed, turns the anchors of a university news page
 * into such items, and sorts and cuts a finished list. In the collector, new items and kept prior
 * ones go through the same accept step, so they share one set of content keys and one output list.
 * Fresh items have to be added before keepPrior runs, since it fills in only what is still absent.
 * The cut relies on a list that is already sorted, and sorts again once it has swapped items in.
 */
#include "refresh/signals.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <re2/re2.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "matching/fingerprints.hpp"
#include "refresh/opportunity_tags.hpp"
#include "sources/page_links.hpp"

namespace orvanta {
namespace {

constexpr std::size_t kQRUPageItemCap = 30;
// Compared with the label's size in bytes, so a link reading "Read more" (9) is passed over.
constexpr std::size_t kQRULabelMinimum = 15;

}  // namespace

std::string newsContentKey(const NewsItem& item) { return norm(item.URL + "|" + item.Title); }

NewsCollector::NewsCollector(std::vector<NewsItem> prior, std::string populationFingerprint)
    : prior_(std::move(prior)), population_(std::move(populationFingerprint)) {
  // On a repeated id or key the later prior item wins. The stored positions stay valid because
  // prior_ is not changed after construction.
  for (std::size_t p = 0; p < prior_.size(); ++p) {
    priorByID_.insert_or_assign(prior_[p].ID, p);
    priorByKey_.insert_or_assign(newsContentKey(prior_[p]), p);
  }
}

void NewsCollector::carryOver(const NewsItem& prior, NewsItem& item) const {
  copyUserMarks(prior, item);
  // The fingerprint is recomputed from the new item and the current population, so a change in
  // either drops the old matches; the user's marks are already copied by then.
  if (prior.MatchFingerprint.empty() ||
      prior.MatchFingerprint != newsMatchFingerprint(population_, item)) {
    return;
  }
  item.FacultyMatches = prior.FacultyMatches;
  item.DepartmentIDs = prior.DepartmentIDs;
  item.MatchFingerprint = prior.MatchFingerprint;
  // Takes the higher value: 35 produced against 80 before gives 80, while 65 against 35 stays 65.
  item.SignalStrength = std::max(item.SignalStrength, prior.SignalStrength);
}

void NewsCollector::accept(std::string key, NewsItem item) {
  accepted_.insert(std::move(key));
  acceptedIDs_.insert(item.ID);
  items_.push_back(std::move(item));
}

bool NewsCollector::add(NewsItem item) {
  std::string key = newsContentKey(item);
  if (key.empty() || accepted_.contains(key)) return false;
  const NewsItem* prior = nullptr;
  // The id is tried first, so a retitled item still finds its prior; the content key covers an
  // item whose id changed.
  if (auto byID = priorByID_.find(item.ID); byID != priorByID_.end()) {
    prior = &prior_[byID->second];
  } else if (auto byKey = priorByKey_.find(key); byKey != priorByKey_.end()) {
    prior = &prior_[byKey->second];
  }
  if (prior) carryOver(*prior, item);
  accept(std::move(key), std::move(item));
  return true;
}

std::int64_t NewsCollector::keepPrior(const std::function<bool(const NewsItem&)>& ofProducer) {
  std::int64_t kept = 0;
  for (const NewsItem& p : prior_) {
    if (!ofProducer(p)) continue;
    std::string key = newsContentKey(p);
    // Accepted items include those kept by an earlier call, so overlapping producers do not keep
    // or count one twice.
    if (key.empty() || accepted_.contains(key) || acceptedIDs_.contains(p.ID)) continue;
    accept(std::move(key), p);
    ++kept;
  }
  return kept;
}

std::string keptSignalsMessage(const std::vector<KeptSignals>& kept) {
  if (kept.empty()) return "";
  std::vector<std::string> parts;
  for (const KeptSignals& k : kept) parts.push_back(fmt::format("{} ({})", k.producer, k.count));
  return fmt::format("Prior signals kept where a producer could not be read: {}",
                     fmt::join(parts, " \u00b7 "));
}

std::string qruEngineeringNewsDateFromURL(std::string_view url) {
  // The month needs its closing slash and must be 01 to 12: "/eng/news-stories/2025/03/" gives
  // "2025-03", while "/2025/13/" gives an empty date.
  static const RE2 kDateRE("/eng/news-stories/(20\\d{2})/(0[1-9]|1[0-2])/");
  std::string year, month;
  if (!RE2::PartialMatch(toLowerUnicode(url), kDateRE, &year, &month)) return "";
  return year + "-" + month;
}

bool isQRUEngineeringNewsItem(const NewsItem& item) {
  return toLowerUnicode(item.ID).starts_with("qrunews-") ||
         toLowerUnicode(trimSpace(item.Source)) == toLowerUnicode(kQRUNewsSource);
}

std::vector<NewsItem> qruEngineeringNewsFromHTML(std::string_view pageURL, std::string_view html) {
  std::vector<NewsItem> out;
  for (const AnchorPair& link : anchorPairs(pageURL, html)) {
    // Counts items taken, not anchors seen, so skipped links do not use up the cap.
    if (out.size() >= kQRUPageItemCap) break;
    std::string lowerURL = toLowerUnicode(link.URL);
    bool article = containsAny(lowerURL, {"/eng/news-stories/", "/eng/news/"}) &&
                   lowerURL.find("index.php") == std::string::npos;
    if (!article || link.Label.size() < kQRULabelMinimum) continue;
    NewsItem item;
    // Built from the address alone, so a new title leaves the id unchanged and the collector can
    // still find the prior item.
    item.ID = "qrunews-" + stableID({link.URL});
    item.Title = link.Label;
    item.URL = link.URL;
    item.PublishedDate = qruEngineeringNewsDateFromURL(link.URL);
    item.Source = std::string(kQRUNewsSource);
    item.Summary =
        "QRU College of Engineering news item; use as a local signal for funded themes, "
        "collaborators, and emerging research priorities.";
    bool funding = containsAny(toLowerUnicode(link.Label), {"grant", "funding", "award", "nsf",
                                                            "nih", "doe", "darpa", "research"});
    item.Category = funding ? "QRU funding / research signal" : "QRU Engineering news";
    item.SignalStrength = funding ? 65 : 35;
    out.push_back(std::move(item));
  }
  return out;
}

void sortNewsItems(std::vector<NewsItem>& items) {
  std::ranges::stable_sort(items, [](const NewsItem& a, const NewsItem& b) {
    // As text, "2025-03-14" is greater than "2025-03", so a month-only date follows the full dates
    // of its month.
    if (a.PublishedDate != b.PublishedDate) return a.PublishedDate > b.PublishedDate;
    return a.SignalStrength > b.SignalStrength;
  });
}

std::vector<NewsItem> limitNewsPreservingQRU(std::vector<NewsItem> items, std::int64_t maximum,
                                             std::int64_t reserve) {
  // A maximum of zero or less means no limit.
  if (maximum <= 0 || items.size() <= static_cast<std::size_t>(maximum)) return items;
  const auto max = static_cast<std::size_t>(maximum);
  auto university = [](const std::vector<NewsItem>& list, std::size_t from, std::size_t to) {
    return static_cast<std::int64_t>(
        std::count_if(list.begin() + from, list.begin() + to, isQRUEngineeringNewsItem));
  };
  std::vector<NewsItem> selected(items.begin(), items.begin() + max);
  // With 60 university items in all, 25 of them above the cut and a reserve of 40, need is min(60,
  // 40) - 25 = 15.
  std::int64_t need =
      std::min(university(items, 0, items.size()), reserve) - university(selected, 0, max);
  if (need <= 0) return selected;
  std::ptrdiff_t place = static_cast<std::ptrdiff_t>(max) - 1;
  // Goes down the cut-off items in rank order while place climbs from the bottom, so the best of
  // them replace the weakest others.
  for (std::size_t i = max; i < items.size() && need > 0; ++i) {
    if (!isQRUEngineeringNewsItem(items[i])) continue;
    while (place >= 0 && isQRUEngineeringNewsItem(selected[place])) --place;
    // No other item is left to replace, as when the reserve exceeds the maximum.
    if (place < 0) break;
    selected[place] = std::move(items[i]);
    --place;
    --need;
  }
  // The swapped-in items sit in the slots of those they replaced, out of order until this sort.
  sortNewsItems(selected);
  return selected;
}

}  // namespace orvanta
