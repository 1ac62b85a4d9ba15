/*
 * Runs the direct collectors against local fake HTTP servers: a test publishes pages, collects a
 * source row and checks status, message and records. The row's id selects how its page is read: by
 * following links, by looking for a closing phrase, or by cutting it into heading cards, with link
 * following as a fallback. An empty result is OK when the page itself shows that nothing is open,
 * WARNING when no call was found or a candidate failed, and ERROR when the row's own page cannot
 * be read. The last test hands candidate links straight to the validator. Page dates are literals,
 * so the tests need a current date between January 30 and April 15, 2026.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "direct_test_support.hpp"
#include "sources/direct_sources.hpp"

namespace orvanta {
namespace {

using direct_test::confirmsEmpty;
using direct_test::DirectTest;
using direct_test::FakeReply;
using direct_test::FakeServer;
using direct_test::html;
using direct_test::titles;

// A funder's landing page whose links lead to candidate pages of every kind.
class GenericCrawlTest : public DirectTest {
 protected:
  // Replaces the base SetUp, so it has to call it. /calls/missing is deliberately not published
  // here, which makes a link to it answer 404.
  void SetUp() override {
    DirectTest::SetUp();
    page("/calls/dated",
         "<h1>Dated Call</h1><p>Deadline: April 15, 2026. Awards up to $250,000.</p>");
    // Has no h1, so the record takes its title from the link label, "Apply for the rolling grant
    // program".
    page("/calls/rolling", "<p>Proposals are accepted anytime.</p>");
    // Its only date has passed: the page gives no record, yet it was read properly and must not
    // count as a failure.
    page("/calls/stale", "<h1>Old Call</h1><p>Deadline: January 5, 2026.</p>");
    other.get("/calls/elsewhere", FakeReply::text(html("<h1>Far</h1><p>May 1, 2026</p>")));
  }
  // Builds the links with one reason for rejection each: a past date, a label that names no
  // funding, another host. The optional broken link is the only one that should change the status.
  std::string landing(bool withBroken) const {
    std::string links =
        R"(<a href="/calls/dated">Funding opportunity</a>
           <a href="/calls/rolling">Apply for the rolling grant program</a>
           <a href="/calls/stale">Request for proposals</a>
           <a href="/about">About us</a>
           <a href=")" +
        other.url("/calls/elsewhere") + R"(">Solicitation elsewhere</a>)";
    if (withBroken) links += R"(<a href="/calls/missing">Call for proposals</a>)";
    return links;
  }

  FakeServer other;  // another host: same address, other port
};

TEST_F(GenericCrawlTest, KeepsLiveAndRollingPagesAndCountsFailedOnes) {
  page("/funding", landing(true));
  CollectResult r = collect(row("darpa"));  // no collector of its own: the generic crawl

  EXPECT_EQ(r.status, "WARNING");
  // Only the 404 is counted. The stale page and the link to the other host leave no trace in the
  // message.
  EXPECT_EQ(r.message,
            "Parsed 2 actionable current calls, but 1 candidate page fetch/parse attempt(s) "
            "failed; prior verified records are preserved and the source can be retried \u00b7 "
            "not read: " +
                server.url("/calls/missing") + " (HTTP 404)");
  // An ASSERT, because the lines below index records 0 and 1 and must not run on a shorter list.
  ASSERT_EQ(titles(r),
            (std::vector<std::string>{"Apply for the rolling grant program", "Dated Call"}));
  // Picks the records by title, so the checks do not depend on their order.
  const Opportunity& dated = r.records[0].Title == "Dated Call" ? r.records[0] : r.records[1];
  const Opportunity& rolling = r.records[0].Title == "Dated Call" ? r.records[1] : r.records[0];
  EXPECT_EQ(dated.URL, server.url("/calls/dated"));
  EXPECT_EQ(dated.FullDeadline, "2026-04-15");
  EXPECT_EQ(dated.NextActionDate, "2026-04-15");
  EXPECT_EQ(dated.NextActionLabel, "Next identified deadline");
  // "$250,000" in the page text becomes the plain number 250000.
  EXPECT_EQ(dated.AwardCeiling, 250000);
  EXPECT_EQ(dated.Synopsis, "Dated Call\nDeadline: April 15, 2026. Awards up to $250,000.");
  EXPECT_TRUE(rolling.Rolling);
  EXPECT_EQ(rolling.FullDeadline, "");
  EXPECT_EQ(rolling.NextActionLabel, "");
  EXPECT_EQ(other.count("GET", "/calls/elsewhere"), 0u);  // other host: passed over unread
  EXPECT_EQ(server.count("GET", "/about"), 0u);           // not an opportunity label
}

// The same links without the broken one. A stale page and a skipped host still yield nothing, but
// neither turns the status into WARNING.
TEST_F(GenericCrawlTest, AllCandidatesReadIsOK) {
  page("/funding", landing(false));
  CollectResult r = collect(row("user-added"));
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message, "Parsed 2 actionable current calls");
}

// The phrase is recognised in mixed case and settles the answer before any link is followed, so /x
// is not requested even though its label is "Apply".
TEST_F(DirectTest, GenericPageSayingCurrentlyClosedIsConfirmedEmpty) {
  page("/funding", R"(<p>The program is Currently Closed.</p><a href="/x">Apply</a>)");
  CollectResult r = collect(row("onr"));
  EXPECT_TRUE(r.records.empty());
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message, "Source explicitly reports no current open cycle");
  EXPECT_TRUE(confirmsEmpty(r));
  EXPECT_EQ(server.count("GET", "/x"), 0u);
}

// Thirty links, /c0 to /c29, all with a label that qualifies, so only the limit can stop the
// crawl.
TEST_F(DirectTest, GenericCrawlValidatesOnlyTheFirst24Candidates) {
  std::string links;
  for (int i = 0; i < 30; ++i)
    links += "<a href=\"/c" + std::to_string(i) + "\">Apply " + std::to_string(i) + "</a>";
  page("/funding", links);
  CollectResult r = collect(row("google"));
  // Every candidate page is missing; only the first 24 were asked for.
  EXPECT_EQ(r.status, "WARNING");
  // The message names the first three failures and counts the rest: 24 - 3 = 21.
  EXPECT_EQ(r.message,
            "Parsed 0 actionable current calls, but 24 candidate page fetch/parse attempt(s) "
            "failed; prior verified records are preserved and the source can be retried \u00b7 "
            "not read: " +
                server.url("/c0") + " (HTTP 404), " + server.url("/c1") + " (HTTP 404), " +
                server.url("/c2") + " (HTTP 404) and 21 more");
  // The two sides of the limit: /c23 is the 24th candidate and is fetched, /c24 is the 25th and is
  // not.
  EXPECT_EQ(server.count("GET", "/c23"), 1u);
  EXPECT_EQ(server.count("GET", "/c24"), 0u);
}

// No record may come out of a row whose own page fails, and the status is ERROR rather than the
// WARNING used for failed candidate pages.
TEST_F(DirectTest, RowPageFailureIsAnError) {
  // Every shape reads the row's page first.
  for (const char* id : {"nasa", "moore", "simons", "rwjf", "schmidt", "sloan", "knight"}) {
    CollectResult r = collect(row(id, "/gone"));
    EXPECT_EQ(r.status, "ERROR") << id;
    EXPECT_EQ(r.message, "HTTP 404") << id;
    EXPECT_TRUE(r.records.empty()) << id;
  }
  SourceHealth refused = row("darpa");
  // Nothing listens on this port, so there is no HTTP status to report. The wording of the
  // connection error is not fixed, only that there is some.
  refused.URL = "http://127.0.0.1:" + std::to_string(fake::closedPort()) + "/funding";
  CollectResult r = collect(refused);
  EXPECT_EQ(r.status, "ERROR");
  EXPECT_FALSE(r.message.empty());
  EXPECT_TRUE(r.records.empty());
}

TEST_F(DirectTest, ExplicitZeroPhrasesAnswerConfirmedEmpty) {
  struct Case {
    const char* id;
    const char* text;
  };
  // The phrases vary in ways the match has to survive: "NOT" in capitals, and "R&amp;D", which has
  // to be decoded to "R&D" before it is compared.
  const Case cases[] = {
      {"moore", "The foundation does NOT accept unsolicited proposals."},
      {"iarpa", "There are no open R&amp;D opportunities at this time."},
      {"nvidia", "We are not currently accepting applications."},
  };
  for (const Case& c : cases) {
    // Publishes to the same path on each pass, so a case sees only its own phrase.
    page("/funding", std::string("<p>") + c.text + "</p>");
    CollectResult r = collect(row(c.id));
    EXPECT_EQ(r.status, "OK") << c.id;
    EXPECT_TRUE(r.records.empty()) << c.id;
    EXPECT_EQ(r.message,
              "Source reached; official page currently reports no open unsolicited/current "
              "application cycle")
        << c.id;
    EXPECT_TRUE(confirmsEmpty(r)) << c.id;
  }
}

// The same row as the "unsolicited proposals" case above, but the phrase is absent, so its links
// are crawled. The h1 "Science Call" wins over the label "Funding call".
TEST_F(DirectTest, ExplicitZeroWithoutThePhraseCrawlsTheLinks) {
  page("/funding", R"(<p>We fund science.</p><a href="/call">Funding call</a>)");
  page("/call", "<h1>Science Call</h1><p>Due May 1, 2026</p>");
  CollectResult r = collect(row("moore"));
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message, "Parsed 1 actionable current calls");
  EXPECT_EQ(titles(r), std::vector<std::string>{"Science Call"});
}

TEST_F(DirectTest, StatusCatalogKeepsOpenAndRollingCardsOnTheSameHost) {
  FakeServer other;
  // Five cards, three kept. "Elsewhere Open" is open but links to another host, and "Closed Award"
  // has neither an open nor a rolling mark.
  page("/funding",
       R"(<h3>Dated Award</h3><p>Status: Open. Deadline April 20, 2026. Up to $100,000.</p>
          <a href="/awards/dated">Details</a>
          <h3>Rolling Support</h3><p>Rolling submissions.</p>
          <h3>Elsewhere Open</h3><p>Open now.</p><a href=")" +
           other.url("/x") + R"(">There</a>
          <h3>Closed Award</h3><p>Closed since January 2, 2026.</p>
          <h3>Open Past</h3><p>Was due January 2, 2026.</p><a href="/past">x</a>)");
  CollectResult r = collect(row("simons"));
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message, "Parsed 3 current open/rolling calls from official catalog");
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_EQ(r.records[0].Title, "Dated Award");
  EXPECT_EQ(r.records[0].URL, server.url("/awards/dated"));
  EXPECT_EQ(r.records[0].FullDeadline, "2026-04-20");
  EXPECT_EQ(r.records[0].AwardCeiling, 100000);
  EXPECT_EQ(r.records[1].Title, "Rolling Support");
  EXPECT_TRUE(r.records[1].Rolling);
  // The card has no link of its own, so the record points to the row's page.
  EXPECT_EQ(r.records[1].URL, server.url("/funding"));
  EXPECT_EQ(r.records[1].FullDeadline, "");
  EXPECT_EQ(r.records[1].NextActionDate, "");
  // Marked open with only a past date: "open" in its title and text keeps it.
  EXPECT_EQ(r.records[2].Title, "Open Past");
  EXPECT_EQ(r.records[2].FullDeadline, "");

  // A lone closed card is still the funder's word, so the empty result is OK and confirmed rather
  // than a WARNING.
  page("/funding", "<h3>Closed Award</h3><p>Closed.</p>");
  CollectResult empty = collect(row("simons"));
  EXPECT_EQ(empty.status, "OK");
  EXPECT_EQ(empty.message, "Official catalog reached; no current open/rolling calls parsed");
  EXPECT_TRUE(confirmsEmpty(empty));
}

TEST_F(DirectTest, DatedCatalogKeepsCallCardsWithALiveDate) {
  // A card needs both a live date and something that marks it as a call. "Past Solicitation" has
  // the mark but its date is gone; "Team News" has a date but no mark.
  page("/funding",
       R"(<h2>NOFO Alpha</h2><p>Applications due April 30, 2026.</p><a href="/alpha">More</a>
          <h2>Past Solicitation</h2><p>Deadline January 30, 2026.</p>
          <h2>Team News</h2><p>Met on April 2, 2026.</p>
          <h2>Residue Studies</h2><p>Review on May 3, 2026.</p>)");
  CollectResult r = collect(row("doe-science"));
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message, "Parsed 2 dated current calls from official catalog");
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0].Title, "NOFO Alpha");
  EXPECT_EQ(r.records[0].URL, server.url("/alpha"));
  EXPECT_EQ(r.records[0].FullDeadline, "2026-04-30");
  EXPECT_EQ(r.records[0].NextActionLabel, "Proposal deadline");
  EXPECT_EQ(r.records[1].Title, "Residue Studies");  // "due" inside "residue"
}

// Two ways to end without a live card: the page says it is closed, which confirms the empty
// result, or it shows no dated call, and then its links are tried.
TEST_F(DirectTest, DatedCatalogWithoutLiveCardsAnswersClosedOrCrawls) {
  page("/funding", "<h2>Past Solicitation</h2><p>Deadline January 30, 2026. Not accepting.</p>");
  CollectResult closed = collect(row("arpae"));
  EXPECT_EQ(closed.status, "OK");
  EXPECT_TRUE(closed.records.empty());
  EXPECT_EQ(closed.message, "Official source reached; no current open cycle");
  EXPECT_TRUE(confirmsEmpty(closed));

  // The card has no date and nothing says the source is closed, so the crawl follows "FOA list"
  // and takes its record from that page.
  page("/funding", R"(<h2>News</h2><p>Nothing dated.</p><a href="/foa">FOA list</a>)");
  page("/foa", "<h1>FOA 1</h1><p>Closes June 1, 2026</p>");
  CollectResult crawled = collect(row("nasa"));
  EXPECT_EQ(crawled.status, "OK");
  EXPECT_EQ(crawled.message, "Parsed 1 actionable current calls");
  EXPECT_EQ(titles(crawled), std::vector<std::string>{"FOA 1"});
}

// A catalogue without a current call confirms that nothing is open only by
// the funder's word: a card saying so, or a call card whose dates are past.
TEST_F(DirectTest, CatalogueCardsThatConfirmNothingIsOpen) {
  constexpr const char* kHeldNoCalls =
      "Source reached, but the page held no calls at all; the prior records are kept and the "
      "source can be retried";
  // Two cases for each catalogue row: one page that proves nothing is open, and one with general
  // text only. The second kind must not be OK, since finding no call there does not show that the
  // calls have closed.
  struct Case {
    const char* id;
    const char* page;
    const char* status;
    const char* message;
  } cases[] = {
      {"simons", "<h2>Funding</h2><p>There are currently no open calls.</p>", "OK",
       "Official catalog reached; no current open/rolling calls parsed"},
      {"simons", "<h2>About</h2><p>Our mission.</p>", "WARNING", kHeldNoCalls},
      {"doe-science", "<h2>Funding Opportunity: Grid</h2><p>Due January 5, 2026.</p>", "OK",
       "Source reached; no current actionable calls passed date/status validation"},
      {"doe-science", "<h2>Funding</h2><p>Learn how we fund research.</p>", "WARNING",
       kHeldNoCalls},
  };
  for (const Case& c : cases) {
    page("/funding", c.page);
    CollectResult r = collect(row(c.id));
    EXPECT_TRUE(r.records.empty()) << c.page;
    EXPECT_EQ(r.status, c.status) << c.page;
    EXPECT_EQ(r.message, c.message) << c.page;
  }
}

// Pages written in windows-1252: each single byte reads as U+FFFD, so no
// heading or link is lost and no card swallows the next one's link and date.
TEST_F(DirectTest, CatalogInAnotherCharsetKeepsEveryCardApart) {
  // In UTF-8 the byte f3 opens a four-byte sequence. A decoder that trusted it would swallow "n</"
  // and break the closing tag. The first card has call wording but no date, so if the second
  // heading were lost it would take over /inv and November 5.
  page("/funding",
       "<h2>Plain Fund</h2><p>Funding opportunity for teams.</p>"
       "<h2>Convocatoria de Investigaci\xf3n</h2><p>Proposals due November 5, 2026.</p>"
       "<a href=\"/inv\">M\xe1s</a>");
  CollectResult r = collect(row("doe-science"));
  ASSERT_EQ(r.records.size(), 1u);
  // Exactly one replacement character, with the "n" after it intact.
  EXPECT_EQ(r.records[0].Title, "Convocatoria de Investigaci\uFFFDn");
  EXPECT_EQ(r.records[0].URL, server.url("/inv"));
  EXPECT_EQ(r.records[0].FullDeadline, "2026-11-05");
}

TEST_F(DirectTest, CrawlInAnotherCharsetFollowsEveryLink) {
  // The literal is split after \xf1 because the next letter, "a", is a hex digit and would be read
  // as part of the escape. The bytes cover both kinds of stray: f1 looks like the start of a
  // sequence, ab and bb like the middle of one.
  page("/funding",
       "<a href=\"/calls/a\">Funding opportunity in Espa\xf1"
       "a</a>"
       "<a href=\"/calls/b\">Solicitation \xab B \xbb</a>"
       "<a href=\"/calls/c\">Funding opportunity C</a>");
  page("/calls/a", "<h1>Call A</h1><p>Deadline: April 15, 2026.</p>");
  page("/calls/b", "<h1>Convocatoria B \x96 2026</h1><p>Deadline: April 16, 2026.</p>");
  page("/calls/c", "<h1>Call C</h1><p>Deadline: April 17, 2026.</p>");
  CollectResult r = collect(row("darpa"));
  // The expected titles are in alphabetical order, not in the order of the links.
  EXPECT_EQ(titles(r),
            (std::vector<std::string>{"Call A", "Call C", "Convocatoria B \uFFFD 2026"}));
}

// Calls the validator directly, so each reason for keeping, dropping or failing a candidate can be
// tested without a landing page.
TEST_F(DirectTest, CandidateValidationOutcomes) {
  FakeServer other;
  page("/live", "<h1>Live</h1><p>June 1, 2026</p>");
  page("/undated", "<h1>Undated</h1><p>No dates here.</p>");
  // Has a live date but no h1, so the link label decides: an empty one makes it a failure,
  // "Labelled" makes it a record.
  page("/untitled", "<p>June 1, 2026</p>");
  // The body would pass as a call, so this shows that the 500 status alone rejects it.
  page("/error", "<h1>Oops</h1><p>June 1, 2026</p>", 500);
  // Answers normally and has markup but no text, which counts as a failed read and not as a page
  // without calls.
  page("/blank", "<div id=\"app\"></div>");
  page("/stale", "<h1>Stale</h1><p>Deadline: January 5, 2026.</p>");
  other.get("/far", FakeReply::text(html("<h1>Far</h1><p>June 1, 2026</p>")));
  auto link = [&](const char* path, const char* label) {
    return AnchorPair{server.url(path), label};
  };
  constexpr const char* kFailed =
      "candidate page fetch/parse attempt(s) failed; prior verified records are preserved and "
      "the source can be retried \u00b7 not read: ";
  // Derives the failure count from the list: one comma, as in the 404 and 500 case, means two
  // failures. This works only for a list that is not empty, has no comma inside an entry and is
  // short enough not to end in "and N more".
  auto failed = [&](int records, std::string_view unread) {
    const int n = 1 + static_cast<int>(std::ranges::count(unread, ','));
    return fmt::format("Parsed {} actionable current calls, but {} {}{}", records, n, kFailed,
                       unread);
  };
  struct Case {
    const char* name;
    std::vector<AnchorPair> candidates;
    bool sameHost;
    const char* status;
    std::string message;
    size_t records;
  };
  // An empty result has three outcomes here. No call seen gives WARNING with the "held no calls"
  // text, a call whose dates have passed gives OK, and a page that could not be read or titled
  // gives WARNING with its address and reason.
  const Case cases[] = {
      {"no candidates: no word from the sponsor",
       {},
       true,
       "WARNING",
       "Source reached, but the page held no calls at all; the prior records are kept and the "
       "source can be retried",
       0},
      {"a page without any date holds no call: as if no candidate",
       {link("/undated", "U")},
       true,
       "WARNING",
       "Source reached, but the page held no calls at all; the prior records are kept and the "
       "source can be retried",
       0},
      {"a page without any date beside a live one",
       {link("/live", "L"), link("/undated", "U")},
       true,
       "OK",
       "Parsed 1 actionable current calls",
       1},
      {"a call read with its dates all gone by has closed",
       {link("/stale", "S")},
       true,
       "OK",
       "Source reached; no current actionable calls passed date/status validation",
       0},
      {"other host passed over when same host is required: nothing read",
       {{other.url("/far"), "Far"}},
       true,
       "WARNING",
       "Source reached, but the page held no calls at all; the prior records are kept and the "
       "source can be retried",
       0},
      {"a page without text is a failure",
       {link("/blank", "Blank")},
       true,
       "WARNING",
       failed(0, server.url("/blank") + " (empty page)"),
       0},
      {"other host read when same host is not required",
       {{other.url("/far"), "Far"}},
       false,
       "OK",
       "Parsed 1 actionable current calls",
       1},
      {"live date but neither h1 nor label is a failure",
       {link("/untitled", "")},
       true,
       "WARNING",
       failed(0, server.url("/untitled") + " (no title)"),
       0},
      {"the label stands in for a missing h1",
       {link("/untitled", "Labelled")},
       true,
       "OK",
       "Parsed 1 actionable current calls",
       1},
      {"404 and 500 beside a record",
       {link("/live", "L"), link("/missing", "M"), link("/error", "E")},
       true,
       "WARNING",
       failed(1, server.url("/missing") + " (HTTP 404), " + server.url("/error") + " (HTTP 500)"),
       1},
  };
  for (const Case& c : cases) {
    // A new Fetcher for each case, so nothing it may hold carries over to the next.
    Fetcher fetcher;
    CollectResult r = validateDirectCandidates(fetcher, c.candidates, c.sameHost, row("x"));
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(r.records.size(), c.records) << c.name;
    // Only the undated page is handed over, for the refresh to weigh
    // against the prior calls.
    const bool undated = std::ranges::find(c.candidates, server.url("/undated"),
                                           &AnchorPair::URL) != c.candidates.end();
    // Checked whether or not a live record was found beside the undated page. It is an ASSERT
    // because the lines below read the first entry.
    ASSERT_EQ(r.undated.size(), undated ? 1u : 0u) << c.name;
    if (undated) {
      EXPECT_EQ(r.undated[0].URL, server.url("/undated"));
      EXPECT_EQ(r.undated[0].Note, server.url("/undated") + " (no call date on the page)");
    }
  }
}

}  // namespace
}  // namespace orvanta
