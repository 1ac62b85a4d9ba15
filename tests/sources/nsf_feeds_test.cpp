/*
 * Runs the NSF feed readers against a local fake server and pins what they return and how they
 * report failure. The fixture points the NsfWeb service at that server, so nsfFeedsWithHealth
 * requests its funding feed and its catalog page there, then follows the catalog's links to the
 * upcoming and news feeds. readFeed is also tested alone with full addresses, and parseFeedDate
 * needs no server, just a fixed clock. Replies must be registered before the reader runs, since
 * the fetch happens inside the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "sources/feeds.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_server.hpp"

namespace orvanta {

// gtest finds this by argument-dependent lookup, so it has to sit in orvanta itself; inside the
// unnamed namespace below it would not be found and a failed comparison would not print the
// fields.
void PrintTo(const RssItem& i, std::ostream* os) {
  *os << "{" << i.Title << " | " << i.Link << " | " << i.Description << " | " << i.PubDate << " | "
      << i.GUID << "}";
}

namespace {

using fake::FakeReply;
using fake::FakeServer;
using Items = std::vector<RssItem>;

// Holds the awkward parts of RSS: a channel title outside the items, markup in CDATA, an element
// from another namespace, an escaped ampersand, and a second item with a script link and no
// description, date or guid.
const char* kRss = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><channel>
<title>Channel title is no item</title>
<item><title>First call</title><link>https://www.nsf.gov/funding/opportunities/a</link>
<description><![CDATA[<p>Rich</p> text]]></description><pubDate>Tue, 03 Mar 2026 09:00:00 -0500</pubDate>
<guid isPermaLink="false">g-1</guid><dc:creator>ignored</dc:creator></item>
<item><title>Second &amp; last</title><link>javascript:alert(1)</link></item>
</channel></rss>)";

// The middle link has no href, and the last entry sits one level too deep to count. The test
// expects the address of the third link, not that of the one marked alternate.
const char* kAtom = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
<title>Feed title</title>
<entry><title>Atom entry</title><link rel="alternate" href="https://a.example/one"/>
<link rel="self"/><link href="https://a.example/two"/>
<summary>Short</summary><updated>2026-03-01T23:30:00-06:00</updated><id>urn:1</id></entry>
<other><entry><title>nested deeper is no entry</title></entry></other>
</feed>)";

class NsfFeedsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test goes on with the service
    // origin unset.
    ASSERT_TRUE(setServiceOriginForTesting(Service::NsfWeb, server.origin()));
  }
  // The origin override lives outside the fixture; left in place, it would point later tests at a
  // server that is gone.
  void TearDown() override { resetServiceSettingsForTesting(); }

  // gtest builds a new fixture for each test, so replies and request counts start empty.
  FakeServer server;
};

TEST_F(NsfFeedsTest, ReadsRssItemsAndAtomEntries) {
  server.get("/rss.xml", FakeReply::text(kRss));
  server.get("/atom.xml", FakeReply::text(kAtom));
  Fetcher fetcher;
  auto rss = readFeed(fetcher, server.url("/rss.xml"));
  ASSERT_TRUE(rss) << rss.error().text();
  // The script link is blanked but its item stays, so a bad address costs the link and not the
  // title.
  EXPECT_EQ(*rss, (Items{{"First call", "https://www.nsf.gov/funding/opportunities/a",
                          "<p>Rich</p> text", "Tue, 03 Mar 2026 09:00:00 -0500", "g-1"},
                         {"Second & last", "", "", "", ""}}));
  auto atom = readFeed(fetcher, server.url("/atom.xml"));
  ASSERT_TRUE(atom) << atom.error().text();
  EXPECT_EQ(*atom, (Items{{"Atom entry", "https://a.example/two", "Short",
                           "2026-03-01T23:30:00-06:00", "urn:1"}}));
}

TEST_F(NsfFeedsTest, FeedFailures) {
  server.get("/down.xml", FakeReply::text("busy", 503));
  server.get("/broken.xml", FakeReply::text("<rss><channel><item><title>x</item></rss>"));
  Fetcher fetcher;
  EXPECT_EQ(readFeed(fetcher, server.url("/down.xml")).error().text(), "HTTP 503");
  auto broken = readFeed(fetcher, server.url("/broken.xml"));
  ASSERT_FALSE(broken);
  // Just the prefix is compared, because detail about the error may follow it.
  EXPECT_TRUE(broken.error().text().starts_with("XML syntax error")) << broken.error().text();
  auto refused = readFeed(fetcher, "http://127.0.0.1:" + std::to_string(fake::closedPort()) + "/x");
  EXPECT_FALSE(refused);
}

TEST_F(NsfFeedsTest, CatalogPageFeedsWithOneFailingUpcomingFeed) {
  server.get("/rss/rss_www_funding_pgm_annc_inf.xml", FakeReply::text(kRss));
  // The link forms differ on purpose: upper-case tag, single quotes, nested bold, a label broken
  // over two lines. The mail link carries a matching label but is no feed.
  server.get("/rss", FakeReply::text(R"(<ul>
<li><A HREF="/feeds/upcoming-1.xml">Upcoming Due Dates <b>RSS</b></A></li>
<li><a class="x" href='/feeds/upcoming-2.xml'>upcoming deadlines rss (mirror)</a></li>
<li><a href="/feeds/news.xml">News
 RSS</a></li>
<li><a href="mailto:rss@nsf.gov">Upcoming RSS by mail</a></li>
<li><a href="/feeds/other.xml">Other RSS</a></li>
</ul>)"));
  server.get("/feeds/upcoming-1.xml", FakeReply::text(kAtom));
  server.get("/feeds/upcoming-2.xml", FakeReply::text("gone", 404));
  server.get("/feeds/news.xml", FakeReply::text(kRss));
  Fetcher fetcher;
  NsfFeeds feeds = nsfFeedsWithHealth(fetcher);
  EXPECT_EQ(feeds.funding.size(), 2u);
  ASSERT_EQ(feeds.upcoming.size(), 1u);
  EXPECT_EQ(feeds.upcoming[0].Title, "Atom entry");
  EXPECT_EQ(feeds.news.size(), 2u);
  // Comparing the whole list also proves that the mail link and the unrelated feed raise no
  // warning. The 404 costs one line while the other upcoming feed still delivers its entry.
  EXPECT_EQ(feeds.warnings, std::vector<std::string>{"NSF upcoming-deadlines RSS: HTTP 404"});
  EXPECT_EQ(server.count("GET", "/feeds/other.xml"), 0u);
}

TEST_F(NsfFeedsTest, CatalogPageInAnotherCharsetKeepsItsLinks) {
  server.get("/rss/rss_www_funding_pgm_annc_inf.xml", FakeReply::text(kRss));
  // The lone byte 0x96 is not valid UTF-8, yet the link must still be found. The space after it
  // ends the hex escape.
  server.get("/rss", FakeReply::text("<a href=\"/feeds/up.xml\">Upcoming \x96 RSS</a>"));
  server.get("/feeds/up.xml", FakeReply::text(kAtom));
  Fetcher fetcher;
  NsfFeeds feeds = nsfFeedsWithHealth(fetcher);
  EXPECT_EQ(feeds.upcoming.size(), 1u);
}

TEST_F(NsfFeedsTest, CatalogPageFailureKeepsTheFundingFeed) {
  server.get("/rss/rss_www_funding_pgm_annc_inf.xml", FakeReply::text("<rss>", 200));
  server.get("/rss", FakeReply::text("error", 500));
  Fetcher fetcher;
  NsfFeeds feeds = nsfFeedsWithHealth(fetcher);
  EXPECT_TRUE(feeds.funding.empty());
  EXPECT_TRUE(feeds.upcoming.empty());
  EXPECT_TRUE(feeds.news.empty());
  // Stops before the indexing below if a warning is missing. The funding warning comes first, then
  // the catalog's.
  ASSERT_EQ(feeds.warnings.size(), 2u);
  EXPECT_TRUE(feeds.warnings[0].starts_with("NSF funding RSS: XML syntax error"))
      << feeds.warnings[0];
  EXPECT_EQ(feeds.warnings[1], "NSF RSS catalog: HTTP 500");
}

TEST(ParseFeedDate, KeepsTheCalendarDateAsWritten) {
  clock::setFixed(localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12));
  struct Case {
    const char* text;
    const char* want;
  };
  // The offset must not move the day: 23:30 -0500 on March 3 is already March 4 in UTC, but the
  // result stays March 3. An impossible day such as February 30 gives an empty string.
  const Case cases[] = {
      {"Tue, 03 Mar 2026 23:30:00 -0500", "2026-03-03"},
      {"  Wed, 04 Mar 2026 01:15:00 +1400 ", "2026-03-04"},
      {"Thu, 05 Mar 2026 10:00:00 GMT", "2026-03-05"},
      {"Fri, 6 Mar 2026 10:00:00 GMT", "2026-03-06"},
      {"mon, 02 feb 2026 10:00:00 EST", "2026-02-02"},
      {"2026-03-01T23:30:00-06:00", "2026-03-01"},
      {"2026-03-01T00:10:00.123+09:00", "2026-03-01"},
      {"Sun, 30 Feb 2026 10:00:00 GMT", ""},
      {"Published April 2, 2026", "2026-04-02"},
      {"January 5, 2026", "2026-01-05"},
      {"not a date", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseFeedDate(c.text), c.want);
  }
  clock::clearFixed();
}

// The nanosecond clock spans only 1677-2262; a feed's date in any other
// four-digit year but 0000 keeps its day, and 0000 is no date.
TEST(ParseFeedDate, EveryFourDigitYearKeepsItsDay) {
  clock::setFixed(localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12));
  // The weekday is not checked against the date: December 31 of 1600 was a Sunday, yet "Fri" is
  // accepted.
  for (std::string y : {"0001", "1600", "1677", "1678", "2261", "2262", "2290", "9999", "0000"}) {
    SCOPED_TRACE(y);
    const std::string want = y == "0000" ? "" : y + "-12-31";
    // In UTC this moment is January 1 of the next year, which for 9999 would need a fifth digit.
    EXPECT_EQ(parseFeedDate("Fri, 31 Dec " + y + " 23:30:00 -0500"), want);
    EXPECT_EQ(parseFeedDate("Fri, 31 Dec " + y + " 10:00:00 GMT"), want);
    EXPECT_EQ(parseFeedDate(y + "-12-31T23:30:00-06:00"), want);
    EXPECT_EQ(parseFeedDate(y + "-12-31T00:10:00.5+09:00"), want);
  }
  clock::clearFixed();
}

}  // namespace
}  // namespace orvanta
