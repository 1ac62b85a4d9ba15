/*
 * Builds signals through buildNews with every outside address pointed at a fake HTTP server and
 * the clock fixed, then checks the resulting items, the university source row and the kept-signals
 * report. The fixtures stack: the first sets up servers, clock and source rows, the next adds
 * prior items carrying user marks, and the last swaps in one bad answer at a time and then a
 * healthy one. The later tests call the smaller steps directly, without a server: date reading,
 * page parsing, sorting, limiting, carry-over of matches and marks, tag cleaning and fingerprints.
 * Service origins, the clock and the search wait are global settings, so each fixture that changes
 * one must restore it in TearDown.
 */
#include "refresh/signals.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/services.hpp"
#include "matching/fingerprints.hpp"
#include "refresh/opportunity_tags.hpp"
#include "sources/grants_gov.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using fake::FakeReply;
using fake::FakeServer;

// Replies are registered by path alone: a request for this path with ?page=1 gets the same reply,
// which the failure test relies on when it expects two reasons from one registration.
constexpr const char* kNewsIndex = "/eng/news-stories/index.php";
constexpr const char* kNewsPaged = "/eng/news-stories/";

// The remaining fields keep their defaults; buildNews itself fills in Status, Count and Message of
// the university row, and the tests read them back.
SourceHealth sourceRow(std::string id, std::string name, std::string url) {
  SourceHealth r;
  r.ID = std::move(id);
  r.Name = std::move(name);
  r.URL = std::move(url);
  return r;
}

// The prefix goes into both the address and the title, so two calls with different prefixes share
// neither and no item is lost as a duplicate. With prefix "a" and i = 0 the link is <path>a-0/ and
// its text "Engineering story number a 0", long enough to pass as an article title.
std::string articleLinks(const std::string& prefix, int count, const std::string& path) {
  std::string html;
  for (int i = 0; i < count; ++i) {
    html += fmt::format(R"(<a href="{}{}-{}/">Engineering story number {} {}</a>)", path, prefix, i,
                        prefix, i);
  }
  return "<html><body>" + html + "</body></html>";
}

// The result points into the given vector, so it holds only while that vector lives unchanged.
// Keep the feed in a variable before searching it; a temporary feed would leave the pointer
// dangling.
const NewsItem* findByID(const std::vector<NewsItem>& items, std::string_view id) {
  for (const NewsItem& i : items) {
    if (i.ID == id) return &i;
  }
  return nullptr;
}

std::vector<std::string> titles(const std::vector<NewsItem>& items) {
  std::vector<std::string> out;
  for (const NewsItem& i : items) out.push_back(i.Title);
  return out;
}

// Base for the tests that run a whole build. A path without a registered reply counts as a failed
// read, so a test registers just the pages it cares about.
class BuildNewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These services are actually requested during a build, so they all go to the fake server. The
    // web origin below only ends up inside item links, so a fixed example host keeps the expected
    // addresses constant.
    for (Service s :
         {Service::GrantsApi, Service::QruWeb, Service::QruBare, Service::QruEngineering}) {
      setServiceOriginForTesting(s, server.origin());
    }
    setServiceOriginForTesting(Service::GrantsWeb, "https://grants.example");
    clock::setFixed(*parseRFC3339("2026-03-07T08:00:00-06:00"));
    // Order matters: qruRow() reads index 1, so further rows must be appended after these two. The
    // university row has no address because its pages are found through the service origins set
    // above.
    app.state.Sources =
        std::vector<SourceHealth>{sourceRow("nsf-full", "NSF", server.url("/nsf")),
                                  sourceRow("qru-eng-news", "QRU Engineering News", "")};
  }
  // Without this the origins and the fixed time would leak into whichever test runs next in the
  // same process.
  void TearDown() override {
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  // The parameters run news, funding, due, which differs from the field order of NsfFeeds. All
  // three read flags are true, so an empty list means a feed that was read and held nothing, not
  // one that failed.
  std::vector<NewsItem> build(const std::vector<RssItem>& nsfNews = {},
                              const std::vector<RssItem>& funding = {},
                              const std::vector<RssItem>& due = {}) {
    Fetcher fetcher;
    const NsfFeeds feeds{.funding = funding,
                         .upcoming = due,
                         .news = nsfNews,
                         .warnings = {},
                         .fundingRead = true,
                         .upcomingRead = true,
                         .newsRead = true};
    // Drops the report on kept items; tests that need it call buildNews through buildWith instead.
    return buildNews(app, fetcher, feeds).items;
  }
  const SourceHealth& qruRow() { return app.state.Sources[1]; }

  FakeServer server;
  App app;
};

