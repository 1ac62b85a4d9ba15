/*
 * Turns RSS and Atom XML into RssItem lists, collects the NSF feeds with them, and reduces feed
 * dates to plain calendar dates. nsfFeedsWithHealth reads one feed at a fixed path, then scans the
 * catalogue page for links to the others; each feed goes through readInto, readFeed and parseFeed
 * in turn. Errors travel up as values and end as warning strings, so one failed feed does not stop
 * the next. parseFeedDate stands apart: parseFeed leaves PubDate as the feed wrote it, and the RFC
 * 1123 reader and its helpers share a DateScanner whose position moves forward as parts match.
 */
#include "sources/feeds.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <array>
#include <optional>

#include "core/dates.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "core/xml_stream.hpp"
#include "sources/fetcher.hpp"
#include "sources/nsf_page.hpp"

namespace orvanta {
namespace {

constexpr std::string_view kFundingFeedPath = "/rss/rss_www_funding_pgm_annc_inf.xml";
constexpr std::string_view kFeedCatalogPath = "/rss";

// Where the reader stands: the element names from the root down.
using ElementPath = std::vector<std::string>;

// The member an item's child element fills; null for other elements.
std::string* rssSlot(std::string_view name, RssItem& item) {
  return name == "title"         ? &item.Title
         : name == "link"        ? &item.Link
         : name == "description" ? &item.Description
         : name == "pubDate"     ? &item.PubDate
         : name == "guid"        ? &item.GUID
                                 : nullptr;
}

std::string* atomSlot(std::string_view name, RssItem& entry) {
  return name == "title"     ? &entry.Title
         : name == "summary" ? &entry.Description
         : name == "updated" ? &entry.PubDate
         : name == "id"      ? &entry.GUID
                             : nullptr;
}

Status readSlot(XmlStream& xml, std::string* slot) {
  // An element without a slot succeeds with its text unread, so the main loop walks on into its
  // children, which match none of the depth tests.
  if (!slot) return {};
  auto text = xml.readText();
  if (!text) return Unexpected(text.error());
  *slot = std::move(*text);
  return {};
}

// An Atom link names its address in href; the last link that has one wins.
Status readAtomField(XmlStream& xml, std::string_view name, RssItem& entry) {
  if (name != "link") return readSlot(xml, atomSlot(name, entry));
  if (auto href = xml.attr("href")) entry.Link = *href;
  return {};
}

bool isWebLink(std::string_view url) {
  std::string l = asciiLower(trimSpace(url));
  return l.starts_with("http://") || l.starts_with("https://");
}

// An a element with a quoted href; group 2 is its inner HTML up to the first
// closing tag.
const RE2& catalogAnchorRE() {
  // Compiled once, on the first call. The flags ignore case and let the dot cross line breaks, so
  // a label spread over several lines still matches.
  static const RE2 re(R"re((?is)<a\b[^>]*?\bhref\s*=\s*["']([^"']*)["'][^>]*>(.*?)</a>)re");
  return re;
}

// Returns whether the feed was read.
bool readInto(Fetcher& fetcher, const std::string& url, std::string_view warning,
              std::vector<RssItem>& items, std::vector<std::string>& warnings) {
  auto read = readFeed(fetcher, url);
  if (!read) {
    // items stays untouched on failure, so the result of an earlier successful read survives a
    // later failed one.
    warnings.push_back(fmt::format("{}{}", warning, read.error().text()));
    return false;
  }
  items = std::move(*read);
  return true;
}

// ---- feed dates ----

struct DateScanner {
  std::string_view s;
  // Never passes s.size(), because it moves only over characters that matched; substr at i
  // therefore stays in range.
  size_t i = 0;

