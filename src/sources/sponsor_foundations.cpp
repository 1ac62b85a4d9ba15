// The foundations: Schmidt Sciences, the Alfred P. Sloan Foundation and the
// Knight Foundation.

#include <fmt/format.h>

#include <set>

#include "core/dates.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "sources/sponsor_collectors.hpp"

namespace orvanta {
namespace {

// For pages read after a source's first one, which gets kSourcePageTimeout instead.
constexpr std::chrono::seconds kFurtherPageTimeout{12};

// A Schmidt card is an open call when it asks to apply and is not one of the
// catalog's navigation or centre cards.
bool schmidtCallCard(const HeadingCard& card) {
  // Text and title are searched together for the bare letters: "Applying" passes, "Applications"
  // does not.
  if (!toLowerUnicode(card.Text + " " + card.Title).contains("apply")) return false;
  // Only the title can rule a card out; a call that merely mentions a center in its text stays.
  return !containsAny(toLowerUnicode(card.Title),
                      {"opportunities for funding", "center", "more opportunities"});
}

// The year-round grant process record, when the page describes one.
std::optional<Opportunity> sloanGrantProcess(std::string_view plain, std::string_view pageURL,
                                             const SourceHealth& row) {
  // Either phrase is enough to recognise the process.
  if (!containsAny(toLowerUnicode(plain), {"throughout the year", "letters of inquiry"})) {
    return std::nullopt;
  }
  Opportunity o = makeDirectOpportunity(
      row, "Alfred P. Sloan Foundation Program Grants — year-round grant process", pageURL,
      synopsisOf(plain), "");
  // The process has no deadline, hence the empty date above; this flag marks the record as one
  // that stays open.
  o.Rolling = true;
  o.NextActionLabel = "Year-round grant inquiry / LOI";
  return o;
}

// Whether a grant process page without the process says why: no cycle open.
bool sloanGrantPageClosed(std::string_view plain) { return saysNoOpenCycle(toLowerUnicode(plain)); }

// Whether a fellowship page without a current cycle shows one read with its
// dates, all gone by.
bool sloanFellowshipPageClosed(std::string_view plain) {
  // Asked only after sloanFellowshipFromText found no record. The programme's name must appear
  // too, so that dates on an unrelated page do not count as word of a closed cycle.
  return toLowerUnicode(plain).contains("sloan research fellowships") && mentionsDate(plain);
}

}  // namespace

// The marker is checked before any card is read. The caller can thus tell an unrecognised page
// (marker false) from a recognised one whose cards gave no call (marker true, no records).
SchmidtCalls schmidtOpenCallsFromHTML(std::string_view html, const SourceHealth& row) {
  SchmidtCalls calls;
  calls.catalogMarker =
      containsAny(lowerPlainText(html), {"current open calls", "opportunities for funding"});
  if (!calls.catalogMarker) return calls;
  std::set<std::string, std::less<>> seen;  // norm of the titles taken
  for (const HeadingCard& card : headingCards(row.URL, html)) {
    const std::string title = trimSpace(card.Title);
    // The insert comes last on purpose: a title is marked as taken only by a card that passed the
    // other tests. If a card without "apply" came first under the same title, the real call after
    // it would still be accepted.
    if (!schmidtCallCard(card) || title.empty() || !seen.insert(norm(title)).second) continue;
    const std::string deadline = firstCurrentDate(card.Text);
    Opportunity o = makeDirectOpportunity(row, title, card.URL, synopsisOf(card.Text), deadline);
    setCeilingAndFunding(o, card.Text);
    // Without a current date the reader is sent to the official page to find one.
    if (deadline.empty()) o.NextActionLabel = "Open call — check official Apply page";
    calls.records.push_back(std::move(o));
  }
  return calls;
}

// Having no records is a "WARNING" in both cases here: the marker itself says that open calls
// exist, so an empty list is not taken as confirmation that there are none.
CollectResult collectSchmidt(Fetcher& fetcher, const SourceHealth& row) {
  auto page = fetchCollectorPage(fetcher, row.URL, kSourcePageTimeout);
  if (!page) return errorResult(page.error());
  SchmidtCalls calls = schmidtOpenCallsFromHTML(**page, row);
  if (!calls.catalogMarker) {
    return {.records = {},
            .status = "WARNING",
            .message = "Schmidt page reached but current-open-call catalog marker was not found"};
  }
  if (calls.records.empty()) {
    return {.records = {},
            .status = "WARNING",
            .message =
                "Schmidt catalog says current open calls exist, but no Apply cards could "
                "be parsed"};
  }
  std::string message =
      fmt::format("Schmidt official Opportunities catalog verified; {} current open calls parsed",
                  calls.records.size());
  return {.records = std::move(calls.records), .status = "OK", .message = std::move(message)};
}

// Needs both the name of this exact cycle and a date that is still current. Once the dates have
// passed, or the page moves on to another year, it gives nullopt and readPage in collectSloan asks
// whether the page counts as closed.
std::optional<Opportunity> sloanFellowshipFromText(std::string_view plainText,
                                                   std::string_view pageURL,
                                                   const SourceHealth& row) {
  if (!toLowerUnicode(plainText).contains("2027 sloan research fellowships")) return std::nullopt;
  const std::string deadline = firstCurrentDate(plainText);
  if (deadline.empty()) return std::nullopt;
  Opportunity o = makeDirectOpportunity(row, "2027 Sloan Research Fellowships — nominations",
                                        pageURL, synopsisOf(plainText), deadline);
  // The ceiling, type and eligibility are fixed here, not read from the page; only the synopsis
  // and the deadline come from its text.
  o.AwardCeiling = 75'000;
  o.OpportunityType = "Faculty fellowship / nomination";
  o.Eligibility =
      "Early-career, untenured tenure-track faculty in eligible Sloan Research Fellowship fields "
      "at U.S. or Canadian degree-granting institutions; see official eligibility rules.";
  return o;
}

// The open-calls page must be readable or the whole source is an error, yet it adds no record: it
// only sets a flag quoted in the message. The records come from the grant and fellowship pages,
// and a failure of either one downgrades the result to "WARNING" without dropping what the other
// gave.
CollectResult collectSloan(Fetcher& fetcher, const SourceHealth& row) {
  auto openCalls = fetchCollectorPage(fetcher, row.URL, kSourcePageTimeout);
  if (!openCalls) return errorResult(openCalls.error());
  const bool emptyOpenCalls =
      lowerPlainText(**openCalls).contains("does not currently have any open calls");

  CollectResult result{.records = {}, .status = "OK", .message = {}};
  std::vector<std::string> unread;
  // Reads one further page and adds the record its rule finds there; a page
  // without one that does not say why holds no call, and is no word on a
  // prior one of its mechanism.
  auto readPage = [&](std::string_view path, auto rule, auto closed) {
    // The rule gets the page text, its address and the row; closed gets the text alone and is
    // asked only when the rule found nothing. A page thus ends as one unread note, one record, one
    // undated entry or, when closed, nothing.
    const std::string address = serviceURL(Service::Sloan, path);
    auto page = fetchCollectorPage(fetcher, address, kFurtherPageTimeout);
    if (!page) {
      unread.push_back(unreadPageNote(address, page.error().text()));
      return;
    }
    const std::string plain = stripHTML(**page);
    // A page without any text was not read: its mechanism may be there.
    if (trimSpaceView(plain).empty()) {
      unread.push_back(unreadPageNote(address, "empty page"));
      return;
    }
    if (auto record = rule(plain, address, row)) {
      result.records.push_back(std::move(*record));
    } else if (!closed(plain)) {
      result.undated.push_back(undatedPage(address, "no current or closed cycle on the page"));
    }
  };
  // The order of these calls is the order of the records: grant process first, fellowship second.
  readPage("/grants/apply", sloanGrantProcess, sloanGrantPageClosed);
  readPage("/fellowships/apply-2", sloanFellowshipFromText, sloanFellowshipPageClosed);

  result.message = fmt::format(
      "Sloan official pages verified; special Open Calls empty={}; {} current "
      "year-round/fellowship funding mechanisms",
      emptyOpenCalls, result.records.size());
  if (!unread.empty()) {
    result.status = "WARNING";
    result.message += fmt::format(
        " · {} required page fetch(es) failed; prior verified Sloan records will be preserved and "
        "this source can be retried{}",
        unread.size(), unreadPagesText(unread));
  }
  return result;
}

// Either sentence is accepted. collectKnight uses the answer as evidence that a page without calls
// is a normal state and not a misread one.
bool knightFundingPolicyOK(std::string_view plainText) {
  return containsAny(toLowerUnicode(plainText),
                     {"rather than maintaining an always-open application process",
                      "from time to time, we issue open calls"});
}

bool knightChallengeClosed(std::string_view plainText) {
  return containsAny(toLowerUnicode(plainText),
                     {"application period is closed", "applications are now closed"});
}

// Reads the policy page, then the challenge page, and follows the policy page's links unless those
// two already settle that nothing is open. The checks after the crawl run from the least complete
// answer to the most complete one, so their order decides which status and message win.
CollectResult collectKnight(Fetcher& fetcher, const SourceHealth& row) {
  auto policy = fetchCollectorPage(fetcher, row.URL, kSourcePageTimeout);
  if (!policy) return errorResult(policy.error());
  const bool policyOK = knightFundingPolicyOK(stripHTML(**policy));

  // A failed challenge page is remembered, not returned at once, so the links of the policy page
  // are still read. challengeClosed then stays false, which rules out the early "closed" answer.
  std::string challengeFailure;
  bool challengeClosed = false;
  auto challenge = fetchCollectorPage(
      fetcher, serviceURL(Service::Knight, "/knight-cities-challenge/"), kFurtherPageTimeout);
  if (!challenge) {
    challengeFailure = challenge.error().text();
  } else {
    challengeClosed = knightChallengeClosed(stripHTML(**challenge));
  }
  // Needs both findings, and returns before any candidate page is fetched.
  if (policyOK && challengeClosed) {
    return {.records = {},
            .status = "OK",
            .message =
                "Knight official funding policy verified; no always-open application "
                "process and the 2026 Knight Cities Challenge is closed. ORVANTA will "
                "continue watching for the next open call."};
  }

  // The policy is Knight's own word for a page without open calls.
  CollectResult crawl = candidateAnswer(readPageCandidates(fetcher, **policy, row), policyOK);
  const size_t found = crawl.records.size();
  // Comes before the other outcomes, so that neither found calls nor a confirmed policy can turn
  // an incomplete check into "OK". Records found by the crawl are still returned.
  if (!challengeFailure.empty()) {
    crawl.status = "WARNING";
    crawl.message =
        "Knight primary funding page was reached, but a checked program/status page failed (" +
        challengeFailure +
        "). Prior verified Knight records will be preserved; retry this source to complete "
        "coverage. " +
        crawl.message;
    return crawl;
  }
  // Failed candidate pages keep the prior records, so the answer must not be
  // a confirmed-empty "OK", also when nothing was found.
  if (crawl.status == "WARNING" && (found > 0 || policyOK)) {
    crawl.message = fmt::format(
        "Knight official funding page: {} current calls parsed, but one or more candidate pages "
        "failed validation · {}",
        found, crawl.message);
    return crawl;
  }
  // With a "WARNING" already handled above, the calls found here may be reported as a complete
  // answer.
  if (found > 0) {
    crawl.status = "OK";
    crawl.message =
        fmt::format("Knight official funding page: {} current validated open calls", found);
    return crawl;
  }
  // No calls and no policy wording: nothing on the page explains the emptiness, so it is not
  // reported as "OK".
  if (!policyOK) {
    return {.records = {},
            .status = "WARNING",
            .message = "Knight page reached but open-call policy/status could not be verified"};
  }
  // Reached only with the policy confirmed, no records, no failed challenge page and no crawl
  // warning, so the empty answer counts as confirmed.
  crawl.status = "OK";
  crawl.message = "Knight funding policy verified; no current open call detected. " + crawl.message;
  return crawl;
}

}  // namespace orvanta