// Six entries go in and four come out: the shared one arrives through two feeds and counts once,
// and the blank one is dropped.
TEST_F(BuildNewsTest, FeedItemsKeepTheEarlierProducerAndClassifyAgencyNews) {
  const RssItem shared{"Program A solicitation", "https://nsf.example/a", "New call",
                       "Mon, 03 Mar 2025 10:00:00 GMT", "g1"};
  const RssItem plain{"Director visits lab", "https://nsf.example/visit", "A visit",
                      "Tue, 04 Mar 2025 10:00:00 GMT", "g2"};
  // The dollar amount in the summary is what sets this apart from the plain visit story: it moves
  // the item to the funding category and from strength 45 to 75. The empty date must not prevent
  // it from being listed.
  const RssItem million{"New center", "https://nsf.example/center", "A $5 Million center", "",
                        "g3"};
  // An address that is not a web link is blanked while the item itself stays. Its ID is still
  // hashed from the original address, as the lookup at the end of the test shows.
  const RssItem unsafe{"Sneaky", "javascript:alert(1)", "x", "", "g4"};
  // Neither the title nor the address holds a letter or digit, so nothing is left to identify the
  // entry by.
  const RssItem blank{"!!!", "--", "nothing", "", "g5"};

  auto items = build({shared, plain, million}, {shared, unsafe, blank}, {});

  ASSERT_EQ(items.size(), 4u);
  // Funding items hash guid, link and title, whereas agency news hashes "nsfnews", guid and link.
  // Finding the shared entry under the first form proves that the funding feed won, although the
  // news feed carried it too.
  const NewsItem* a = findByID(items, "news-" + stableID({"g1", shared.Link, shared.Title}));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Source, "NSF Funding Updates");
  EXPECT_EQ(a->Category, "New / changed NSF opportunity");
  EXPECT_EQ(a->PublishedDate, "2025-03-03");
  EXPECT_EQ(a->SignalStrength, 75);

  const NewsItem* visit = findByID(items, "news-" + stableID({"nsfnews", "g2", plain.Link}));
  ASSERT_NE(visit, nullptr);
  EXPECT_EQ(visit->Category, "NSF news");
  EXPECT_EQ(visit->SignalStrength, 45);
  const NewsItem* center = findByID(items, "news-" + stableID({"nsfnews", "g3", million.Link}));
  ASSERT_NE(center, nullptr);
  EXPECT_EQ(center->Category, "Funding signal / agency news");
  EXPECT_EQ(center->SignalStrength, 75);

  const NewsItem* sneaky = findByID(items, "news-" + stableID({"g4", unsafe.Link, unsafe.Title}));
  ASSERT_NE(sneaky, nullptr);
  EXPECT_EQ(sneaky->URL, "");
}

// The hit's id is used twice, in the item ID and in the detail address, and the opening date
// 04/15/2025 is turned round into 2025-04-15. The empty closing date does no harm.
TEST_F(BuildNewsTest, ForecastsComeFromTheGrantsSearch) {
  server.on("POST", "/v1/api/search2",
            FakeReply::json(R"({"errorcode":0,"msg":"ok","data":{"hitCount":1,"startRecord":0,)"
                            R"("oppHits":[{"id":"358001","number":"F-1","title":"Future Call",)"
                            R"("agencyCode":"DOE","agencyName":"Department of Energy",)"
                            R"("openDate":"04/15/2025","closeDate":"","oppStatus":"forecasted",)"
                            R"("docType":"forecast"}]}})"));
  auto items = build();
  const NewsItem* f = findByID(items, "forecast-358001");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Title, "Future Call");
  EXPECT_EQ(f->URL, "https://grants.example/search-results-detail/358001");
  EXPECT_EQ(f->PublishedDate, "2025-04-15");
  EXPECT_TRUE(f->Forecasted);
  EXPECT_EQ(f->SignalStrength, 80);
  EXPECT_EQ(f->Summary,
            "Forecasted federal opportunity from Department of Energy. Forecasts are planning "
            "signals and may change before an official NOFO is posted.");
}

TEST_F(BuildNewsTest, DearColleagueLettersPointToTheirOpportunity) {
  Opportunity dcl;
  dcl.ID = "opp-1";
  dcl.Title = "Dear Colleague Letter: Quantum";
  dcl.URL = "https://nsf.example/dcl";
  dcl.Synopsis = "Supplements";
  dcl.PostedDate = "2025-01-02";
  // A copy that differs in nothing but ID and title, so the expected single item shows that the
  // title decides which opportunity becomes a letter signal.
  Opportunity other = dcl;
  other.ID = "opp-2";
  other.Title = "Ordinary solicitation";
  app.state.Opportunities = {dcl, other};
  auto items = build();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].ID, "dcl-opp-1");
  EXPECT_EQ(items[0].RelatedOpportunityID, "opp-1");
  EXPECT_EQ(items[0].SignalStrength, 85);
}

// The page offers 25 usable links and the cap takes numbers 0 to 9. Number 0 then falls away as a
// duplicate, leaving nine. If duplicates were dropped first, link 10 would move up and there would
// be ten.
TEST_F(BuildNewsTest, FunderPageLinksAreCappedBeforeDuplicatesAreDropped) {
  std::string html = R"(<a href="/short">Grant call</a>)";           // 10 bytes: below the minimum
  html += R"(<a href="/about">About our foundation and staff</a>)";  // no funding word
  for (int i = 0; i < 25; ++i) {
    html += fmt::format(R"(<a href="/calls/{}">Funding opportunity number {}</a>)", i, i);
  }
  server.get("/funder", FakeReply::text(html));
  app.state.Sources.push_back(sourceRow("sloan", "Sloan Foundation", server.url("/funder")));
  // Matches link 0 in title and full address but gets a different ID, so the two can be recognised
  // as one only by their content.
  const RssItem sameAsFirstLink{"Funding opportunity number 0", server.url("/calls/0"), "", "",
                                "g"};

  auto items = build({}, {sameAsFirstLink}, {});

  std::vector<std::string> funderTitles;
  for (const NewsItem& i : items) {
    if (i.Source == "Sloan Foundation") funderTitles.push_back(i.Title);
  }
  // The first link went to the feed item; it still counts toward the ten.
  EXPECT_EQ(funderTitles.size(), 9u);
  // The agency's row has an address as well, but it is not read as a funder page; its items come
  // from the feeds handed to the build.
  EXPECT_EQ(server.count("GET", "/nsf"), 0u);
  const NewsItem* one = findByID(
      items, "source-news-" +
                 stableID({std::string_view("sloan"), std::string_view(server.url("/calls/1"))}));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Category, "Funder update / signal");
  EXPECT_EQ(one->SignalStrength, 58);
  // A bare link carries no date, and none is made up from the current time.
  EXPECT_EQ(one->PublishedDate, "");
}