  bool done() const { return i == s.size(); }
  bool lit(std::string_view t) {
    if (s.substr(i, t.size()) != t) return false;
    i += t.size();
    return true;
  }
  // Takes at most max digits and fails below min: digits(4, 4) on "20245" reads 2024 and leaves
  // the 5 for the next check to reject. The largest max used here is nine, which keeps value
  // within a 32-bit int.
  std::optional<int> digits(size_t min, size_t max) {
    size_t start = i;
    int value = 0;
    while (i < s.size() && i - start < max && s[i] >= '0' && s[i] <= '9')
      value = value * 10 + (s[i++] - '0');
    if (i - start < min) return std::nullopt;
    return value;
  }
  // One of names, compared ignoring ASCII case; its index.
  template <size_t N>
  std::optional<int> word(const std::array<std::string_view, N>& names) {
    // Near the end of the text this slice is shorter than three characters and equals no name.
    std::string w = asciiLower(s.substr(i, 3));
    for (size_t k = 0; k < N; ++k)
      if (w == asciiLower(names[k])) {
        i += 3;
        return static_cast<int>(k);
      }
    return std::nullopt;
  }
};

constexpr std::array<std::string_view, 7> kWeekdays = {"Mon", "Tue", "Wed", "Thu",
                                                       "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 12> kMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

enum class Zone { Numeric, Name };

bool readClockTime(DateScanner& sc) {
  auto h = sc.digits(2, 2);
  if (!h || *h > 23 || !sc.lit(":")) return false;
  auto m = sc.digits(2, 2);
  if (!m || *m > 59 || !sc.lit(":")) return false;
  auto sec = sc.digits(2, 2);
  if (!sec || *sec > 59) return false;
  // The fraction is optional, but a dot needs at least one digit after it. A tenth digit stays
  // unread, so the caller's check for a space then fails.
  if (sc.lit(".") && !sc.digits(1, 9)) return false;
  return true;
}

// Both forms must reach the end of the text. Under Zone::Name, "EST" passes by its letter count,
// "GMT+3" by the offset branch, and "Z" fails for having fewer than three letters.
bool readZone(DateScanner& sc, Zone zone) {
  if (zone == Zone::Numeric) {
    if (!sc.lit("+") && !sc.lit("-")) return false;
    return sc.digits(4, 4).has_value() && sc.done();
  }
  size_t start = sc.i;
  while (sc.i < sc.s.size() && sc.s[sc.i] >= 'A' && sc.s[sc.i] <= 'Z') ++sc.i;
  size_t letters = sc.i - start;
  if (sc.s.substr(start, letters) == "GMT" && (sc.lit("+") || sc.lit("-")))
    return sc.digits(1, 2).has_value() && sc.done();
  return letters >= 3 && letters <= 5 && sc.done();
}

// "Mon, 02 Jan 2006 15:04:05 <zone>" with a day of minDay to 2 digits.
std::optional<CivilDate> readRFC1123(std::string_view text, size_t minDay, Zone zone) {
  DateScanner sc{text};
  // The weekday must be a known name but is not compared with the date.
  if (!sc.word(kWeekdays) || !sc.lit(", ")) return std::nullopt;
  auto day = sc.digits(minDay, 2);
  if (!day || !sc.lit(" ")) return std::nullopt;
  auto month = sc.word(kMonthAbbreviations);
  if (!month || !sc.lit(" ")) return std::nullopt;
  auto year = sc.digits(4, 4);
  if (!year || !sc.lit(" ") || !readClockTime(sc) || !sc.lit(" ") || !readZone(sc, zone))
    return std::nullopt;
  // word counts from 0, so "Feb" gives 1 and becomes month 2. The digit scan alone would accept 31
  // Feb, hence the check on the whole date.
  CivilDate d{*year, *month + 1, *day};
  if (!d.valid()) return std::nullopt;
  return d;
}

std::optional<CivilDate> readRFC3339Date(std::string_view text) {
  // The whole text must parse, yet the date is cut from its first ten characters:
  // 2024-05-01T23:30:00-05:00 gives 2024-05-01, although it is already 2 May in UTC.
  if (!parseRFC3339(text)) return std::nullopt;
  return parseISODate(text.substr(0, 10));
}

}  // namespace

Result<std::vector<RssItem>> parseFeed(std::string_view xmlText) {
  XmlStream xml(xmlText);
  std::vector<RssItem> items, entries;
  ElementPath path;
  while (true) {
    auto more = xml.next();
    if (!more) return Unexpected(more.error());
    if (!*more) break;
    if (!xml.isStart()) continue;
    const size_t depth = static_cast<size_t>(xml.depth());
    std::string name(xml.localName());
    // The root has depth 0, so the resize drops names left by earlier siblings and their children,
    // and the push puts this element at path[depth]. This is what allows end events to be skipped.
    path.resize(depth);
    path.push_back(name);
    Status read;
    if (depth == 2 && path[1] == "channel" && name == "item") {
      items.emplace_back();
    } else if (depth == 3 && path[1] == "channel" && path[2] == "item") {
      // The enclosing item was appended at its own start tag, so items is not empty here. A
      // repeated child overwrites the earlier value.
      read = readSlot(xml, rssSlot(name, items.back()));
    } else if (depth == 1 && name == "entry") {
      entries.emplace_back();
    } else if (depth == 2 && path[1] == "entry") {
      read = readAtomField(xml, name, entries.back());
    }
    if (!read) return Unexpected(read.error());
  }
  items.insert(items.end(), entries.begin(), entries.end());
  for (RssItem& item : items)
    if (!isWebLink(item.Link)) item.Link.clear();
  return items;
}

Result<std::vector<RssItem>> readFeed(Fetcher& fetcher, std::string_view url) {
  FetchReply reply = fetcher.get(url);
  if (reply.failed()) return fail(*reply.error);
  if (!reply.ok2xx()) return fail(fmt::format("HTTP {}", reply.status));
  return parseFeed(reply.text());
}

NsfFeeds nsfFeedsWithHealth(Fetcher& fetcher) {
  NsfFeeds out;
  out.fundingRead = readInto(fetcher, serviceURL(Service::NsfWeb, kFundingFeedPath),
                             "NSF funding RSS: ", out.funding, out.warnings);

  const std::string catalogURL = serviceURL(Service::NsfWeb, kFeedCatalogPath);
  FetchReply page = asText(fetcher.get(catalogURL));
  if (page.failed()) {
    out.warnings.push_back("NSF RSS catalog: " + page.error->text());
    return out;
  }
  if (!page.ok2xx()) {
    out.warnings.push_back(fmt::format("NSF RSS catalog: HTTP {}", page.status));
    return out;
  }
  // rest, href and inner are views into the body held by page, so page must outlive the loop. Each
  // match moves rest past the anchor found.
  re2::StringPiece rest(page.text());
  re2::StringPiece href, inner;
  while (RE2::FindAndConsume(&rest, catalogAnchorRE(), &href, &inner)) {
    std::string label = toLowerUnicode(cleanText(std::string_view(inner.data(), inner.size())));
    // Resolved before the scheme test, because isWebLink would turn away a relative href.
    std::string url = absURL(catalogURL, std::string_view(href.data(), href.size()));
    if (!isWebLink(url) || label.find("rss") == std::string::npos) continue;
    // The |= does not short-circuit, so each matching link is fetched; one success marks the feed
    // as read, and the last success supplies its items. A label with both words fills both lists.
    if (label.find("upcoming") != std::string::npos)
      out.upcomingRead |=
          readInto(fetcher, url, "NSF upcoming-deadlines RSS: ", out.upcoming, out.warnings);
    if (label.find("news") != std::string::npos)
      out.newsRead |= readInto(fetcher, url, "NSF news RSS: ", out.news, out.warnings);
  }
  return out;
}

std::string parseFeedDate(std::string_view text) {
  std::string t = trimSpace(text);
  // The order matters for one-digit days: "2 Jan" fails both tries with minDay 2 and reaches the
  // last one, which accepts zone names only. With a numeric zone it goes on to the loose reading.
  std::optional<CivilDate> d = readRFC1123(t, 2, Zone::Numeric);
  if (!d) d = readRFC1123(t, 2, Zone::Name);
  if (!d) d = readRFC3339Date(t);
  if (!d) d = readRFC1123(t, 1, Zone::Name);
  if (d) return d->iso();
  return normalizeLooseDate(text);
}

}  // namespace orvanta
