// The Board of Regents crawl: the seed pages, one discovery pass over the
// programme pages they link, and the status and message of the collection.

#include "sources/bor_sources.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

#include "core/dates.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "sources/fetcher.hpp"
#include "sources/page_links.hpp"

namespace orvanta {
namespace {

constexpr std::size_t kPageLimit = 31'457'280;  // 30 MiB
constexpr std::chrono::seconds kPageTimeout{10};
constexpr std::size_t kFetchWorkers = 5;
// Caps the second pass. With the 18 seeds, one refresh asks for at most 48 pages.
constexpr std::size_t kMaxDiscovered = 30;

// Only the path is fixed here. serviceURL adds the host, so the seeds follow the configured site.
struct Seed {
  Service site;
  std::string_view path;
};

// "opportunties" is how the Board's own address spells it.
constexpr Seed kSeeds[] = {
    {Service::BorBoard, "/programs/"},
    {Service::BorBoard, "/programs/borsf-programs/"},
    {Service::BorBoard, "/programs/borsf-programs/research-development/"},
    {Service::BorBoard, "/programs/borsf-programs/enhancement/"},
    {Service::BorBoard, "/programs/borsf-programs/recruitment-of-superior-graduate-students/"},
    {Service::BorBoard, "/programs/borsf-programs/endowment-matching/"},
    {Service::BorBoard, "/downloads_page/rfps-policies-forms/"},
    {Service::BorBoard, "/bv-epscor-2/epscor-programs/"},
    {Service::BorBoard, "/bv-epscor-2/epscor-programs/bv-next-funding-opportunties/"},
    {Service::BorBoard, "/bv-epscor-2/epscor-programs/bvmda-seed-funding/"},
    {Service::BorBoard, "/bv-epscor-2/epscor-programs/links-with-industry-and-national-labs-link/"},
    {Service::BorBoard, "/bv-epscor-2/epscor-programs/sure/"},
    {Service::BorBoard, "/bv-epscor-2/epscor-programs/nasa-epscor/"},
    {Service::BorAlliance, "/research/funding-opportunities/"},
    {Service::BorNasaEpscor, "/"},
    {Service::BorNasaEpscor, "/research-implementation/"},
    {Service::BorNasaEpscor, "/rid-research-awards-program/"},
    {Service::BorNasaEpscor, "/rapid-response-research/"},
};

// The Board's three sites. Each decides only for the calls on its own pages:
// one site's pages without a call say nothing of another's calls.
struct BorSite {
  Service service;
  std::string_view name;
};
// The order is shared with CrawlTally::sites, where the same index holds a site's tally. Entry 0
// must stay the Board, because siteIndex falls back to it. The names appear in the collection
// message.
constexpr BorSite kSites[] = {{Service::BorBoard, "research-programs site"},
                              {Service::BorAlliance, "BVMDA site"},
                              {Service::BorNasaEpscor, "NASA EPSCoR site"}};

// What the pages read of one site said of its calls.
struct SiteTally {
  int read = 0;
  // A page named a call with its date, mapped an RFP, or said that no cycle
  // is open: the site's word on its calls.
  bool spoke = false;
};

// A page on none of the three sites is counted under the Board, so the result is always a valid
// index.
std::size_t siteIndex(std::string_view url) {
  for (std::size_t i = 0; i < std::size(kSites); ++i)
    if (borOnSite(url, kSites[i].service)) return i;
  return 0;
}

// What the pages of both passes add up to.
struct CrawlTally {
  // Both passes add to one tally, so read plus failed is the number of pages tried.
  int read = 0;
  int failed = 0;
  std::array<SiteTally, std::size(kSites)> sites{};
  bool borsfReached = false;
  bool epscorReached = false;
  // Addresses of pages read so far, used to keep them out of discovered.
  std::set<std::string> readPages;
  std::map<std::string, std::string> catalogue;  // programme key -> RFP link
  std::vector<Opportunity> live;
  std::vector<std::string> discovered;
};

// A blank body counts as a failure even with status 200. Otherwise an empty reply would count as a
// page read and could make its site look as if it had no calls.
bool pageFailed(const BorFetchedPage& page) {
  return page.Err || page.Code < 200 || page.Code > 299 || trimSpace(page.Raw).empty();
}

// Notes which of the two programme families had a page read; collectionStatus wants both. An
// address with "bv-epscor" counts for EPSCoR, as do the alliance and NASA sites. The Board's other
// pages under "/programs/" and its RFP catalogue count for BoRSF.
void markBranches(std::string_view pageURL, CrawlTally& tally) {
  std::string url = toLowerUnicode(pageURL);
  bool onBoardPrograms =
      url.find(serviceHost(Service::BorBoard) + "/programs/") != std::string::npos;
  bool epscor = url.find("bv-epscor") != std::string::npos;
  if (containsAny(url, {"borsf-programs", "rfps-policies-forms"}) || (onBoardPrograms && !epscor)) {
    tally.borsfReached = true;
  }
  if (epscor || url.find(serviceHost(Service::BorAlliance)) != std::string::npos ||
      url.find(serviceHost(Service::BorNasaEpscor)) != std::string::npos) {
    tally.epscorReached = true;
  }
}

// Takes one fetched page into the tally. A failed page is only counted: it marks no branch and
// adds nothing to its site, so it cannot pass for a page without calls.
void consumePage(const BorFetchedPage& page, TimePoint now, const SourceHealth& source,
                 CrawlTally& tally) {
  if (pageFailed(page)) {
    ++tally.failed;
    return;
  }
  ++tally.read;
  markBranches(page.URL, tally);
  tally.readPages.insert(page.URL);
  SiteTally& site = tally.sites[siteIndex(page.URL)];
  ++site.read;
  // Only the catalogue page is searched for table rows. A mapped link also counts as the site's
  // word on its calls, even if no section there names one.
  if (toLowerUnicode(page.URL).find("rfps-policies-forms") != std::string::npos) {
    for (auto& [key, link] : borRFPCatalogLinks(page.URL, page.Raw)) {
      tally.catalogue[key] = link;
      site.spoke = true;
    }
  }
  for (const auto& card : borHeadingCards(page.URL, page.Raw)) {
    // The |= keeps an earlier true, so one telling section is enough for the whole site. This test
    // and the one for a record are separate: a section may show that the site speaks and still
    // yield no call.
    site.spoke |= borCardNamesCall(card);
    if (auto call = borCardCall(card, now, source)) tally.live.push_back(std::move(*call));
  }
  // A page that says no cycle is open explains an empty result, so its site is not reported as
  // silent.
  site.spoke |= saysNoOpenCycle(lowerPlainText(page.Raw));
  for (const auto& a : anchorPairs(page.URL, page.Raw)) {
    // Drops only pages read before this point. Repeats and seeds not yet consumed can still be
    // added, and discoveryTargets removes them.
    if (borDiscoveryCandidateURL(a.URL, a.Label) && !tally.readPages.contains(a.URL)) {
      tally.discovered.push_back(a.URL);
    }
  }
}

void consumePages(const std::vector<BorFetchedPage>& pages, TimePoint now,
                  const SourceHealth& source, CrawlTally& tally) {
  for (const auto& page : pages) consumePage(page, now, source, tally);
}

// The first 30 distinct discovered pages that are not seeds.
std::vector<std::string> discoveryTargets(const std::vector<std::string>& discovered,
                                          const std::vector<std::string>& seeds) {
  // Holds every seed, whether its fetch worked or not, so a failed seed is not tried again in the
  // second pass. Addresses are compared as exact strings.
  std::unordered_set<std::string> seedSet(seeds.begin(), seeds.end());
  std::vector<std::string> targets;
  for (auto& url : uniqueStrings(discovered)) {
    if (targets.size() == kMaxDiscovered) break;
    if (!seedSet.contains(url)) targets.push_back(std::move(url));
  }
  return targets;
}

// Built-in calls whose programme has a link in the current RFP catalogue
// point at that RFP instead of the schedule.
void applyCatalogueLinks(std::vector<Opportunity>& builtIn,
                         const std::map<std::string, std::string>& catalogue,
                         const SourceHealth& source) {
  for (auto& o : builtIn) {
    // An unknown title gives an empty key, which borRFPCatalogLinks never stores, so such a call
    // keeps its link.
    auto it = catalogue.find(borProgramKey(o.Title));
    if (it == catalogue.end() || it->second.empty()) continue;
    o.URL = it->second;
    // Replaces the whole list, so the earlier schedule reference goes along with the old link.
    // References from live records are added later, in the merge.
    o.SourceRefs = List<SourceRef>{SourceRef{source.Name, source.Class, it->second, "", nowISO()}};
  }
}

// Counts merged records whose programme is not built in. This works because a folded record keeps
// the built-in title and hence its key. With 11 built-in calls and 13 merged records of distinct
// programmes, the result is 2.
int additionalLiveCalls(const std::vector<Opportunity>& merged,
                        const std::vector<Opportunity>& builtIn) {
  std::unordered_set<std::string> builtInKeys;
  for (const auto& o : builtIn) builtInKeys.insert(borProgramKeyOrTitle(o.Title));
  return static_cast<int>(std::count_if(merged.begin(), merged.end(), [&](const Opportunity& o) {
    return !builtInKeys.contains(borProgramKeyOrTitle(o.Title));
  }));
}

// The sites whose pages were read but none named a call (in a section or in
// the RFP catalogue) or said that none is open: the calls found there before
// are unconfirmed, whatever the other sites list.
std::vector<std::string_view> silentSites(const CrawlTally& tally) {
  std::vector<std::string_view> silent;
  for (std::size_t i = 0; i < std::size(kSites); ++i)
    if (tally.sites[i].read > 0 && !tally.sites[i].spoke) silent.push_back(kSites[i].name);
  return silent;
}

// Annual and supplemental are counted before the merge, records and additional after it. They add
// up because built-in calls have distinct keys and live ones fold into them.
struct MessageCounts {
  int records = 0;
  int annual = 0;
  int supplemental = 0;
  int additional = 0;
};

// Builds the text shown with the result: a fixed summary first, then a part for each condition
// that applies. Failed pages are included in the number checked.
std::string collectionMessage(const CrawlTally& tally, const MessageCounts& n) {
  std::string msg = fmt::format(
      "Board-wide discovery checked {} official pages across BoRSF, BV-NEXT/BV EPSCoR, BVMDA, "
      "and Belvarnia NASA EPSCoR; loaded {} current calls ({} annual BoRSF + {} verified current "
      "supplemental + {} additional live program calls)",
      tally.read + tally.failed, n.records, n.annual, n.supplemental, n.additional);
  if (!tally.catalogue.empty()) {
    msg += fmt::format(" \u00b7 current RFP catalog mapped {} program link(s)",
                       tally.catalogue.size());
  }
  if (tally.failed > 0) {
    msg += fmt::format(
        " \u00b7 {} official page fetch(es) unavailable; refresh is partial, known calls were "
        "retained, and this source can be retried",
        tally.failed);
  }
  if (const auto silent = silentSites(tally); !silent.empty()) {
    msg += fmt::format(
        " \u00b7 no calls at all on the pages of the {}; the prior records are kept and this "
        "source can be retried",
        fmt::join(silent, " + "));
  }
  // With nothing read, both branch flags are false as well, so this one sentence takes the place
  // of naming each missing branch.
  if (tally.read == 0) {
    msg += " \u00b7 live Board pages unavailable during this refresh";
  } else if (!tally.borsfReached || !tally.epscorReached) {
    std::vector<std::string> missing;
    if (!tally.borsfReached) missing.push_back("BoRSF");
    if (!tally.epscorReached) missing.push_back("BV EPSCoR");
    msg += fmt::format(" \u00b7 live {} discovery branch unavailable", fmt::join(missing, " + "));
  }
  return msg;
}

// One failed page is enough for WARNING, even if every known call was loaded. The read > 0 test
// says outright that an empty crawl is not complete, since silentSites is empty in that case too.
std::string collectionStatus(const CrawlTally& tally) {
  bool complete = tally.failed == 0 && tally.read > 0 && tally.borsfReached &&
                  tally.epscorReached && silentSites(tally).empty();
  return complete ? "OK" : "WARNING";
}

}  // namespace

std::vector<std::string> borDiscoverySeeds() {
  std::vector<std::string> seeds;
  for (const auto& s : kSeeds) seeds.push_back(serviceURL(s.site, s.path));
  return seeds;
}

// Fetches each distinct address once on up to five threads. Pages come back in the order they
// finish, not the order asked, so a caller must go by each page's URL.
std::vector<BorFetchedPage> fetchBORPages(Fetcher& fetcher, const std::vector<std::string>& urls) {
  std::vector<std::string> todo = uniqueStrings(urls);
  std::vector<BorFetchedPage> pages;
  if (todo.empty()) return pages;
  std::mutex mu;  // guards next and pages
  std::size_t next = 0;
  auto work = [&] {
    for (;;) {
      std::string url;
      {
        // The lock covers only taking the next address and is released before the fetch. Holding
        // it longer would make the workers fetch one at a time.
        std::lock_guard lock(mu);
        if (next == todo.size()) return;
        url = todo[next++];
      }
      // Runs on several threads at once with the one fetcher, which must allow that. Failures have
      // to come back in the reply, because an exception leaving a thread's function ends the
      // program.
      FetchReply reply = asText(fetcher.getLimitTimeout(url, kPageLimit, kPageTimeout));
      // A reply without a body becomes an empty string, which pageFailed then counts as a failure.
      BorFetchedPage page{url, reply.body ? *reply.body : std::string(), reply.status, reply.error};
      std::lock_guard lock(mu);
      pages.push_back(std::move(page));
    }
  };
  {
    // Leaving this block joins the jthreads. The return below must stay outside it, so that pages
    // is complete and no worker still uses the locals it captured by reference. Three addresses
    // start three workers, not five.
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < std::min(kFetchWorkers, todo.size()); ++i) {
      workers.emplace_back(work);
    }
  }
  return pages;
}