// The index reply also answers the paged index address, so both articles are met more than once
// yet appear and count once. The nine-character title and the link to an older list page are not
// taken as articles.
TEST_F(BuildNewsTest, UniversityArticlesOnSeveralPagesCountOnce) {
  std::string page =
      R"(<a href="/eng/news-stories/2025/03/robots/">Robotics grant awarded to lab</a>)"
      R"(<a href="/eng/news-stories/2025/02/bridge/">Bridge design team wins</a>)"
      R"(<a href="/eng/news-stories/short/">Too short</a>)"
      R"(<a href="/eng/news-stories/index.php?page=4">Older engineering stories</a>)";
  server.get(kNewsIndex, FakeReply::text(page));
  server.get(kNewsPaged, FakeReply::text("<html>no stories</html>"));

  auto items = build();

  ASSERT_EQ(items.size(), 2u);
  // The newer month comes first, 2025-03 before 2025-02; both dates are read from the article
  // addresses.
  EXPECT_EQ(items[0].Title, "Robotics grant awarded to lab");
  EXPECT_EQ(items[0].PublishedDate, "2025-03");
  EXPECT_EQ(items[0].Category, "QRU funding / research signal");
  EXPECT_EQ(items[0].SignalStrength, 65);
  EXPECT_EQ(items[1].Category, "QRU Engineering news");
  EXPECT_EQ(items[1].SignalStrength, 35);
  EXPECT_EQ(qruRow().Status, "LIVE");
  EXPECT_EQ(qruRow().Count, 2);
  EXPECT_EQ(qruRow().Message,
            "Collected 2 QRU Engineering news/research signals from official QRU news pages");
}

// The first page gives 30 articles and the second another 30, of which ten still fit. Once forty
// are held, the remaining pages must not be requested, hence the zero count for the engineering
// home page.
TEST_F(BuildNewsTest, UniversityNewsStopsAtForty) {
  server.get(kNewsIndex, FakeReply::text(articleLinks("a", 30, "/eng/news-stories/")));
  server.get(kNewsPaged, FakeReply::text(articleLinks("b", 30, "/eng/news/")));
  auto items = build();
  EXPECT_EQ(items.size(), 40u);
  EXPECT_EQ(qruRow().Count, 40);
  EXPECT_EQ(server.count("GET", "/eng/index.php"), 0u);
}

// A page that answers 200 but yields no articles is reported as a failure in its own words, apart
// from one that answers with an error status. The reasons stand in the order the pages were tried,
// and the list ends after the third.
TEST_F(BuildNewsTest, UniversityFailuresReachTheRowWithAtMostThreeReasons) {
  server.get(kNewsIndex, FakeReply::text("<html>nothing here</html>"));
  server.get(kNewsPaged, FakeReply::text("busy", 503));
  auto items = build();
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(qruRow().Status, "WARNING");
  EXPECT_EQ(qruRow().Count, 0);
  EXPECT_EQ(qruRow().Message,
            fmt::format("No QRU Engineering news items were parsed from official pages; "
                        "{0}/eng/news-stories/index.php: HTTP 200 but no article links parsed | "
                        "{0}/eng/news-stories/index.php?page=1: HTTP 200 but no article links "
                        "parsed | {0}/eng/news-stories/?page=2: HTTP 503",
                        server.origin()));
}

// ---- producers that fail keep what they gave before

// One prior item per producer that can fail, each marked by the user and
// matched; the funder row is Sloan's page on the fake server.
class KeepPriorSignalsTest : public BuildNewsTest {
 protected:
  // The base must run first, because it assigns the whole source list; a row pushed before that
  // would be lost. Appending also leaves the university row at index 1.
  void SetUp() override {
    BuildNewsTest::SetUp();
    app.state.Sources.push_back(sourceRow("sloan", "Sloan Foundation", server.url("/funder")));
    app.state.News = std::vector<NewsItem>{
        prior("news-funding", "NSF Funding Updates", "Quantum programme update"),
        prior("forecast-358001", "Grants.gov Forecasts", "Forecast: coastal sensing"),
        prior("source-news-sloan1", "Sloan Foundation", "Funding opportunity for fellows"),
        prior("qrunews-lab", "QRU College of Engineering", "Robotics grant awarded to lab"),
    };
  }

  // The address is built from n.ID rather than id, since id has already been moved from. Strength
  // 91 is a value no producer gives in these tests, so seeing it later means the prior item itself
  // survived. "fp" is not a computed fingerprint, so a match that survives shows that keeping an
  // item does not depend on a current one.
  static NewsItem prior(std::string id, std::string source, std::string title) {
    NewsItem n;
    n.ID = std::move(id);
    n.Title = std::move(title);
    n.URL = "https://signals.example/" + n.ID;
    n.Source = std::move(source);
    n.SignalStrength = 91;
    n.Priority = true;
    n.PriorityAt = "2026-03-01T09:00:00-06:00";
    n.Tags = {"watch"};
    n.FacultyMatches = {FacultyMatch{.FacultyID = "f1"}};
    n.MatchFingerprint = "fp";
    return n;
  }

  // Returns the whole feed, so a test can check which producers had items kept as well as the
  // items themselves.
  SignalFeed buildWith(const NsfFeeds& feeds) {
    Fetcher fetcher;
    return buildNews(app, fetcher, feeds);
  }

