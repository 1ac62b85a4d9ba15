// The dispatch of direct sources, the record builder and heading cards.

#include "sources/bor_sources.hpp"
#include "sources/direct_sources.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <exception>
#include <map>

#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "sources/nsf_page.hpp"
#include "sources/sponsor_collectors.hpp"

namespace orvanta {
namespace {

// Picks the collector for a source by its id, falling back to the generic link crawl, and supplies
// the pieces collectors share. The table holds plain functions next to closures that carry their
// own phrases or status words. A collector typically fetches its page with fetchCollectorPage,
// splits it with headingCards or reads its plain text, and builds records with
// makeDirectOpportunity. Exceptions derived from std::exception that leave a collector become an
// "ERROR" result in collectDirectSource. The table is the only state shared between calls, and it
// is constant once built.
DirectCollector explicitZero(std::vector<std::string> phrases) {
  return [phrases = std::move(phrases)](Fetcher& f, const SourceHealth& row) {
    return collectExplicitZeroOrGeneric(f, phrases, row);
  };
}

// The closure owns its status words, since it lives in the static table long after the arguments
// are gone.
DirectCollector statusCatalog(std::vector<std::string> statuses, bool sameHost) {
  return [statuses = std::move(statuses), sameHost](Fetcher& f, const SourceHealth& row) {
    return collectStatusCatalog(f, statuses, sameHost, row);
  };
}

// The collector of each source id that needs more than the generic crawl.
// A new source with its own collector is one line here.
const std::map<std::string, DirectCollector, std::less<>>& directCollectors() {
  // Built once, on the first call, and constant afterwards. Keys must equal the row's id exactly,
  // including letter case.
  static const std::map<std::string, DirectCollector, std::less<>> table = {
      {"meta", collectMetaRFPs},
      {"nasa", collectCatalogPage},
      {"moore", explicitZero({"does not accept unsolicited", "do not accept unsolicited"})},
      {"sloan", collectSloan},
      {"arpae", collectCatalogPage},
      {"iarpa",
       explicitZero({"no open r&d opportunities", "no open r&d", "no open opportunities"})},
      {"nvidia", explicitZero({"not accepting new applications", "not currently accepting",
                               "currently not accepting"})},
      {"simons", statusCatalog({"open", "rolling"}, true)},
      {"amazon", collectAmazonResearch},
      {"knight", collectKnight},
      {"schmidt", collectSchmidt},
      {"microsoft", collectMicrosoftResearch},
      {"doe-science", collectCatalogPage},
      {"belvarnia-bor", collectBelvarniaBOR},
  };
  return table;
}

}  // namespace

CollectResult collectDirectSource(Fetcher& fetcher, const SourceHealth& row) {
  const auto& table = directCollectors();
  auto it = table.find(row.ID);
  try {
    // The generic crawl runs inside the same try, so its failures are contained too.
    return it != table.end() ? it->second(fetcher, row) : genericDirectOpportunities(fetcher, row);
  } catch (const std::exception& e) {
    // A collector bug must not end the refresh: the source fails alone.
    ORV_LOG("direct source {}: {}", row.ID, e.what());
    return {.records = {}, .status = "ERROR", .message = e.what()};
  }
}

Opportunity makeDirectOpportunity(const SourceHealth& row, std::string_view title,
                                  std::string_view url, std::string_view synopsis,
                                  std::string_view deadline) {
  // Read once so that FirstSeen, LastSeen and RetrievedAt carry the same instant.
  const std::string now = nowISO();
  Opportunity o;
  // The id depends on the source id, URL and title together, so cards that share the page's URL
  // are told apart by title, and a changed link or title gives a new id.
  o.ID = "direct-" + stableID({std::string_view(row.ID), url, title});
  o.Title = trimSpace(title);
  o.Sponsor = row.Name;
  o.SourceClass = row.Class;
  o.OpportunityType = "Direct funding call";
  // Set without any check: the caller must already have decided that the call is current.
  o.Status = "Open";
  o.URL = url;
  o.Synopsis = trimSpace(synopsis);
  o.FullDeadline = deadline;
  // Without a deadline the next action stays unset; validateCandidate passes an empty one and
  // fills in its own date and label.
  if (!deadline.empty()) {
    o.NextActionDate = deadline;
    o.NextActionLabel = "Proposal deadline";
  }
  o.FirstSeen = now;
  o.LastSeen = now;
  o.SourceRefs.push_back(SourceRef{
      .Source = row.Name, .SourceClass = row.Class, .URL = std::string(url), .RetrievedAt = now});
  return o;
}

std::vector<HeadingCard> headingCards(std::string_view base, std::string_view html) {
  // The flags ignore case and let a heading span lines. The closing tag may be of another level
  // than the opening one, as RE2 has no backreferences.
  static const RE2 re(R"((?is)(<h[2-5][^>]*>(.*?)</h[2-5]>))");
  struct Heading {
    size_t start = 0;  // at "<h"
    size_t end = 0;    // just past the closing tag
    std::string title;
  };
  std::vector<Heading> headings;
  re2::StringPiece rest(html.data(), html.size());
  re2::StringPiece whole, inner;
  // Each match moves rest past the closing tag. All the views point into html, so subtracting
  // html.data() gives byte offsets.
  while (RE2::FindAndConsume(&rest, re, &whole, &inner)) {
    headings.push_back({.start = static_cast<size_t>(whole.data() - html.data()),
                        .end = static_cast<size_t>(rest.data() - html.data()),
                        .title = cleanText(std::string_view(inner.data(), inner.size()))});
  }
  std::vector<HeadingCard> cards;
  for (size_t i = 0; i < headings.size(); ++i) {
    // An untitled heading makes no card but stays in the list, so it still ends the block before
    // it.
    if (headings[i].title.empty()) continue;
    // A block runs to the next heading or the end of the page. With headings at bytes 0–20 and
    // 100–118 of a 300-byte page, the blocks are 20–100 and 118–300; text before the first heading
    // belongs to no card.
    const size_t blockEnd = i + 1 < headings.size() ? headings[i + 1].start : html.size();
    const std::string_view block = html.substr(headings[i].end, blockEnd - headings[i].end);
    // The block starts after the closing tag, so a link inside the heading itself is not among
    // these.
    const auto links = anchorPairs(base, block);
    cards.push_back({.Title = std::move(headings[i].title),
                     .URL = links.empty() ? std::string(base) : links.front().URL,
                     .Text = stripHTML(block)});
  }
  return cards;
}

Result<Body> fetchCollectorPage(Fetcher& fetcher, std::string_view url,
                                std::chrono::nanoseconds timeout) {
  FetchReply reply = asText(fetcher.getLimitTimeout(url, Fetcher::kDefaultLimit, timeout));
  // Tested before the status, so a fetch failure keeps its own error text; a 404 reply becomes
  // "HTTP 404" below.
  if (reply.failed()) return fail(*reply.error);
  if (!reply.ok2xx()) return fail(fmt::format("HTTP {}", reply.status));
  // A member of a local is not moved implicitly on return, so the explicit move spares copying a
  // large body.
  return std::move(reply.body);
}

CollectResult errorResult(const Error& failure) {
  return {.records = {}, .status = "ERROR", .message = failure.text()};
}

std::string lowerPlainText(std::string_view html) { return toLowerUnicode(stripHTML(html)); }

std::string firstCurrentDate(std::string_view text) {
  std::vector<std::string> dates = futureDateStrings(text);
  return dates.empty() ? std::string() : std::move(dates.front());
}

std::string synopsisOf(std::string_view text, size_t maxBytes) {
  // Trimmed before the cut, so leading white space does not use up the byte limit.
  return cutToBytes(trimSpaceView(text), maxBytes);
}

void setCeilingAndFunding(Opportunity& o, std::string_view plainText) {
  const AwardMoney money = extractMoneyFromNSF(plainText);
  // Both amounts are assigned whatever the text held, replacing any earlier values of the record.
  o.AwardCeiling = money.ceiling;
  o.ProgramFunding = money.programFunding;
}

}  // namespace orvanta
