#pragma once

// The NSF web catalog: robots.txt names the sitemaps, the sitemaps (plain or
// gzip) name the site's pages, and the funding-opportunity pages among them
// are fetched and read into records, current or archived.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

class Fetcher;

// Counters of one sitemap crawl.
struct NsfSitemapStats {
  std::int64_t RobotsSitemaps = 0;  // sitemaps robots.txt declared; 0 when it failed
  std::int64_t SitemapFiles = 0;    // sitemap files fetched with a 2xx reply
  std::int64_t SitemapErrors = 0;   // files that failed to fetch, decompress or parse

  bool operator==(const NsfSitemapStats&) const = default;
};

struct NsfSitemapCrawl {
  std::vector<std::string> urls;  // funding-page URLs, sorted by bytes
  NsfSitemapStats stats;          // filled in every case
  std::optional<Error> error;
};

struct SitemapLocs {
  std::vector<std::string> locs;  // trimmed, non-empty, document order
  std::optional<Error> error;     // an XML error; locs then hold those read before it
};

struct NsfCatalog {
  std::vector<Opportunity> current;
  std::vector<Opportunity> archived;  // pages that are archived and not current
  std::int64_t fetchErrors = 0;
  // Pages that said nothing of their call: not read, or read without a
  // title, a status or any date (an empty or maintenance page, one cut
  // short). Their calls are unconfirmed, not gone.
  std::vector<std::string> unread{};
};

// Called with (pages done, pages in all) every 10 pages and at the end, from
// several worker threads at once.
using NsfCatalogProgress = std::function<void(std::size_t done, std::size_t total)>;

// The NSF sitemaps robots.txt declares, or why there are none.
Result<std::vector<std::string>> nsfRobotsSitemaps(Fetcher& fetcher);
// Crawls the sitemaps first-in first-out (at most 2,500 files of at most
// 100 MiB, also after decompression) from robots.txt's roots, or from the
// site's two fixed sitemaps when robots.txt fails. ctx is checked between
// files; when it ends, the URLs found so far come back with its error.
NsfSitemapCrawl nsfSitemapURLs(Fetcher& fetcher, const Context& ctx);
// Fetches the preferred candidates on 12 workers and reads each page.
NsfCatalog nsfCatalogFromSitemap(Fetcher& fetcher, const std::vector<std::string>& fundingURLs,
                                 const NsfCatalogProgress& progress = {});

// The "Sitemap:" lines of robots.txt that point to the NSF site, without
// repeats, sorted.
std::vector<std::string> parseRobotsSitemaps(std::string_view robots);
// The texts of every loc element of a sitemap or sitemap index.
SitemapLocs parseSitemapLocs(std::string_view xml);

// An http(s) URL whose host is the NSF site's host or one under it.
bool isOnNSFSite(std::string_view url);
bool looksLikeSitemapURL(std::string_view url);
// A funding-opportunity page of the NSF site (not a listing, export or help page).
bool isNSFFundingURL(std::string_view url);
std::vector<std::string> keysSorted(const std::unordered_set<std::string>& keys);
// Solicitations, programme descriptions, letters and top-level programme
// pages, without repeats; the input itself when none of it qualifies.
std::vector<std::string> preferredNSFCandidates(const std::vector<std::string>& urls);

}  // namespace orvanta
