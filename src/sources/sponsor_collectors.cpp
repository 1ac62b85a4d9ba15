// The corporate research programmes: Microsoft Research, Meta AI and Amazon
// Research Awards.

#include "sources/sponsor_collectors.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <exception>
#include <set>

#include "core/dates.hpp"
#include "core/log.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "sources/nsf_page.hpp"

namespace orvanta {
namespace {

// The cap counts distinct addresses that passed the filter, so repeats and skipped links do not
// use it up.
constexpr size_t kMaxMicrosoftPrograms = 60;
constexpr size_t kMicrosoftWorkers = 8;

// The programme pages of the catalog, without query parts and repeats.
std::vector<std::string> microsoftProgramPages(std::string_view catalogURL, std::string_view html) {
  std::vector<std::string> pages;
  std::set<std::string, std::less<>> taken;
  for (const AnchorPair& link : anchorPairs(catalogURL, html)) {
    // Lower case serves the filter only; the address that is kept and fetched has its original
    // spelling.
    const std::string l = toLowerUnicode(link.URL);
    if (!l.contains("/research/academic-program/") ||
        containsAny(l, {"/faq", "/fellows", "/how-to-apply", "/research-challenges"})) {
      continue;
    }
    // Cutting the query before the repeat test makes ".../x?a=1" and ".../x?b=2" one page. Without
    // a "?" find gives npos and substr keeps the whole address.
    std::string address = link.URL.substr(0, link.URL.find('?'));
    if (!taken.insert(address).second) continue;
    pages.push_back(std::move(address));
    if (pages.size() == kMaxMicrosoftPrograms) break;
  }
  return pages;
}

// One programme page: a record, a page closed by Microsoft's word (its
// closed wording, or dates all gone by), a page not read (not fetched, no
// title), noted with why, or a page without any date and without open or
// closed wording, which holds no call.
struct ProgramPage {
  // At most one of the three is set. All of them empty stands for a closed page, which adds
  // nothing to the result.
  std::optional<Opportunity> record{};
  std::string unread{};
  std::optional<UndatedPage> undated{};
};

// Works on the visible text: the title comes from the page's h1, the status from fixed phrases and
// the deadline from the first current date. A failed fetch or a missing title ends early with a
// note, so that such a page is not mistaken for a closed one.
ProgramPage readMicrosoftProgram(Fetcher& fetcher, const std::string& address,
                                 const SourceHealth& row) {
  auto page = fetchCollectorPage(fetcher, address, kCandidatePageTimeout);
  if (!page) return {.unread = unreadPageNote(address, page.error().text())};
  const std::string plain = stripHTML(**page);
  const std::string lower = toLowerUnicode(plain);
  const std::string title = extractH1(**page);
  if (title.empty()) return {.unread = unreadPageNote(address, "no programme title")};
  const std::string deadline = firstCurrentDate(plain);
  const bool open = containsAny(
      lower, {"call for proposals", "proposal period opened", "applications are open",
              "now accepting proposals", "submissions are open", "call for applications"});
  const bool closed =
      containsAny(lower, {"proposal period closed", "submissions are now closed",
                          "submission process is now closed", "call for proposals | closed"});
  // A current date wins over any wording. Without one, closed wording beats open wording, which
  // matters because the phrases overlap: "call for proposals | closed" also contains "call for
  // proposals", so both flags are true and the page must count as closed.
  if (deadline.empty() && (closed || !open)) {
    // Dates that are mentioned but no longer current mean the call has passed; only a page with
    // neither date nor status is reported as undated.
    if (closed || mentionsDate(plain)) return {};
    return {.undated = undatedPage(address, "no call date or status on the page")};
  }
  Opportunity o = makeDirectOpportunity(row, title, address, synopsisOf(plain, 2200), deadline);
  setCeilingAndFunding(o, plain);
  return {.record = std::move(o)};
}

// The listed lines of Meta's open section: a line followed by "Learn More".
std::vector<Opportunity> metaListedLines(std::string_view section, std::string_view pageURL,
                                         const SourceHealth& row) {
  // Splits the section's plain text into trimmed lines and takes each line whose direct successor
  // is "Learn More". Empty lines stay in the list, so one between the two breaks the pair.
  std::vector<std::string> lines;
  const std::string plain = stripHTML(section);
  for (std::string_view rest = plain;;) {
    const size_t nl = rest.find('\n');
    lines.push_back(trimSpace(rest.substr(0, nl)));
    // The last line has no line break after it; it is already stored when the loop ends here.
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  auto is = [](const std::string& line, std::string_view word) {
    return toLowerUnicode(line) == word;
  };
  std::vector<Opportunity> records;
  // The last line has no successor to check, so the loop stops one short of it.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || is(line, "open proposals") || is(line, "learn more")) continue;
    if (!is(lines[i + 1], "learn more")) continue;
    records.push_back(makeDirectOpportunity(
        row, line, pageURL, "Meta AI lists this call in its current Open Proposals section.", ""));
  }
  return records;
}

// The HTML from the first "open proposals" to the first "closed proposals"
// when that comes later, else to the end; nullopt without the first.
std::optional<std::string_view> metaOpenSection(std::string_view html) {
  const std::string lower = asciiLower(html);  // ASCII only, so offsets stay valid
  // Both searches run on the lowered copy, but the offsets are applied to html, so the returned
  // view points into the caller's page and must not outlive it.
  const size_t open = lower.find("open proposals");
  if (open == std::string::npos) return std::nullopt;
  size_t end = lower.find("closed proposals");
  if (end == std::string::npos || end < open) end = html.size();
  return html.substr(open, end - open);
}

}  // namespace

CollectResult collectMicrosoftResearch(Fetcher& fetcher, const SourceHealth& row) {
  const std::string catalogURL =
      serviceURL(Service::Microsoft, "/en-us/research/academic-programs/");
  auto catalog = fetchCollectorPage(fetcher, catalogURL, kSourcePageTimeout);
  if (!catalog) return errorResult(catalog.error());
  const std::vector<std::string> programs = microsoftProgramPages(catalogURL, **catalog);
  if (programs.empty()) return pageHeldNoCalls();
  // One slot per programme, allocated before the workers start: each call writes only its own
  // index, so no lock is needed and the catalog order survives whatever order the pages finish in.
  std::vector<ProgramPage> pages(programs.size());
  forEachOnWorkers(programs.size(), kMicrosoftWorkers, [&](size_t i) {
    // An exception becomes a note on this one page, so the programmes read by the other calls
    // still reach the result.
    try {
      pages[i] = readMicrosoftProgram(fetcher, programs[i], row);
    } catch (const std::exception& e) {
      ORV_LOG("Microsoft program page {}: {}", programs[i], e.what());
      pages[i] = {.unread = unreadPageNote(programs[i], "could not be read")};
    }
  });
  CollectResult result{.records = {}, .status = "OK", .message = {}};
  std::vector<std::string> unread;
  for (ProgramPage& page : pages) {
    if (!page.unread.empty()) unread.push_back(std::move(page.unread));
    if (page.undated) result.undated.push_back(std::move(*page.undated));
    if (page.record) result.records.push_back(std::move(*page.record));
  }
  // Stable, so records with equal deadlines keep the order of the catalog.
  std::ranges::stable_sort(result.records, {}, &Opportunity::FullDeadline);
  result.message = fmt::format(
      "Microsoft Academic Programs catalog reached; {} current/open program calls validated from "
      "{} program pages",
      result.records.size(), programs.size());
  // A single unread page is enough for "WARNING"; the records that were read stay in the result.
  if (!unread.empty()) {
    result.status = "WARNING";
    result.message += fmt::format(
        " · {} program page fetch(es) failed; prior verified Microsoft records will be preserved "
        "and this source can be retried{}",
        unread.size(), unreadPagesText(unread));
  }
  return result;
}

// Tries the heading cards of the open section first and falls back to its plain lines. A page
// without the section is a "WARNING", since nothing was learned about the calls, while a section
// that lists none is "OK" with a count of 0.
CollectResult collectMetaRFPs(Fetcher& fetcher, const SourceHealth& row) {
  const std::string pageURL = serviceURL(Service::MetaAI, "/research/request-for-proposals/");
  auto page = fetchCollectorPage(fetcher, pageURL, kSourcePageTimeout);
  if (!page) return errorResult(page.error());
  const auto section = metaOpenSection(**page);
  if (!section) {
    return {.records = {},
            .status = "WARNING",
            .message = "Meta RFP page reached, but Open Proposals section was not found"};
  }
  std::vector<Opportunity> records;
  for (const HeadingCard& card : headingCards(pageURL, *section)) {
    const std::string title = trimSpace(card.Title);
    const std::string lower = toLowerUnicode(title);
    // These headings name the section or the page itself, not a call.
    if (title.empty() || lower == "open proposals" || lower == "request for proposals") continue;
    // The cast makes both branches views. Without it the conditional would build a temporary
    // std::string from either branch, and synopsis would point at freed text.
    const std::string_view synopsis =
        card.Text.empty()
            ? "Meta AI lists this research proposal request in its current Open Proposals section."
            : std::string_view(card.Text);
    records.push_back(
        makeDirectOpportunity(row, title, card.URL, synopsis, firstCurrentDate(card.Text)));
  }
  // Only when no card gave a record, so a call is not listed once as a card and again as a line.
  // Records from lines carry the catalog's address and no deadline.
  if (records.empty()) records = metaListedLines(*section, pageURL, row);
  std::string message = fmt::format(
      "Meta AI RFP catalog reached; {} proposal request(s) currently listed under Open Proposals",
      records.size());
  return {.records = std::move(records), .status = "OK", .message = std::move(message)};
}

CollectResult collectAmazonResearch(Fetcher& fetcher, const SourceHealth& row) {
  const std::string pageURL =
      serviceURL(Service::AmazonScience, "/research-awards/call-for-proposals");
  auto page = fetchCollectorPage(fetcher, pageURL, kSourcePageTimeout);
  if (!page) return errorResult(page.error());
  // Matches for example "Fall 2026: Open" in any case, with or without space after the colon.
  // Being static, the pattern is compiled once.
  static const RE2 anotherOpenCycle(R"((?i)(?:spring|fall|winter)\s+20\d{2}:\s*open)");
  const std::string plain = stripHTML(**page);
  // The closed answer needs both halves: a page that says "Spring 2026: closed" and also "Fall
  // 2026: open" goes on to the links below.
  if (toLowerUnicode(plain).contains("spring 2026: closed") &&
      !RE2::PartialMatch(plain, anotherOpenCycle)) {
    return {.records = {},
            .status = "OK",
            .message =
                "Amazon Research Awards reached; current Spring 2026 call is closed "
                "(submission period closed May 13)"};
  }
  std::vector<AnchorPair> candidates;
  for (AnchorPair& link : anchorPairs(pageURL, **page)) {
    // Each of the two words may come from the address or from the text. The space between them
    // keeps a match from running across the joint, as neither word contains one.
    const std::string l = toLowerUnicode(link.URL + " " + link.Label);
    if (l.contains("research-awards") && l.contains("call-for-proposals")) {
      candidates.push_back(std::move(link));
    }
  }
  return validateDirectCandidates(fetcher, candidates, false, row);
}

}  // namespace orvanta
