/*
 * Finds funding-opportunity pages through the site's sitemaps and reads them into records, in two
 * stages. nsfSitemapURLs starts from the sitemaps robots.txt declares, or from two fixed ones, and
 * walks them breadth-first, sorting each loc into sitemaps still to visit and funding pages to
 * keep. nsfCatalogFromSitemap takes such a URL list, narrows it with preferredNSFCandidates and
 * reads the pages on parallel workers, so the Fetcher passed to it must bear concurrent calls. A
 * sitemap or page that cannot be fetched is counted and the run goes on.
 */
#include "sources/nsf_catalog.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <thread>

#include "core/dates.hpp"
#include "core/log.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "core/xml_stream.hpp"
#include "sources/fetcher.hpp"
#include "sources/gzip_stream.hpp"
#include "sources/nsf_page.hpp"

namespace orvanta {
namespace {

constexpr std::size_t kMaxSitemaps = 2500;
constexpr std::size_t kSitemapCap = 104'857'600;  // 100 MiB, fetched and decompressed
constexpr std::size_t kCatalogWorkers = 12;
constexpr std::string_view kFundingMarker = "/funding/opportunities/";

// Judges by the two gzip magic bytes, not by the address, so a .gz file that arrives already
// unpacked is read as plain XML. The casts are needed because 0x8B in a signed char is negative
// and would not equal the constant.
bool isGzip(std::string_view body) {
  return body.size() > 2 && static_cast<unsigned char>(body[0]) == 0x1F &&
         static_cast<unsigned char>(body[1]) == 0x8B;
}

// The decompressed bytes, silently cut at cap.
Result<std::string> gunzipCapped(std::string_view body, std::size_t cap) {
  GzipStream gz;
  std::string out;
  bool full = false;
  bool ok = gz.feed(body, [&](std::string_view chunk) {
    // out never grows past cap, so the subtraction cannot wrap. With cap 10 and 8 bytes held, a
    // 5-byte chunk adds only 2, full becomes true, and the false returned below asks feed to stop.
    out.append(chunk.substr(0, cap - out.size()));
    full = out.size() >= cap;
    return !full;
  });
  if (!ok) return fail(gz.error());
  // A stream stopped at the cap has not reached its end, so completeness is demanded only when the
  // cap was not hit.
  if (!full && !gz.complete()) return fail("gzip: unexpected end of data");
  return out;
}

std::vector<std::string> rootSitemaps(Fetcher& fetcher, NsfSitemapStats& stats,
                                      std::optional<Error>& robotsError) {
  auto declared = nsfRobotsSitemaps(fetcher);
  if (declared) {
    stats.RobotsSitemaps = static_cast<std::int64_t>(declared->size());
    return *declared;
  }
  // Kept instead of returned, because the crawl goes on with the fixed sitemaps and reports this
  // error only if they lead to no funding page.
  robotsError = declared.error();
  return {serviceURL(Service::NsfWeb, "/sitemap.xml"),
          serviceURL(Service::NsfWeb, "/sitemap-s3.xml")};
}

// The loc texts of one sitemap file, or why the file does not count.
Result<std::vector<std::string>> readSitemapFile(const FetchReply& reply) {
  std::string_view body = reply.text();
  std::string unpacked;
  if (isGzip(body)) {
    auto plain = gunzipCapped(body, kSitemapCap);
    if (!plain) return Unexpected(plain.error());
    unpacked = std::move(*plain);
    body = unpacked;
  }
  SitemapLocs parsed = parseSitemapLocs(body);
  // An XML error rejects the whole file: the locs read before it are dropped, although
  // parseSitemapLocs hands them back.
  if (parsed.error) return Unexpected(*parsed.error);
  return std::move(parsed.locs);
}

struct CatalogPage {
  std::optional<Opportunity> record;
  bool archived = false;
  bool fetchFailed = false;
  bool unread = false;  // the page said nothing of its call
};

// The two status tests are independent, and current wins when both hold. Without either status the
// parsed record is not returned; it only helps to decide whether the page counts as unread.
CatalogPage readCatalogPage(Fetcher& fetcher, const std::string& url) {
  FetchReply reply = asText(fetcher.get(url));
  if (!reply.ok2xx()) return {.fetchFailed = true, .unread = true};
  std::string text = stripHTML(reply.text());
  bool current = isNSFCurrentOpportunity(text);
  bool archived = isNSFArchivedOpportunity(text);
  auto record = parseNSFPage(url, reply.text(), text);
  // Neither current nor archived, the page closes its call only when it is
  // the call's page (its title) read with the call's dates, all gone by.
  if (!current && !archived) return {.unread = !record || !mentionsDate(text)};
  if (!record) return {.unread = true};
  if (current) return {std::move(record)};
  // parseNSFPage marks every record Open, so the archived state has to be written over it here.
  record->Status = "Archived";
  record->Historical = true;
  record->NextActionLabel = "Archived NSF opportunity";
  return {std::move(record), true};
}

}  // namespace

std::vector<std::string> parseRobotsSitemaps(std::string_view robots) {
  static const RE2 re(R"((?i)\s*Sitemap:\s*(https?://\S+)\s*)");
  std::unordered_set<std::string> found;
  std::size_t start = 0;
  // The bound includes robots.size() so that a last line without a newline is read too. For 10
  // bytes and no newline, end is 10, start becomes 11 and the loop stops.
  while (start <= robots.size()) {
    std::size_t end = std::min(robots.find('\n', start), robots.size());
    re2::StringPiece line(robots.data() + start, end - start), url;
    if (RE2::FullMatch(line, re, &url)) {
      std::string u = trimSpace(std::string_view(url.data(), url.size()));
      if (isOnNSFSite(u)) found.insert(std::move(u));
    }
    start = end + 1;
  }
  return keysSorted(found);
}

Result<std::vector<std::string>> nsfRobotsSitemaps(Fetcher& fetcher) {
  FetchReply reply = asText(fetcher.get(serviceURL(Service::NsfWeb, "/robots.txt")));
  if (reply.failed()) return fail(*reply.error);
  if (!reply.ok2xx()) return fail(fmt::format("robots.txt HTTP {}", reply.status));
  auto urls = parseRobotsSitemaps(reply.text());
  // An empty list is an error so that rootSitemaps turns to the fixed sitemaps; a successful
  // result holds at least one URL.
  if (urls.empty()) return fail("robots.txt declared no NSF sitemaps");
  return urls;
}

SitemapLocs parseSitemapLocs(std::string_view xmlText) {
  SitemapLocs out;
  XmlStream xml(xmlText);
  while (true) {
    auto more = xml.next();
    if (!more) {
      out.error = more.error();
      return out;
    }
    if (!*more) return out;
    if (!xml.isStart() || asciiLower(xml.localName()) != "loc") continue;
    auto text = xml.readText();
    if (!text) {
      out.error = text.error();
      return out;
    }
    std::string loc = trimSpace(*text);
    if (!loc.empty()) out.locs.push_back(std::move(loc));
  }
}

NsfSitemapCrawl nsfSitemapURLs(Fetcher& fetcher, const Context& ctx) {
  NsfSitemapCrawl crawl;
  std::optional<Error> robotsError;
  std::deque<std::string> queue;
  for (std::string& root : rootSitemaps(fetcher, crawl.stats, robotsError))
    queue.push_back(std::move(root));
  std::unordered_set<std::string> visited, funding;

  while (!queue.empty() && visited.size() < kMaxSitemaps) {
    if (auto ended = ctx.err()) {
      crawl.urls = keysSorted(funding);
      crawl.error = ended;
      return crawl;
    }
    std::string url = std::move(queue.front());
    queue.pop_front();
    // A sitemap can be queued several times before its first visit. This insert keeps it from
    // being fetched twice and so ends loops between indexes that name each other.
    if (!visited.insert(url).second) continue;
    FetchReply reply = fetcher.getLimit(url, kSitemapCap);
    if (!reply.ok2xx()) {
      ++crawl.stats.SitemapErrors;
      continue;
    }
    // Counted before the content is read, so a file that fails to unpack or parse appears in both
    // SitemapFiles and SitemapErrors.
    ++crawl.stats.SitemapFiles;
    auto locs = readSitemapFile(reply);
    if (!locs) {
      ++crawl.stats.SitemapErrors;
      continue;
    }
    for (std::string& loc : *locs) {
      // The sitemap test comes first, so a funding address ending in .xml is followed, not kept. A
      // sitemap on another host falls through to isNSFFundingURL, which refuses it for its host.
      if (looksLikeSitemapURL(loc) && isOnNSFSite(loc)) {
        if (!visited.contains(loc)) queue.push_back(std::move(loc));
      } else if (isNSFFundingURL(loc)) {
        funding.insert(std::move(loc));
      }
    }
  }

  crawl.urls = keysSorted(funding);
  if (crawl.urls.empty()) {
    crawl.error =
        robotsError
            ? Error(fmt::format("robots.txt failed ({}) and sitemap recovery found no funding URLs",
                                robotsError->text()))
            : Error("robots-discovered NSF sitemaps contained no funding URLs");
  }
  return crawl;
}

bool isOnNSFSite(std::string_view url) {
  auto u = parseURL(trimSpace(url));
  if (!u || (u->scheme != "http" && u->scheme != "https") || u->host.empty()) return false;
  std::string host = asciiLower(u->host) + (u->port.empty() ? "" : ":" + u->port);
  // The bare domain and every subdomain count (nsf.gov, www.nsf.gov, new.nsf.gov).
  std::string domain = serviceHost(Service::NsfWeb);
  if (domain.starts_with("www.")) domain.erase(0, 4);
  // The leading dot keeps out hosts that merely end in the same letters: for the domain nsf.gov,
  // new.nsf.gov passes and examplensf.gov does not.
  return host == domain || host.ends_with("." + domain);
}

bool looksLikeSitemapURL(std::string_view url) {
  std::string l = asciiLower(url.substr(0, url.find('?')));
  return l.ends_with(".xml") || l.ends_with(".xml.gz") || l.contains("/sitemap");
}

bool isNSFFundingURL(std::string_view url) {
  std::string l = asciiLower(url);
  return isOnNSFSite(url) && l.contains(kFundingMarker) &&
         !containsAny(l, {"search-tips", "csvexport", "opportunities-unavailable",
                          "/funding/opportunities?"});
}

// The set has no defined order; sorting gives the same list for the same URLs on every run.
std::vector<std::string> keysSorted(const std::unordered_set<std::string>& keys) {
  std::vector<std::string> sorted(keys.begin(), keys.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

std::vector<std::string> preferredNSFCandidates(const std::vector<std::string>& urls) {
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (const std::string& url : urls) {
    std::string l = asciiLower(url);
    std::string tail;
    // tail is the path below the marker without query or outer slashes. An address ending in
    // /funding/opportunities/abc/ gives abc and is kept; one ending in abc/def is dropped unless a
    // keyword matches. Without the marker tail stays empty, which also passes.
    if (auto at = l.find(kFundingMarker); at != std::string::npos) {
      std::string_view rest = std::string_view(l).substr(at + kFundingMarker.size());
      rest = rest.substr(0, rest.find('?'));
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
      tail = rest;
    }
    bool keep =
        containsAny(l, {"/solicitation", "/program-description", "/dear-colleague", "/dcl-"}) ||
        !tail.contains("/");
    if (keep && seen.insert(url).second) kept.push_back(url);
  }
  return kept.empty() ? urls : kept;
}

NsfCatalog nsfCatalogFromSitemap(Fetcher& fetcher, const std::vector<std::string>& fundingURLs,
                                 const NsfCatalogProgress& progress) {
  const std::vector<std::string> candidates = preferredNSFCandidates(fundingURLs);
  NsfCatalog catalog;
  if (candidates.empty()) return catalog;
  // Each page has its own slot, so workers share nothing but two counters,
  // and the lists come out in candidate order however the fetches finish.
  std::vector<CatalogPage> pages(candidates.size());
  std::atomic<std::size_t> next{0}, done{0};
  auto work = [&] {
    // next++ hands each index to one worker, so no slot has two writers; a worker leaves when it
    // draws an index past the end.
    for (std::size_t i; (i = next++) < candidates.size();) {
      try {
        pages[i] = readCatalogPage(fetcher, candidates[i]);
        // Each increment yields a different count, so no count is reported twice, though calls may
        // arrive out of order. When 23 pages are read, the reports are 10, 20 and 23.
        std::size_t count = ++done;
        if (progress && (count % 10 == 0 || count == candidates.size()))
          progress(count, candidates.size());
      } catch (const std::exception& e) {
        ORV_LOG("NSF catalog page {}: {}", candidates[i], e.what());
      }
    }
  };
  {
    // A jthread joins when destroyed, so leaving this block waits for the workers; pages must not
    // be read before that.
    std::vector<std::jthread> workers;
    for (std::size_t k = 0; k < std::min(kCatalogWorkers, candidates.size()); ++k)
      workers.emplace_back(work);
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    CatalogPage& page = pages[i];
    if (page.fetchFailed) ++catalog.fetchErrors;
    if (page.unread) catalog.unread.push_back(candidates[i]);
    if (!page.record) continue;
    (page.archived ? catalog.archived : catalog.current).push_back(std::move(*page.record));
  }
  return catalog;
}

}  // namespace orvanta
