// The shared shapes of direct collectors: a page that may say nothing is
// open, catalogues of status-marked or dated heading cards, and the generic
// link crawl.

#include <fmt/format.h>

#include <algorithm>

#include "core/text.hpp"
#include "sources/direct_sources.hpp"
#include "sources/nsf_page.hpp"

namespace orvanta {
namespace {

constexpr size_t kMaxGenericCandidates = 24;

// The wordings by which a funder's page says that no cycle is open.
bool saysNoOpenCycle(std::string_view lowerText) {
  return containsAny(lowerText, {"no open", "not accepting", "currently closed"});
}

// A card that names a funding call (plain substrings, so "due" also hits
// inside longer words).
bool namesCall(std::string_view lowerText) {
  return containsAny(lowerText, {"foa", "nofo", "funding", "opportunity", "solicitation",
                                 "call for", "due", "deadline"});
}

CollectResult okEmpty(std::string message) {
  return {.records = {}, .status = "OK", .message = std::move(message)};
}

// A record of a catalogue card, with the card's amounts.
Opportunity cardRecord(const SourceHealth& row, const HeadingCard& card,
                       std::string_view deadline) {
  Opportunity o = makeDirectOpportunity(row, card.Title, card.URL, synopsisOf(card.Text), deadline);
  setCeilingAndFunding(o, card.Text);
  return o;
}

}  // namespace

CollectResult collectExplicitZeroOrGeneric(Fetcher& fetcher,
                                           const std::vector<std::string>& phrases,
                                           const SourceHealth& row) {
  auto page = fetchCollectorPage(fetcher, row.URL, kSourcePageTimeout);
  if (!page) return errorResult(page.error());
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
  for (const HeadingCard& card : headingCards(row.URL, **page)) {
    const std::string l = toLowerUnicode(card.Text + " " + card.Title);
    if (!containsAny(l, statuses)) continue;
    if (sameHost && !isSameHost(card.URL, row.URL)) continue;
    const std::string deadline = firstCurrentDate(card.Text);
    const bool rolling = l.contains("rolling");
    if (deadline.empty() && !rolling && !l.contains("open")) continue;
    Opportunity o = cardRecord(row, card, deadline);
    o.Rolling = rolling;
    result.records.push_back(std::move(o));
  }
  result.message = result.records.empty()
                       ? "Official catalog reached; no current open/rolling calls parsed"
                       : fmt::format("Parsed {} current open/rolling calls from official catalog",
                                     result.records.size());
  return result;
}

CollectResult collectCatalogPage(Fetcher& fetcher, const SourceHealth& row) {
  auto page = fetchCollectorPage(fetcher, row.URL, kSourcePageTimeout);
  if (!page) return errorResult(page.error());
  std::vector<Opportunity> records;
  for (const HeadingCard& card : headingCards(row.URL, **page)) {
    if (!namesCall(toLowerUnicode(card.Title + " " + card.Text))) continue;
    const std::string deadline = firstCurrentDate(card.Text);
    if (!deadline.empty()) records.push_back(cardRecord(row, card, deadline));
  }
  if (!records.empty()) {
    std::string message =
        fmt::format("Parsed {} dated current calls from official catalog", records.size());
    return {.records = std::move(records), .status = "OK", .message = std::move(message)};
  }
  if (saysNoOpenCycle(lowerPlainText(**page))) {
    return okEmpty("Official source reached; no current open cycle");
  }
  return genericDirectOpportunitiesFromHTML(fetcher, **page, row);
}

CollectResult genericDirectOpportunities(Fetcher& fetcher, const SourceHealth& row) {
  auto page = fetchCollectorPage(fetcher, row.URL, kSourcePageTimeout);
  if (!page) return errorResult(page.error());
  if (saysNoOpenCycle(lowerPlainText(**page))) {
    return okEmpty("Source explicitly reports no current open cycle");
  }
  return genericDirectOpportunitiesFromHTML(fetcher, **page, row);
}

CollectResult genericDirectOpportunitiesFromHTML(Fetcher& fetcher, std::string_view html,
                                                 const SourceHealth& row) {
  std::vector<AnchorPair> candidates;
  for (AnchorPair& link : anchorPairs(row.URL, html)) {
    if (candidates.size() == kMaxGenericCandidates) break;
    if (isOpportunityLabel(toLowerUnicode(link.Label + " " + link.URL))) {
      candidates.push_back(std::move(link));
    }
  }
  return validateDirectCandidates(fetcher, candidates, true, row);
}

}  // namespace orvanta