// Runs the crawl for the present moment. The longer form takes the time as an argument, so that
// one fixed now governs all the date checks.
CollectResult collectBelvarniaBOR(Fetcher& fetcher, const SourceHealth& source) {
  return collectBelvarniaBORExhaustive(fetcher, source, clock::now());
}

CollectResult collectBelvarniaBORExhaustive(Fetcher& fetcher, const SourceHealth& source,
                                            TimePoint now) {
  // Built-in calls are prepared before any fetch and do not depend on one, so a crawl that reads
  // no page still returns them, with a WARNING.
  std::vector<Opportunity> builtIn = borFY27StructuredCalls(now, source);
  MessageCounts counts;
  counts.annual = static_cast<int>(builtIn.size());
  auto supplemental = borKnownCurrentSupplementalCalls(now, source);
  counts.supplemental = static_cast<int>(supplemental.size());
  builtIn.insert(builtIn.end(), supplemental.begin(), supplemental.end());

  CrawlTally tally;
  std::vector<std::string> seeds = borDiscoverySeeds();
  consumePages(fetchBORPages(fetcher, seeds), now, source, tally);
  // The targets come from what the first pass discovered, so that pass must be finished first.
  // Links found on these second-pass pages are not followed.
  consumePages(fetchBORPages(fetcher, discoveryTargets(tally.discovered, seeds)), now, source,
               tally);

  std::vector<Opportunity> linked = builtIn;
  // Must come before the merge: a live section's own link then replaces the catalogue link, which
  // in turn has replaced the schedule link.
  applyCatalogueLinks(linked, tally.catalogue, source);
  std::vector<Opportunity> merged = mergeBOROpportunities(linked, tally.live);
  sortBOROpportunities(merged);
  counts.records = static_cast<int>(merged.size());
  counts.additional = additionalLiveCalls(merged, builtIn);
  // The records are moved out first, so the message takes its numbers from counts, filled in
  // above, and not from merged.
  return {std::move(merged), collectionStatus(tally), collectionMessage(tally, counts)};
}

}  // namespace orvanta