  // Every outside read answers: the feeds, the forecast search, Sloan's page
  // and the university's news page, each with one new item.
  void serveEveryProducer() {
    // The total of 1 equals the number of hits listed. That makes the search complete, and a
    // complete search lets a prior forecast it does not list be dropped.
    server.on("POST", "/v1/api/search2",
              FakeReply::json(R"({"errorcode":0,"msg":"ok","data":{"hitCount":1,)"
                              R"("startRecord":0,"oppHits":[{"id":"358002","title":"Next call",)"
                              R"("agencyCode":"DOE","agencyName":"Department of Energy",)"
                              R"("openDate":"04/15/2026","oppStatus":"forecasted"}]}})"));
    server.get("/funder", FakeReply::text(R"(<a href="/calls/new">Funding opportunity 2026</a>)"));
    server.get(kNewsIndex,
               FakeReply::text(R"(<a href="/eng/news-stories/2026/03/new/">New research )"
                               R"(centre opens on campus</a>)"));
  }

  // One feed has a new item and two are read but empty. With all flags true, the prior funding
  // item has to give way.
  static NsfFeeds readFeeds() {
    return NsfFeeds{
        .funding = {RssItem{"New solicitation", "https://nsf.example/new", "", "", "g"}},
        .upcoming = {},
        .news = {},
        .warnings = {},
        .fundingRead = true,
        .upcomingRead = true,
        .newsRead = true};
  }

  // Sorted, so a comparison tests which items are present and not the order the build put them in.
  static std::vector<std::string> ids(const std::vector<NewsItem>& items) {
    std::vector<std::string> out;
    for (const NewsItem& i : items) out.push_back(i.ID);
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(KeepPriorSignalsTest, EveryFailingProducerKeepsItsItemsWithMarksAndMatches) {
  // Nothing answers: the feeds were not read, the search, Sloan's page and
  // every university page fail.
  server.on("POST", "/v1/api/search2", FakeReply::text("refused", 400));
  server.get("/funder", FakeReply::text("down", 500));

  // A default NsfFeeds has its read flags off, which is how the build tells feeds that were not
  // read from feeds that were empty.
  const SignalFeed feed = buildWith(NsfFeeds{});

  ASSERT_EQ(feed.items.size(), 4u);
  for (const NewsItem& kept : feed.items) {
    SCOPED_TRACE(kept.ID);
    EXPECT_TRUE(kept.Priority);
    EXPECT_EQ(kept.PriorityAt, "2026-03-01T09:00:00-06:00");
    EXPECT_EQ(kept.Tags, (std::vector<std::string>{"watch"}));
    EXPECT_EQ(kept.FacultyMatches.size(), 1u);
    // The strength stays as stored and is not recalculated, because no fresh item came in to
    // replace the old one.
    EXPECT_EQ(kept.SignalStrength, 91);
  }
  // Each producer is named with the number of items kept for it; the escape is the middle dot that
  // separates them.
  EXPECT_EQ(keptSignalsMessage(feed.kept),
            "Prior signals kept where a producer could not be read: NSF Funding Updates (1) "
            "\u00b7 Grants.gov Forecasts (1) \u00b7 Sloan Foundation (1) \u00b7 QRU College of "
            "Engineering (1)");
  // The row reports how this read went, so it warns even though an older university item is still
  // being shown.
  EXPECT_EQ(qruRow().Status, "WARNING");
}

TEST_F(KeepPriorSignalsTest, OnlyTheFailingProducerKeepsItsItems) {
  serveEveryProducer();
  // A later registration replaces the earlier one for the same method and path, so this must
  // follow serveEveryProducer.
  server.on("POST", "/v1/api/search2", FakeReply::text("refused", 400));

  SignalFeed feed = buildWith(readFeeds());

  // Read producers replace their items; the forecasts could not be read.
  const std::vector<std::string> want = {
      "forecast-358001", "news-" + stableID({"g", "https://nsf.example/new", "New solicitation"}),
      "qrunews-" + stableID({server.url("/eng/news-stories/2026/03/new/")}),
      "source-news-" +
          stableID({std::string_view("sloan"), std::string_view(server.url("/calls/new"))})};
  // ids() returns its list sorted, and where the hashed IDs fall depends on the server's address,
  // so the expected list has to be sorted at run time too.
  std::vector<std::string> sortedWant = want;
  std::sort(sortedWant.begin(), sortedWant.end());
  EXPECT_EQ(ids(feed.items), sortedWant);
  const NewsItem* kept = findByID(feed.items, "forecast-358001");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->Priority);
  EXPECT_EQ(keptSignalsMessage(feed.kept),
            "Prior signals kept where a producer could not be read: Grants.gov Forecasts (1)");

  // Once every producer is read, nothing old is kept.
  serveEveryProducer();
  // app.state.News was never updated with the first result, so this build starts from the same
  // prior items and must drop the old forecast by itself. The assignment also replaces the vector
  // that kept points into, so kept must not be used from here on.
  feed = buildWith(readFeeds());
  EXPECT_EQ(findByID(feed.items, "forecast-358001"), nullptr);
  EXPECT_NE(findByID(feed.items, "forecast-358002"), nullptr);
  EXPECT_TRUE(feed.kept.empty());
  EXPECT_EQ(keptSignalsMessage(feed.kept), "");
}

// The search claims two hits but lists one. The listed forecast is taken as new, but the missing
// hit could be the prior one, so its absence proves nothing and it stays. The report counts just
// that kept item, not the fresh one.
TEST_F(KeepPriorSignalsTest, AForecastSearchShortOfItsCountKeepsTheForecastsItDidNotSee) {
  serveEveryProducer();
  server.on("POST", "/v1/api/search2",
            FakeReply::json(R"({"errorcode":0,"msg":"ok","data":{"hitCount":2,)"
                            R"("startRecord":0,"oppHits":[{"id":"358002","title":"Next call",)"
                            R"("agencyCode":"DOE","agencyName":"Department of Energy",)"
                            R"("openDate":"04/15/2026","oppStatus":"forecasted"}]}})"));

  const SignalFeed feed = buildWith(readFeeds());

  EXPECT_NE(findByID(feed.items, "forecast-358002"), nullptr);
  const NewsItem* kept = findByID(feed.items, "forecast-358001");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->Priority);
  EXPECT_EQ(keptSignalsMessage(feed.kept),
            "Prior signals kept where a producer could not be read: Grants.gov Forecasts (1)");
}

