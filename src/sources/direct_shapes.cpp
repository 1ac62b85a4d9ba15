// The shared shapes of direct collectors: a page that may say nothing is
// open, catalogues of status-marked or dated heading cards, and the generic
// link crawl.

#include <fmt/format.h>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "sources/direct_sources.hpp"
#include "sources/nsf_page.hpp"

namespace orvanta {
namespace {

// Collects calls from a funder's own page in several ways: by a phrase that says nothing is open,
// by status words on heading cards, by dated cards, or by following links. Each collector fetches
// the row's page first and returns an error result when that fails. All but the status catalogue
// can fall through to a link crawl, which reuses the body already fetched, passes the chosen links
// to readDirectCandidates and lets candidateAnswer word the result. An empty result is "OK" only
// when the page's words or closed calls support it; otherwise it is the pageHeldNoCalls warning.
// Nothing is kept between calls.
constexpr size_t kMaxGenericCandidates = 24;

// A card that names a funding call (plain substrings, so "due" also hits
// inside longer words).
bool namesCall(std::string_view lowerText) {
  return containsAny(lowerText, {"foa", "nofo", "funding", "opportunity", "solicitation",
                                 "call for", "due", "deadline"});
}

CollectResult okEmpty(std::string message) {
  return {.records = {}, .status = "OK", .message = std::move(message)};
}

// A status card that says its call is closed: one without an open status
// that says "closed" or that no cycle is open, or one with neither a live
// date nor a rolling intake whose only "open" is in such words ("no open
// calls") or that has none.
bool closedStatusCard(std::string_view lowerText, bool statused, bool current) {
  // Without a status word, only an explicit closure counts. Any other such card is neither closed
  // nor a call, and the caller passes over it.
  if (!statused) return lowerText.contains("closed") || saysNoOpenCycle(lowerText);
  // A live date or rolling intake outweighs closing words. With the status "open", the text "no
  // open calls" is itself statused, so without a date it reaches the phrase test and counts as
  // closed.
  return !current && (!lowerText.contains("open") || saysNoOpenCycle(lowerText));
}

// A call card that shows only dates gone by.
bool closedCallCard(std::string_view text, std::string_view deadline) {
  // A card without any date is not closed: it gives no evidence that a call ever ran.
  return deadline.empty() && mentionsDate(text);
}

// A record of a catalogue card, with the card's amounts.
Opportunity cardRecord(const SourceHealth& row, const HeadingCard& card,
                       std::string_view deadline) {
  Opportunity o = makeDirectOpportunity(row, card.Title, card.URL, synopsisOf(card.Text), deadline);
  setCeilingAndFunding(o, card.Text);
  return o;
}

}  // namespace

bool saysNoOpenCycle(std::string_view lowerText) {
  // These are plain substrings of text that must already be lower-cased, so "no open" also matches
  // "no openings".
  return containsAny(lowerText, {"no open", "not accepting", "currently closed"});
}

CollectResult pageHeldNoCalls() {
  return {.records = {},
          .status = "WARNING",
          .message =
              "Source reached, but the page held no calls at all; the prior records are kept and "
              "the source can be retried"};
}

CollectResult collectExplicitZeroOrGeneric(Fetcher& fetcher,
                                           const std::vector<std::string>& phrases,
                                           const SourceHealth& row) {
  auto page = fetchCollectorPage(fetcher, row.URL, kSourcePageTimeout);
  if (!page) return errorResult(page.error());
  // The phrases are tested before any link is followed, so a match costs no further fetches.
  if (containsAny(lowerPlainText(**page), phrases)) {
    return okEmpty(
        "Source reached; official page currently reports no open unsolicited/current application "
        "cycle");
  }
  return genericDirectOpportunitiesFromHTML(fetcher, **page, row);
}

CollectResult collectStatusCatalog(Fetcher& fetcher, const std::vector<std::string>& statuses,
                                   bool sameHost, const SourceHealth& row) {
  auto page = fetchCollectorPage(fetcher, row.URL, kSourcePageTimeout);
  if (!page) return errorResult(page.error());
  CollectResult result{.records = {}, .status = "OK", .message = {}};
  size_t closedCards = 0;
  for (const HeadingCard& card : headingCards(row.URL, **page)) {
    // The title is joined in so that a status given only in the heading counts; the space keeps
    // the two texts from running together.
    const std::string l = toLowerUnicode(card.Text + " " + card.Title);
    const bool statused = containsAny(l, statuses);
    // A card without a link carries the page's own URL and passes this test. A card dropped here
    // is not counted as closed either.
    if (statused && sameHost && !isSameHost(card.URL, row.URL)) continue;
    const std::string deadline = firstCurrentDate(card.Text);
    const bool rolling = l.contains("rolling");
    // Closure is tested before the status, because "no open calls" contains "open" and would
    // otherwise become a record.
    if (closedStatusCard(l, statused, !deadline.empty() || rolling)) {
      ++closedCards;
    } else if (statused) {
      Opportunity o = cardRecord(row, card, deadline);
      o.Rolling = rolling;
      result.records.push_back(std::move(o));
    }
  }
  // One record is enough for the parsed message. Without records, a closed card or the page's own
  // words must confirm that nothing is open.
  if (!result.records.empty()) {
    result.message = fmt::format("Parsed {} current open/rolling calls from official catalog",
                                 result.records.size());
  } else if (closedCards > 0 || saysNoOpenCycle(lowerPlainText(**page))) {
    result.message = "Official catalog reached; no current open/rolling calls parsed";
  } else {
    return pageHeldNoCalls();
  }
  return result;
}

CollectResult collectCatalogPage(Fetcher& fetcher, const SourceHealth& row) {
  auto page = fetchCollectorPage(fetcher, row.URL, kSourcePageTimeout);
  if (!page) return errorResult(page.error());
  std::vector<Opportunity> records;
  size_t closedCalls = 0;
  for (const HeadingCard& card : headingCards(row.URL, **page)) {
    if (!namesCall(toLowerUnicode(card.Title + " " + card.Text))) continue;
    const std::string deadline = firstCurrentDate(card.Text);
    // The date comes from the card's text alone, not its heading, and a card without a live date
    // yields no record.
    if (!deadline.empty()) records.push_back(cardRecord(row, card, deadline));
    // The bool adds 0 or 1: a card whose only date has passed adds 1, one with a live date or no
    // date adds 0.
    closedCalls += closedCallCard(card.Text, deadline);
  }
  if (!records.empty()) {
    std::string message =
        fmt::format("Parsed {} dated current calls from official catalog", records.size());
    return {.records = std::move(records), .status = "OK", .message = std::move(message)};
  }
  // Tested only after the records, so a "no open" remark about one programme does not discard
  // dated calls found elsewhere on the page.
  if (saysNoOpenCycle(lowerPlainText(**page))) {
    return okEmpty("Official source reached; no current open cycle");
  }
  // Expired cards let a crawl that finds nothing, and has no unread pages, still answer "OK"
  // instead of warning.
  return candidateAnswer(readPageCandidates(fetcher, **page, row), closedCalls > 0);
}

CollectResult genericDirectOpportunities(Fetcher& fetcher, const SourceHealth& row) {
  auto page = fetchCollectorPage(fetcher, row.URL, kSourcePageTimeout);
  if (!page) return errorResult(page.error());
  if (saysNoOpenCycle(lowerPlainText(**page))) {
    return okEmpty("Source explicitly reports no current open cycle");
  }
  return genericDirectOpportunitiesFromHTML(fetcher, **page, row);
}

CandidateReading readPageCandidates(Fetcher& fetcher, std::string_view html,
                                    const SourceHealth& row) {
  std::vector<AnchorPair> candidates;
  for (AnchorPair& link : anchorPairs(row.URL, html)) {
    // Only matching links count towards the limit: of 30 matches the first 24 in page order are
    // kept.
    if (candidates.size() == kMaxGenericCandidates) break;
    if (isOpportunityLabel(toLowerUnicode(link.Label + " " + link.URL))) {
      candidates.push_back(std::move(link));
    }
  }
  // The true requires the row's own host. That check runs later, so links to other hosts have
  // already used up places among the 24.
  return readDirectCandidates(fetcher, candidates, true, row);
}

CollectResult genericDirectOpportunitiesFromHTML(Fetcher& fetcher, std::string_view html,
                                                 const SourceHealth& row) {
  return candidateAnswer(readPageCandidates(fetcher, html, row));
}

}  // namespace orvanta
