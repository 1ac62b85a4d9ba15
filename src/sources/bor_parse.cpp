// Reading the Board's pages: headed sections into calls, the RFP catalogue's
// table rows into programme links, and which links the crawl may follow.

#include <re2/re2.h>

#include "core/services.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "sources/bor_sources.hpp"
#include "sources/nsf_page.hpp"
#include "sources/page_links.hpp"

namespace orvanta {
namespace {

// Limit in bytes, not characters, for the section text kept as a live record's synopsis.
constexpr std::size_t kCardSynopsisBytes = 2600;

// The flags ignore case and let the dot cross line breaks, so a heading spread over several lines
// is found. The lazy group stops at the first closing tag. Level 1 headings are left out and so do
// not start a card.
const RE2& headingRE() {
  static const RE2 re(R"re((?is)<h[2-6][^>]*>(.*?)</h[2-6]>)re");
  return re;
}

const RE2& tableRowRE() {
  static const RE2 re(R"re((?is)<tr[^>]*>(.*?)</tr>)re");
  return re;
}

// Copies nothing: the result points into the page, which must stay alive while it is used.
std::string_view view(re2::StringPiece p) { return {p.data(), p.size()}; }

// The first link whose text and address, lower-cased, name one of the parts.
std::optional<std::string> firstLinkNaming(std::string_view pageURL, std::string_view html,
                                           std::initializer_list<std::string_view> parts) {
  for (const auto& a : anchorPairs(pageURL, html)) {
    if (containsAny(toLowerUnicode(a.Label + " " + a.URL), parts)) return a.URL;
  }
  return std::nullopt;
}

// A heading found on the page: its inner HTML and where it starts and ends.
struct HeadingSpan {
  std::string_view inner;
  std::size_t start = 0;
  std::size_t end = 0;
};

// Lists the headings in page order, with offsets counted from the start of the page.
// borHeadingCards needs such offsets to cut the text between two headings.
std::vector<HeadingSpan> headingSpans(std::string_view page) {
  std::vector<HeadingSpan> spans;
  re2::StringPiece all(page.data(), page.size());
  re2::StringPiece match[2];
  std::size_t pos = 0;
  // Matching from pos within the whole page, rather than on a shortened copy, keeps the offsets
  // absolute. A match holds at least its two tags, so pos moves forward each time and the loop
  // ends.
  while (pos < page.size() && headingRE().Match(all, pos, page.size(), RE2::UNANCHORED, match, 2)) {
    std::size_t start = static_cast<std::size_t>(match[0].data() - page.data());
    pos = start + match[0].size();
    spans.push_back({view(match[1]), start, pos});
  }
  return spans;
}

// Host tests against a configured site: with its port when the setting names
// one (a local test server), else the bare host name.
bool onService(const URL& u, Service s) {
  std::string site = serviceHost(s);
  std::string host = asciiLower(u.host);
  if (site.find(':') != std::string::npos && !u.port.empty()) host += ":" + u.port;
  return host == site;
}

// Expects a lower-cased path, since the comparisons are case-sensitive; borDiscoveryCandidateURL
// lowers it first.
bool isDocumentPath(std::string_view path) {
  return path.ends_with(".pdf") || path.ends_with(".doc") || path.ends_with(".docx") ||
         path.find("/wp-content/") != std::string_view::npos;
}

// dates.Full may be empty here, but only for a rolling call, as borCardCall has turned away the
// rest. Text is trimmed before the cut so that outer blanks use none of the 2600 bytes, while
// amounts are read from the full text.
Opportunity liveRecord(const BorHeadingCard& card, const BorDeadlineSet& dates,
                       const SourceHealth& source) {
  Opportunity o = makeDirectOpportunity(
      source, card.Title, card.URL, cutToBytes(trimSpace(card.Text), kCardSynopsisBytes),
      dates.Full);
  o.OpportunityType = "Belvarnia Board of Regents funding call";
  o.Rolling = dates.Rolling;
  if (!dates.Preliminary.empty()) setBORPreliminaryStep(o, dates.Preliminary, "Notice of Intent");
  AwardMoney money = extractMoneyFromNSF(card.Text);
  o.AwardFloor = money.floor;
  o.AwardCeiling = money.ceiling;
  o.ProgramFunding = money.programFunding;
  return o;
}

}  // namespace

// Makes one card per heading that has text. The block runs to the next heading of level 2 to 6, so
// a subheading ends its parent's block and gets a card of its own.
std::vector<BorHeadingCard> borHeadingCards(std::string_view pageURL, std::string_view page) {
  std::vector<BorHeadingCard> cards;
  auto spans = headingSpans(page);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    std::string title = cleanText(spans[i].inner);
    // A heading without text, such as one holding only an image, gives no card. It still ends the
    // block before it, because blockEnd is taken from spans, not from cards.
    if (title.empty()) continue;
    std::size_t blockEnd = i + 1 < spans.size() ? spans[i + 1].start : page.size();
    std::string_view block = page.substr(spans[i].end, blockEnd - spans[i].end);
    auto link =
        firstLinkNaming(pageURL, block,
                        {"view rfp", "view rfa", "request for proposal", "request for proposals",
                         "solicitation", "-rfp", "_rfp", "rfa-", "-rfa", ".pdf"});
    // A section without a fitting link falls back to the page's own address, so a card has
    // somewhere to point.
    cards.push_back({std::move(title), link.value_or(std::string(pageURL)), stripHTML(block)});
  }
  return cards;
}