TEST_F(KeepPriorSignalsTest, AFeedTheCatalogueDoesNotLinkKeepsItsItemsOnly) {
  app.state.News.push_back(prior("news-due", "NSF Upcoming Due Dates", "Deadline: CAREER"));
  NsfFeeds feeds = readFeeds();
  // Each feed is judged by its own flag: the due-date item stays while the funding item, whose
  // feed was read, goes.
  feeds.upcomingRead = false;
  const SignalFeed feed = buildWith(feeds);
  EXPECT_NE(findByID(feed.items, "news-due"), nullptr);
  EXPECT_EQ(findByID(feed.items, "news-funding"), nullptr) << "its feed was read";
}

// The forecast search and a funder's page each answering every way they may,
// with a starred and tagged prior item: an answer without what such an answer
// holds keeps the item as it was; only a read that lists the funder's links
// without it, or a page saying nothing is open, drops it; and once the source
// answers properly the item comes back once, with its marks.
class SignalAnswersTest : public KeepPriorSignalsTest {
 protected:
  void SetUp() override {
    KeepPriorSignalsTest::SetUp();
    // Returns at once, so any pause the search asks for between attempts costs the test no time.
    setGrantsGovWaitForTesting([](const Context&, std::chrono::nanoseconds) { return true; });
    // Replaces the four items of the base fixture with the two whose sources are put under test
    // here.
    app.state.News = std::vector<NewsItem>{forecastItem(), funderItem()};
  }
  // Undoes the setup in reverse order; the wait function is a global setting and would otherwise
  // stay in force for later tests.
  void TearDown() override {
    setGrantsGovWaitForTesting(nullptr);
    KeepPriorSignalsTest::TearDown();
  }

  // Lists the prior forecast next to a second one, and the total of 2 matches the hits, so this
  // counts as a full and proper answer.
  static constexpr const char* kForecastSearch =
      R"({"errorcode":0,"msg":"ok","data":{"hitCount":2,"startRecord":0,"oppHits":[)"
      R"({"id":"358001","title":"Forecast: coastal sensing","agencyCode":"DOE",)"
      R"("agencyName":"Department of Energy","openDate":"04/15/2026","oppStatus":"forecasted"},)"
      R"({"id":"358002","title":"Next call","agencyCode":"DOE",)"
      R"("agencyName":"Department of Energy","openDate":"04/16/2026","oppStatus":"forecasted"}]}})";
  static constexpr const char* kFunderPage =
      R"(<html><body><a href="/calls/coastal">Funding opportunity: coastal sensing</a>)"
      R"(<a href="/calls/next">Funding opportunity: next call</a></body></html>)";

  // Title, ID and address equal what a build makes from the healthy search answer, so the fresh
  // item and the prior one must merge into one.
  NewsItem forecastItem() const {
    NewsItem n = prior("forecast-358001", "Grants.gov Forecasts", "Forecast: coastal sensing");
    n.URL = "https://grants.example/search-results-detail/358001";
    return n;
  }
  // The address depends on where the fake server listens, so the ID is hashed at run time in the
  // same way the build does it. With any other ID the fresh link would not count as this item.
  NewsItem funderItem() const {
    const std::string url = server.url("/calls/coastal");
    NewsItem n =
        prior("source-news-" + stableID({std::string_view("sloan"), std::string_view(url)}),
              "Sloan Foundation", "Funding opportunity: coastal sensing");
    n.URL = url;
    return n;
  }

  // Every producer but the one under test answers properly.
  void serveHealthy() {
    // Calling this again also clears a bad answer set earlier, because each registration replaces
    // the one before it.
    server.on("POST", "/v1/api/search2", FakeReply::json(kForecastSearch));
    server.get("/funder", FakeReply::text(kFunderPage));
    server.get(kNewsIndex,
               FakeReply::text(R"(<a href="/eng/news-stories/2026/03/new/">New research )"
                               R"(centre opens on campus</a>)"));
  }

  // The item's faults after a build: present once (or dropped) as expected,
  // with its marks where they should have been kept.
  static std::vector<std::string> itemFaults(const SignalFeed& feed, const NewsItem& before,
                                             bool present, bool marked) {
    // Counting copies, rather than looking for one, catches both a lost item and one that appears
    // twice, kept and fresh side by side.
    const auto copies = std::ranges::count(feed.items, before.ID, &NewsItem::ID);
    if (copies != (present ? 1 : 0)) return {fmt::format("{} held {} times", before.ID, copies)};
    const NewsItem* now = findByID(feed.items, before.ID);
    // Marks are compared only where they should have survived. An item that was dropped for good
    // reason may come back without them.
    if (now != nullptr && marked && (!now->Priority || now->Tags != before.Tags))
      return {before.ID + " lost its marks"};
    return {};
  }
};

