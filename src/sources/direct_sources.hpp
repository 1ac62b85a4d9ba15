#pragma once

// Collecting the funders' own pages: the dispatch by source id, the record
// builder every page collector uses, and the shared collector shapes (a page
// that may say nothing is open, a catalogue of status-marked or dated cards,
// and the link crawler that keeps only pages with a live date or a rolling
// intake).

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/state.hpp"
#include "core/workers.hpp"
#include "refresh/opportunity_records.hpp"
#include "refresh/preservation.hpp"
#include "sources/fetcher.hpp"
#include "sources/page_links.hpp"

namespace orvanta {

// What a page collector found: its records, a status word ("OK", "WARNING" or
// "ERROR") and a message for the source's health row. An "OK" without records
// counts as a confirmed empty source only when its message holds one of the
// refresh's confirmed-empty phrases, so messages are worded against them, and
// only the sponsor's word earns that answer: a page saying that nothing is
// open, or calls that were read and had closed. A page without any call
// (pageHeldNoCalls) says nothing of the kind. Pages read without any date
// count for none of this: they are handed over as undated, and the refresh,
// which knows the prior calls, decides whether one sat on them.
struct CollectResult {
  std::vector<Opportunity> records;
  std::string status;
  std::string message;
  std::vector<UndatedPage> undated{};
};

// A collector reads the row's id, name, class and url; it never throws and
// never writes the state.
using DirectCollector = std::function<CollectResult(Fetcher&, const SourceHealth&)>;

// Collects one direct source with the collector registered for its id; any
// id without one is crawled by genericDirectOpportunities.
CollectResult collectDirectSource(Fetcher& fetcher, const SourceHealth& row);

// The record of one call found on a funder's page. The id hashes the title
// exactly as passed, while the stored title is trimmed.
Opportunity makeDirectOpportunity(const SourceHealth& row, std::string_view title,
                                  std::string_view url, std::string_view synopsis,
                                  std::string_view deadline);

// One heading-led block of a page (headings h2 to h5).
struct HeadingCard {
  std::string Title;
  std::string URL;   // first link of the block, else the page's own URL
  std::string Text;  // plain text of the block
};
std::vector<HeadingCard> headingCards(std::string_view base, std::string_view html);

// Time-outs of the row's own page and of a candidate page.
inline constexpr std::chrono::seconds kSourcePageTimeout{15};
inline constexpr std::chrono::seconds kCandidatePageTimeout{10};

// Reads a collector's page (30 MiB cap): the body of a 2xx reply, else a
// failure whose text is the fetch error's or "HTTP <status>".
Result<Body> fetchCollectorPage(Fetcher& fetcher, std::string_view url,
                                std::chrono::nanoseconds timeout);
// No records, "ERROR" and the failure's text.
CollectResult errorResult(const Error& failure);

// The answer for a page that held no call at all (no body, or nothing its
// collector reads as a call): "WARNING", so the source keeps its prior
// records and is offered for a retry.
CollectResult pageHeldNoCalls();
// Whether lower-cased page text says that no cycle is open ("no open", "not
// accepting", "currently closed").
bool saysNoOpenCycle(std::string_view lowerText);

// Lower-cased plain text of an HTML page, for phrase tests.
std::string lowerPlainText(std::string_view html);
// The earliest date of the text that is today or later; empty when none.
std::string firstCurrentDate(std::string_view text);
// A synopsis from page text: trimmed, cut to its first maxBytes bytes.
std::string synopsisOf(std::string_view text, size_t maxBytes = 1800);
// Sets the award ceiling and programme funding named in the text.
void setCeilingAndFunding(Opportunity& o, std::string_view plainText);

// The row's page; when it contains one of phrases (lower-case), a confirmed
// "nothing open" answer, else the link crawl over it.
CollectResult collectExplicitZeroOrGeneric(Fetcher& fetcher,
                                           const std::vector<std::string>& phrases,
                                           const SourceHealth& row);
// Heading cards of the row's page that carry one of statuses (lower-case)
// and a live date, "rolling" or "open".
CollectResult collectStatusCatalog(Fetcher& fetcher, const std::vector<std::string>& statuses,
                                   bool sameHost, const SourceHealth& row);
// Heading cards of the row's page that name a call and carry a live date;
// else a closed answer or the link crawl.
CollectResult collectCatalogPage(Fetcher& fetcher, const SourceHealth& row);
// The row's page: a closed answer or the link crawl.
CollectResult genericDirectOpportunities(Fetcher& fetcher, const SourceHealth& row);
// Validates the first 24 opportunity-like links of a page, same host only.
CollectResult genericDirectOpportunitiesFromHTML(Fetcher& fetcher, std::string_view html,
                                                 const SourceHealth& row);

// Reads the candidate pages on up to 6 workers and keeps those with a live
// date or a rolling intake; failed pages make the result "WARNING". Records
// come in candidate order.
CollectResult validateDirectCandidates(Fetcher& fetcher, const std::vector<AnchorPair>& candidates,
                                       bool sameHost, const SourceHealth& row);

// What reading candidate pages found: the records, the pages read (with a
// current call, or with their call's dates all gone by), the pages not read
// (not fetched, empty, cut short or without a title), each noted with why,
// and the pages read without any date. A page on another host when the
// source's own is required is none of these.
struct CandidateReading {
  std::vector<Opportunity> records;
  size_t read = 0;
  std::vector<std::string> unread;
  std::vector<UndatedPage> undated{};
};
// "<address without its query> (<why>)": a page that said nothing of its call.
std::string unreadPageNote(std::string_view url, std::string_view why);
// The page at url, read without any date, noted with why.
UndatedPage undatedPage(std::string_view url, std::string_view why);
// The first three items joined by ", ", and " and N more" past them.
std::string firstThreeNamed(const std::vector<std::string>& items);
// " · not read: " and the first three notes (and how many more), or empty.
std::string unreadPagesText(const std::vector<std::string>& unread);
CandidateReading readDirectCandidates(Fetcher& fetcher, const std::vector<AnchorPair>& candidates,
                                      bool sameHost, const SourceHealth& row);
// The first 24 opportunity-like links of a page on the row's host, read.
CandidateReading readPageCandidates(Fetcher& fetcher, std::string_view html,
                                    const SourceHealth& row);
// The answer of a crawl, its undated pages handed over. Without records or
// failures it confirms that nothing is open only when candidates were read
// (and had closed) or when the page itself said why (closedOnPage);
// otherwise pageHeldNoCalls.
CollectResult candidateAnswer(CandidateReading reading, bool closedOnPage = false);

}  // namespace orvanta
