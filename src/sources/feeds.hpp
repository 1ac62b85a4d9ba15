#pragma once

// RSS 2.0 and Atom feeds, and the NSF feeds read through the site's feed
// catalogue page.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace orvanta {

class Fetcher;

// One feed item. An Atom entry maps summary to Description, updated to
// PubDate and id to GUID.
struct RssItem {
  std::string Title;
  std::string Link;
  std::string Description;
  std::string PubDate;
  std::string GUID;

  bool operator==(const RssItem&) const = default;
};

// The items of a feed document: RSS items under its channel element first,
// then the Atom entries directly under its root, each in document order.
// Item links other than http(s) are left empty.
Result<std::vector<RssItem>> parseFeed(std::string_view xml);

// Fetches a feed and reads it; a non-2xx status is the error "HTTP <status>".
Result<std::vector<RssItem>> readFeed(Fetcher& fetcher, std::string_view url);

struct NsfFeeds {
  std::vector<RssItem> funding;       // funding-announcement feed
  std::vector<RssItem> upcoming;      // upcoming-deadline feed
  std::vector<RssItem> news;          // news feed
  std::vector<std::string> warnings;  // one per failed read, in the order of the reads
  // Whether each feed was read; a feed the catalogue page does not link to
  // counts as unread.
  bool fundingRead = false;
  bool upcomingRead = false;
  bool newsRead = false;
};

// Reads the funding-announcement feed, then the feed catalogue page and the
// upcoming-deadline and news feeds it links to. Failures become warnings.
NsfFeeds nsfFeedsWithHealth(Fetcher& fetcher);

// The calendar date a feed's date names, in the text's own zone, as
// "YYYY-MM-DD"; RFC 1123 (numeric zone, zone name, one-digit day) and
// RFC 3339 are tried before the loose reading; empty when nothing reads.
std::string parseFeedDate(std::string_view text);

}  // namespace orvanta