// Every cell of the table runs two builds: one with the bad answer, which must keep the item
// unless the answer confirms it is gone, and one with healthy answers, after which the item must
// be there exactly once.
TEST_F(SignalAnswersTest, AnAnswerWithoutItsContentsKeepsThePriorSignals) {
  struct Answer {
    const char* name;
    FakeReply reply;
    bool confirms = false;  // the source's word that the item is gone
  };
  auto cut = [](std::string body) {
    FakeReply r = FakeReply::json(std::move(body));
    // Reads the size from r.body, since body has been moved from by now. The reply breaks off
    // halfway through its contents.
    r.cutAfter = r.body.size() / 2;
    return r;
  };
  // None of these confirms that a forecast is gone, not even an empty list with a total of 0, so
  // the prior item must survive all nine.
  const std::vector<Answer> searchAnswers = {
      {"200 empty", FakeReply::json("")},
      {"{}", FakeReply::json("{}")},
      {"data without its list", FakeReply::json(R"({"errorcode":0,"data":{"hitCount":2}})")},
      {"list null", FakeReply::json(R"({"errorcode":0,"data":{"hitCount":2,"oppHits":null}})")},
      {"[] with its total 0",
       FakeReply::json(R"({"errorcode":0,"data":{"hitCount":0,"oppHits":[]}})")},
      {"HTML in place of JSON", FakeReply::text("<html><body>Maintenance</body></html>")},
      {"cut mid-way", cut(kForecastSearch)},
      {"500", FakeReply::text("down", 500)},
      {"429", FakeReply::text("slow down", 429)},
  };
  const std::vector<Answer> pageAnswers = {
      {"200 empty", FakeReply::text("")},
      {"no links", FakeReply::text("<html><body><h1>Down for maintenance</h1></body></html>")},
      {"cut mid-way", cut(kFunderPage)},
      {"500", FakeReply::text("down", 500)},
      {"429", FakeReply::text("slow down", 429)},
      {"links without the item",
       FakeReply::text(R"(<a href="/calls/next">Funding opportunity: next call</a>)"), true},
      {"saying nothing is open",
       FakeReply::text("<p>There are no open funding opportunities at this time.</p>"), true},
  };
  // The answers are held by reference, so the two tables above must outlive the producers. The
  // reply is taken by value because it is moved into the server, while the table's own copy stays
  // intact.
  struct Producer {
    const char* name;
    const std::vector<Answer>& answers;
    NewsItem item;
    std::function<void(FakeReply)> serve;
  };
  const std::vector<Producer> producers = {
      {"forecasts", searchAnswers, forecastItem(),
       [&](FakeReply r) { server.on("POST", "/v1/api/search2", std::move(r)); }},
      {"funder page", pageAnswers, funderItem(),
       [&](FakeReply r) { server.get("/funder", std::move(r)); }},
  };
  std::vector<std::string> faults;
  std::map<std::string, int> faultyCells;
  // Faults are gathered instead of asserted in the loop, so a single run names every failing pair
  // of producer and answer.
  for (const Producer& p : producers) {
    for (const Answer& a : p.answers) {
      // The previous cell left its own first result in the state, so every cell has to start again
      // from the two marked items.
      app.state.News = std::vector<NewsItem>{forecastItem(), funderItem()};
      serveHealthy();
      // Must come after serveHealthy, which would otherwise overwrite the bad answer with a good
      // one.
      p.serve(a.reply);
      const SignalFeed first = buildWith(readFeeds());
      std::vector<std::string> cell = itemFaults(first, p.item, !a.confirms, true);
      // Feeds the first result into the second build, as successive refreshes would. A dropped
      // item is therefore truly absent here and returns as new, and its marks are checked only
      // when the first answer did not confirm its removal.
      app.state.News = first.items;
      serveHealthy();
      for (std::string& f : itemFaults(buildWith(readFeeds()), p.item, true, !a.confirms))
        cell.push_back("once answered: " + f);
      if (cell.empty()) continue;
      ++faultyCells[p.name];
      faults.push_back(fmt::format("{} | {}: {}", p.name, a.name, fmt::join(cell, "; ")));
    }
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faulty cells ("
                              << fmt::format("{}", fmt::join(faultyCells, ", ")) << "):\n"
                              << fmt::format("{}", fmt::join(faults, "\n"));
}

// The address must contain the news-stories section, then a year, a month and a closing slash, in
// either letter case. Month 13 and the year 1999 are refused, and a refused address gives an empty
// string rather than part of a date.
TEST(QRUNewsDate, ReadsYearAndMonthFromTheAddress) {
  struct Case {
    const char* name;
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"plain", "https://www.qru.edu/eng/news-stories/2025/03/story/", "2025-03"},
      {"upper case", "https://WWW.QRU.EDU/ENG/NEWS-STORIES/2024/12/X/", "2024-12"},
      {"month 13", "https://www.qru.edu/eng/news-stories/2025/13/story/", ""},
      {"last century", "https://www.qru.edu/eng/news-stories/1999/03/story/", ""},
      {"no trailing slash", "https://www.qru.edu/eng/news-stories/2025/03", ""},
      {"other section", "https://www.qru.edu/eng/news/2025/03/story/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qruEngineeringNewsDateFromURL(c.url), c.want) << c.name;
  }
}

// The cap applies to one page: of 35 links the first 30 are taken in page order. Relative links
// are completed with the host of the page address, and the ID is hashed from that full address.
TEST(QRUNewsPage, TakesAtMostThirtyArticles) {
  auto items = qruEngineeringNewsFromHTML("https://www.qru.edu/eng/news-stories/index.php",
                                          articleLinks("x", 35, "/eng/news-stories/"));
  ASSERT_EQ(items.size(), 30u);
  EXPECT_EQ(items[0].URL, "https://www.qru.edu/eng/news-stories/x-0/");
  EXPECT_EQ(items[0].ID, "qrunews-" + stableID({items[0].URL}));
  EXPECT_TRUE(isQRUEngineeringNewsItem(items[0]));
}

// The ID is built before title is moved away; swapping the two lines would leave it without its
// title. The ID prefix is all that marks an item as the university's here.
NewsItem dated(std::string title, std::string date, std::int64_t strength = 50,
               bool university = false) {
  NewsItem i;
  i.ID = (university ? "qrunews-" : "news-") + title;
  i.Title = std::move(title);
  i.PublishedDate = std::move(date);
  i.SignalStrength = strength;
  return i;
}

// Newest first, with the stronger item ahead on the same day. As text, "2025-03" is smaller than
// "2025-03-01" but larger than "2025-02-28", which gives it the place between them; an empty date
// is smaller than all others and goes last.
TEST(SortNewsItems, MonthOnlyDatesSitBetweenTheirMonthAndTheOneBefore) {
  std::vector<NewsItem> items = {
      dated("none", ""),           dated("feb", "2025-02-28"),   dated("month", "2025-03"),
      dated("mar1", "2025-03-01"), dated("mar31", "2025-03-31"), dated("strong", "2025-03-01", 90)};
  sortNewsItems(items);
  EXPECT_EQ(titles(items),
            (std::vector<std::string>{"mar31", "strong", "mar1", "month", "feb", "none"}));
}

// There are 1005 ordinary items ahead of 45 university ones, so the first 1000 hold none of the
// latter. The reserve of 40 then takes positions 960 to 999, filled from the end upwards, and q40
// to q44 are left out.
TEST(LimitNewsPreservingQRU, UniversityItemsBelowTheCutTakeTheLowestPlaces) {
  std::vector<NewsItem> items;
  for (int i = 0; i < 1005; ++i) items.push_back(dated(fmt::format("n{:04}", i), "2025-06-01", 90));
  for (int i = 0; i < 45; ++i) items.push_back(dated(fmt::format("q{:02}", i), "", 35, true));

  auto limited = limitNewsPreservingQRU(items, 1000, 40);

  ASSERT_EQ(limited.size(), 1000u);
  EXPECT_EQ(limited[959].Title, "n0959");
  // q00 took the last place, q39 the 961st; the dateless items keep those places.
  EXPECT_EQ(limited[960].Title, "q39");
  EXPECT_EQ(limited[999].Title, "q00");
  // A limit of 0 means no limit, and a limit above the item count changes nothing: all 1005 + 45 =
  // 1050 items remain.
  EXPECT_EQ(limitNewsPreservingQRU(items, 0, 40).size(), 1050u);
  EXPECT_EQ(limitNewsPreservingQRU(items, 2000, 40).size(), 1050u);
}

// The first two places already hold one university item, which meets the reserve of 1. So "a" is
// not pushed out for q2.
TEST(LimitNewsPreservingQRU, ReserveAlreadyMetKeepsTheTopItems) {
  std::vector<NewsItem> items = {dated("q", "2025-06-02", 35, true), dated("a", "2025-06-01"),
                                 dated("q2", "", 35, true)};
  EXPECT_EQ(titles(limitNewsPreservingQRU(items, 2, 1)), (std::vector<std::string>{"q", "a"}));
}

class NewsCarryOverTest : public ::testing::Test {
 protected:
  NewsItem fresh() {
    NewsItem i;
    i.ID = "news-1";
    i.Title = "Program A";
    i.URL = "https://nsf.example/a";
    i.Source = "NSF Funding Updates";
    i.Category = "New / changed NSF opportunity";
    i.SignalStrength = 75;
    return i;
  }
  // The marks and the raised strength are set after copying, while the caller chooses the
  // fingerprint. That lets each test make the stored matches valid, stale or never fingerprinted.
  NewsItem priorOf(const NewsItem& base, std::string fingerprint) {
    NewsItem p = base;
    p.SignalStrength = 92;
    p.Priority = true;
    p.PriorityAt = "2026-01-01T00:00:00Z";
    p.Tags = {"keep"};
    p.FacultyMatches = {FacultyMatch{.FacultyID = "f1"}};
    p.DepartmentIDs = {"d1"};
    p.MatchFingerprint = std::move(fingerprint);
    return p;
  }
  // Matches count as current only if the prior fingerprint was made with this same text.
  const std::string population = "pop";
};

// The fingerprint was made from the same population and the same item, so the stored matches still
// hold and the strength of 92 replaces the fresh 75.
TEST_F(NewsCarryOverTest, ValidFingerprintKeepsMatchesAndRaisedStrength) {
  NewsItem item = fresh();
  NewsCollector c({priorOf(item, newsMatchFingerprint(population, item))}, population);
  ASSERT_TRUE(c.add(item));
  auto out = c.take();
  EXPECT_EQ(out[0].SignalStrength, 92);
  EXPECT_EQ(out[0].FacultyMatches.size(), 1u);
  EXPECT_EQ(out[0].DepartmentIDs, (std::vector<std::string>{"d1"}));
  EXPECT_TRUE(out[0].Priority);
}

// A changed population makes the old matches void: they are dropped, the strength falls back from
// 92 to 75 and the fingerprint is emptied. The star and tags belong to the user and do not depend
// on matching, so they stay.
TEST_F(NewsCarryOverTest, StaleFingerprintKeepsOnlyTheUserMarks) {
  NewsItem item = fresh();
  NewsCollector c({priorOf(item, newsMatchFingerprint("old population", item))}, population);
  ASSERT_TRUE(c.add(item));
  auto out = c.take();
  EXPECT_EQ(out[0].SignalStrength, 75);
  EXPECT_TRUE(out[0].FacultyMatches.empty());
  EXPECT_EQ(out[0].MatchFingerprint, "");
  EXPECT_TRUE(out[0].Priority);
  EXPECT_EQ(out[0].Tags, (std::vector<std::string>{"keep"}));
}

// The prior item is found through its title and address although its ID changed. Its empty
// fingerprint is not valid, so the marks carry over but the strength stays at 75.
TEST_F(NewsCarryOverTest, ChangedIDIsFoundByContentAndRepeatedKeysAreDropped) {
  NewsItem old = fresh();
  old.ID = "news-old";
  NewsCollector c({priorOf(old, "")}, population);
  NewsItem item = fresh();
  ASSERT_TRUE(c.add(item));
  NewsItem sameContent = fresh();
  sameContent.ID = "news-2";
  // Differs in letter case alone, so it yields the same content key as the item already added and
  // is refused despite its new ID.
  sameContent.URL = "HTTPS://NSF.EXAMPLE/A";
  EXPECT_FALSE(c.add(sameContent));
  // With no ID, no address and a title of mere punctuation there is no key to file it under, so
  // add refuses it.
  NewsItem nothing;
  nothing.Title = "--";
  EXPECT_FALSE(c.add(nothing));
  auto out = c.take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].Priority);
  EXPECT_EQ(out[0].SignalStrength, 75);
}

