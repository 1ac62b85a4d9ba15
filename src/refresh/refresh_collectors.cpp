/*
 * Binds the table of outside reads to the functions that do them, and turns one page linked from a
 * feed into a record, a failure or neither.
 */
#include "refresh/refresh_collectors.hpp"

#include "core/text.hpp"
#include "refresh/signals.hpp"
#include "sources/fetcher.hpp"
#include "sources/nsf_page.hpp"

namespace orvanta {

rssDetailResult readNSFFeedPage(Fetcher& fetcher, const std::string& url) {
  rssDetailResult result{.URL = url};
  const FetchReply reply = asText(fetcher.get(url));
  // The body is dereferenced below, so a failed or non-2xx reply has to leave first.
  if (reply.failed() || !reply.ok2xx()) {
    result.Fail = true;
    return result;
  }
  const std::string& body = *reply.body;
  const std::string plain = stripHTML(body);
  // Leaving with both flags false keeps a page that is not current out of the failure count.
  if (!isNSFCurrentOpportunity(plain)) return result;
  if (auto o = parseNSFPage(url, body, plain)) {
    result.O = std::move(*o);
    result.Ok = true;
  } else {
    result.Fail = true;
  }
  return result;
}

const RefreshCollectors& liveRefreshCollectors() {
  // Built on the first call and shared for the life of the program, so callers may hold a
  // reference to it.
  static const RefreshCollectors live{
      .sitemapURLs = nsfSitemapURLs,
      .sitemapCatalog = nsfCatalogFromSitemap,
      .feeds = nsfFeedsWithHealth,
      .feedPage = readNSFFeedPage,
      .postedInventory = grantsGovPostedInventory,
      .closedInventory = grantsGovClosedInventory,
      .nsfArchivedInventory = grantsGovNSFArchivedInventory,
      .postedSearch =
          [](Fetcher& f, std::string_view agencies) {
            // Fixes the status to posted, so the caller chooses only the agency code.
            return grantsGovSearch(f, agencies, "posted", "", 0);
          },
      .fullPostedCatalog = grantsGovFullPostedCatalog,
      .directSource = collectDirectSource,
      .news = buildNews,
  };
  return live;
}

}  // namespace orvanta