// Three tests must pass: the title is not a mere listing heading, the title or text uses a funding
// word, and there is a date or a rolling deadline with a title longer than three bytes.
bool borProgramCandidate(std::string_view title, std::string_view text, bool hasDate,
                         bool rolling) {
  std::string lowTitle = toLowerUnicode(title);
  // Headings of the Board's own listing pages name a branch, not a call.
  bool listingHeading =
      containsAny(lowTitle, {"funding opportunities", "epscor programs", "borsf programs",
                             "research & development", "enhancement",
                             "recruitment of superior graduate students", "endowment matching"});
  // A known programme is let through even when its title holds a listing word. "Departmental
  // Enhancement" contains "enhancement" but has the key borsf-enhancement; "Enhancement" alone has
  // none and is refused.
  if (listingHeading && borProgramKey(title).empty()) return false;
  std::string low = toLowerUnicode(std::string(title) + " " + std::string(text));
  if (!containsAny(low, {"proposal", "rfp", "rfa", "funding", "grant", "award", "application"})) {
    return false;
  }
  return (hasDate || rolling) && trimSpace(title).size() > 3;
}

// Looser than borCardCall: a mentioned date is enough, and no current time is consulted.
// consumePage uses it to tell that a site speaks of calls even when a section yields no record.
bool borCardNamesCall(const BorHeadingCard& card) {
  return borProgramCandidate(card.Title, card.Text, borMentionsDate(card.Text),
                             borRollingText(card.Text));
}

bool borOnSite(std::string_view url, Service site) {
  auto u = parseURL(trimSpace(url));
  return u && onService(*u, site);
}

// Returns nothing for a section that is not a call. A preliminary date counts towards hasDate, so
// a section with only a notice of intent passes the candidate test and is stopped by the check
// after it.
std::optional<Opportunity> borCardCall(const BorHeadingCard& card, TimePoint now,
                                       const SourceHealth& source) {
  BorDeadlineSet dates = borDeadlines(card.Text, now);
  bool hasDate = !dates.Full.empty() || !dates.Preliminary.empty();
  if (!borProgramCandidate(card.Title, card.Text, hasDate, dates.Rolling)) return std::nullopt;
  // A notice-of-intent date alone is not yet a call to apply for.
  if (dates.Full.empty() && !dates.Rolling) return std::nullopt;
  return liveRecord(card, dates, source);
}

// Records come in page order and may repeat a programme; mergeBOROpportunities is what joins them.
std::vector<Opportunity> parseBORFundingPage(std::string_view pageURL, std::string_view page,
                                             TimePoint now, const SourceHealth& source) {
  std::vector<Opportunity> records;
  for (const auto& card : borHeadingCards(pageURL, page)) {
    if (auto call = borCardCall(card, now, source)) records.push_back(std::move(*call));
  }
  return records;
}

// Maps programme key to RFP link. Rows that name no known programme, such as column headings, or
// that have no fitting link are skipped.
std::map<std::string, std::string> borRFPCatalogLinks(std::string_view pageURL,
                                                      std::string_view page) {
  std::map<std::string, std::string> links;
  re2::StringPiece rest(page.data(), page.size());
  re2::StringPiece inner;
  while (RE2::FindAndConsume(&rest, tableRowRE(), &inner)) {
    std::string key = borProgramKey(stripHTML(view(inner)));
    if (key.empty()) continue;
    auto link = firstLinkNaming(pageURL, view(inner), {"rfp", "rfa", ".pdf"});
    // When two rows name the same programme, the later one on the page wins.
    if (link) links[key] = *link;
  }
  return links;
}

// Relative addresses are refused, since the site is judged by its host. Documents are refused too,
// because discovery wants pages with sections to read, and an RFP file reaches a record as a link
// instead. Addresses outside the three sites end in false.
bool borDiscoveryCandidateURL(std::string_view url, std::string_view linkText) {
  auto parsed = parseURL(trimSpace(url));
  if (!parsed || parsed->scheme.empty() || parsed->host.empty()) return false;
  std::string path = asciiLower(parsed->path);
  if (isDocumentPath(path)) return false;
  if (onService(*parsed, Service::BorBoard)) {
    return containsAny(path, {"/programs/", "/bv-epscor-2/epscor-programs/",
                              "/downloads_page/rfps-policies-forms"});
  }
  // Here the link text may qualify a page as well as its path, whereas the Board's own pages are
  // judged by path alone.
  if (onService(*parsed, Service::BorNasaEpscor)) {
    return containsAny(path + " " + toLowerUnicode(linkText),
                       {"research-implementation", "research-award", "rapid-response", "program",
                        "solicitation", "funding"});
  }
  if (onService(*parsed, Service::BorAlliance)) {
    std::string text = toLowerUnicode(linkText);
    return containsAny(path, {"funding"}) || containsAny(text, {"funding", "seed"});
  }
  return false;
}

}  // namespace orvanta