// The tags go in from t29 down to t00. The cap keeps the first 24 as given, t29 to t06, and
// sorting comes afterwards, so t06 leads. Sorting before the cap would have put t00 in front.
TEST(NormalizeOpportunityTags, CleansFoldsAndSorts) {
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) many.push_back(fmt::format("t{:02}", 29 - i));
  auto capped = normalizeOpportunityTags(many);
  ASSERT_EQ(capped.size(), 24u);
  EXPECT_EQ(capped.front(), "t06");

  // Outer blanks are trimmed and inner runs become one space. "big DATA" then equals "Big data"
  // without regard to case, and the first spelling wins. The order ignores case as well; otherwise
  // "Big data" would come before "beta".
  EXPECT_EQ(normalizeOpportunityTags({"  Big\t data  ", "beta", "big DATA", "   ", "Alpha"}),
            (std::vector<std::string>{"Alpha", "beta", "Big data"}));
  // The last letter takes two bytes in UTF-8, so cutting after byte 64 would leave half of it. It
  // is dropped whole, and 63 bytes remain.
  std::string longTag = std::string(63, 'a') + "é";  // 65 bytes: the cut keeps whole characters
  EXPECT_EQ(normalizeOpportunityTags({longTag}), (std::vector<std::string>{std::string(63, 'a')}));
}

// The cases fix the exact text, including where it turns to exponents: 0.0001 and 999999 stay
// plain, while 1e-05 and 1.5e+06 do not. Exponents have a sign and at least two digits. Any other
// spelling of the same number would change a fingerprint made from it.
TEST(Fingerprints, FloatsUseTheShortestRoundTripForm) {
  struct Case {
    double value;
    const char* want;
  };
  const Case cases[] = {{0.5, "0.5"},       {1, "1"},           {0.125, "0.125"},
                        {1e-05, "1e-05"},   {0.0001, "0.0001"}, {1.5e+06, "1.5e+06"},
                        {999999, "999999"}, {0.1, "0.1"},       {-2.25, "-2.25"}};
  for (const Case& c : cases) EXPECT_EQ(fingerprintFloat(c.value), c.want) << c.want;
}

TEST(Fingerprints, SignalFingerprintReadsOnlyWhatScoringReads) {
  NewsItem item;
  item.Title = "T";
  item.Summary = "S";
  item.Source = "Src";
  item.Category = "C";
  item.RelatedOpportunityID = "R";
  const std::string base = newsMatchFingerprint("pop", item);
  // Two levels of hashing: the item's five fields first, then that hash with the version tag and
  // the population. A change to any of the three parts makes stored matches stale.
  EXPECT_EQ(base, stableID({kScoringVersionTag, std::string_view("pop"),
                            std::string_view(stableID({"T", "S", "Src", "C", "R"}))}));
  NewsItem moved = item;
  moved.URL = "https://elsewhere.example";
  // Strength has to stay out of the fingerprint: a matched item is stored with a raised strength,
  // while its fresh copy arrives with the basic one, and the two must still agree.
  moved.SignalStrength = 99;
  moved.PublishedDate = "2025-01-01";
  moved.Priority = true;
  EXPECT_EQ(newsMatchFingerprint("pop", moved), base);
  moved.Summary = "changed";
  EXPECT_NE(newsMatchFingerprint("pop", moved), base);
  EXPECT_NE(newsMatchFingerprint("other", item), base);
  // An empty state adds nothing to the hash, so the version tag is all that remains.
  EXPECT_EQ(matchingPopulationFingerprint(State{}), stableID({kScoringVersionTag}));
}

}  // namespace
}  // namespace orvanta
