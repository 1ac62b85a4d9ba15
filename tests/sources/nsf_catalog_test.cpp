/*
 * Checks the way from robots.txt through sitemaps to funding page addresses, and the later step
 * that fetches those pages and sorts them into current and archived opportunities. A fake server
 * plays the whole site: its origin is set as the NSF service, so its host and port become the
 * domain that decides which links belong. A crawl returns addresses, counts and an error side by
 * side, and the counts read as roots named by robots.txt, files fetched, and files that failed.
 * Where a path's reply changes within a test, a new Fetcher makes the next request.
 */
#include "sources/nsf_catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using fake::FakeReply;
using fake::FakeServer;
using Strings = std::vector<std::string>;

// The newline and blanks around each address make each crawl that uses this helper depend on
// trimming. Addresses go in unescaped, so one containing & would break the XML.
std::string urlset(const Strings& locs) {
  std::string xml =
      R"(<?xml version="1.0" encoding="UTF-8"?><urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">)";
  for (const std::string& loc : locs) xml += "<url><loc>\n  " + loc + "  </loc></url>";
  return xml + "</urlset>";
}

// The prefix and the upper-case LOC differ from urlset on purpose: the crawl must match elements
// by local name and in either case.
std::string sitemapIndex(const Strings& locs) {
  std::string xml =
      R"(<?xml version="1.0"?><sm:sitemapindex xmlns:sm="http://www.sitemaps.org/schemas/sitemap/0.9">)";
  for (const std::string& loc : locs)
    xml += "<sm:sitemap><sm:LOC>" + loc + "</sm:LOC></sm:sitemap>";
  return xml + "</sm:sitemapindex>";
}

FakeReply xmlReply(std::string body) {
  FakeReply r = FakeReply::text(std::move(body));
  r.contentType = "application/xml";
  return r;
}

// The NSF site is the fake server; its host with port is the site's domain.
class NsfCatalogTest : public ::testing::Test {
 protected:
  // If the origin were refused, later requests would go to some other host. A fatal failure in
  // SetUp makes GoogleTest skip the test body, so nothing is fetched then.
  void SetUp() override {
    ASSERT_TRUE(setServiceOriginForTesting(Service::NsfWeb, server.origin()));
    clock::setFixed(localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12));
  }
  // GoogleTest calls this even when SetUp failed, so neither the clock nor the origin carries over
  // into the next test.
  void TearDown() override {
    clock::clearFixed();
    resetServiceSettingsForTesting();
  }
  std::string url(std::string_view path) const { return server.url(path); }

  FakeServer server;
};

TEST_F(NsfCatalogTest, RobotsKeepsOnlyNSFSitemapsSortedWithoutRepeats) {
  std::string robots =
      "User-agent: *\r\nDisallow: /private\r\n"
      "  sitemap:   " +
      url("/sitemap-b.xml") +
      "   \r\n"
      "SITEMAP: " +
      url("/sitemap-a.xml") +
      "\r\n"
      "Sitemap: " +
      url("/sitemap-a.xml") +
      "\n"
      "Sitemap: https://other.example.org/sitemap.xml\n"
      "Sitemap: https://evil.example/" +
      server.origin().substr(7) +
      "/x.xml\n"
      "Sitemap: ftp://" +
      server.origin().substr(7) +
      "/f.xml\n"
      "# Sitemap: " +
      url("/commented.xml") +
      "\n"
      "Sitemap: " +
      url("/two.xml") + " " + url("/three.xml") + "\n";
  server.get("/robots.txt", FakeReply::text(robots));
  Fetcher fetcher;
  auto roots = nsfRobotsSitemaps(fetcher);
  ASSERT_TRUE(roots) << roots.error().text();
  // Two of the nine lines naming a sitemap give a distinct result. The directive is matched in any
  // case and with blanks before it, and sitemap-a occurs twice. The other host, the ftp address,
  // the comment and the line with two addresses all drop out.
  EXPECT_EQ(*roots, (Strings{url("/sitemap-a.xml"), url("/sitemap-b.xml")}));
}

// The two messages keep apart a robots.txt that could not be read and one that was read but names
// no sitemap on this site.
TEST_F(NsfCatalogTest, RobotsFailures) {
  Fetcher fetcher;
  server.get("/robots.txt", FakeReply::text("missing", 404));
  EXPECT_EQ(nsfRobotsSitemaps(fetcher).error().text(), "robots.txt HTTP 404");
  server.get("/robots.txt", FakeReply::text("Sitemap: https://elsewhere.example/sitemap.xml\n"));
  Fetcher fresh;
  EXPECT_EQ(nsfRobotsSitemaps(fresh).error().text(), "robots.txt declared no NSF sitemaps");
}

// The index leads to two gzip files, to another host, which is ignored, and to feed.xml, which
// lies under the funding path but is fetched as a sitemap because of its extension. The crawl has
// to finish in spite of failing files and a file that links to itself.
TEST_F(NsfCatalogTest, CrawlFollowsAnIndexIntoGzipUrlsetsAndCountsBrokenFiles) {
  server.get("/robots.txt", FakeReply::text("Sitemap: " + url("/sitemap-a.xml") +
                                            "\nSitemap: " + url("/sitemap-b.xml") + "\n"));
  server.get(
      "/sitemap-a.xml",
      xmlReply(sitemapIndex({url("/maps/pages.xml.gz"), url("/maps/pages.xml.gz"),
                             "https://other.example.org/sitemap.xml",
                             url("/funding/opportunities/feed.xml"), url("/maps/cut.xml.gz")})));
  // Of these eight addresses only the first two are funding pages. The query listing, the CSV
  // export, the search tips, the history page and the other host are dropped, and the last entry
  // is this file's own address, which would loop if visited files were not remembered.
  FakeReply gz = FakeReply::text(fake::gzipEncode(urlset({
      url("/funding/opportunities/zeta-program"),
      url("/funding/opportunities/alpha/nsf25-501/solicitation"),
      url("/funding/opportunities?page=2"),
      url("/funding/opportunities/csvexport"),
      url("/funding/opportunities/search-tips"),
      url("/about/history"),
      "https://elsewhere.example/funding/opportunities/x",
      url("/maps/pages.xml.gz"),
  })));
  gz.contentType = "application/x-gzip";
  server.get("/maps/pages.xml.gz", gz);
  std::string cutGzip = fake::gzipEncode(urlset({url("/funding/opportunities/from-cut-file")}));
  // A gzip file ends in eight bytes of checksum and length. Cutting six leaves all the compressed
  // data in place, so only a reader that insists on the complete ending notices, and the address
  // inside must not be used.
  server.get("/maps/cut.xml.gz", FakeReply::text(cutGzip.substr(0, cutGzip.size() - 6)));
  // Valid for its first half, then cut: its locs must not be used.
  std::string whole = urlset({url("/funding/opportunities/from-broken-file"), url("/x")});
  server.get("/sitemap-b.xml", xmlReply(whole.substr(0, whole.size() / 2 + 40)));

  Fetcher fetcher;
  NsfSitemapCrawl crawl = nsfSitemapURLs(fetcher, Context::background());
  // Three files failed, yet there is no overall error: once funding addresses are found, single
  // failures show up only in the counts.
  EXPECT_FALSE(crawl.error) << crawl.error->text();
  EXPECT_EQ(crawl.urls, (Strings{url("/funding/opportunities/alpha/nsf25-501/solicitation"),
                                 url("/funding/opportunities/zeta-program")}));
  // Fetched with 2xx: a, b and both gzip files; errors: b (broken XML), the cut
  // gzip file and feed.xml (404).
  EXPECT_EQ(crawl.stats, (NsfSitemapStats{2, 4, 3}));
  // The index names this file twice and the file names itself, but it is requested once.
  EXPECT_EQ(server.count("GET", "/maps/pages.xml.gz"), 1u);
  EXPECT_EQ(server.count("GET", "/funding/opportunities/feed.xml"), 1u);
}

// Without robots.txt the crawl tries sitemap.xml and sitemap-s3.xml. Finding no funding address
// there gives an error that names both the robots failure and the empty recovery. The failed
// robots.txt itself is not in the error count.
TEST_F(NsfCatalogTest, CrawlFallsBackToTheFixedSitemapsWhenRobotsFails) {
  server.get("/robots.txt", FakeReply::text("gone", 404));
  server.get("/sitemap.xml", xmlReply(urlset({url("/news/item")})));
  Fetcher fetcher;
  NsfSitemapCrawl crawl = nsfSitemapURLs(fetcher, Context::background());
  ASSERT_TRUE(crawl.error);
  EXPECT_EQ(crawl.error->text(),
            "robots.txt failed (robots.txt HTTP 404) and sitemap recovery found no funding URLs");
  EXPECT_EQ(crawl.stats, (NsfSitemapStats{0, 1, 1}));  // sitemap-s3.xml answers 404

  // sitemap.xml still has only a news item, so this second file alone turns the crawl into a
  // success, and the robots failure is no longer reported.
  server.get("/sitemap-s3.xml", xmlReply(urlset({url("/funding/opportunities/found")})));
  Fetcher fresh;
  crawl = nsfSitemapURLs(fresh, Context::background());
  EXPECT_FALSE(crawl.error);
  EXPECT_EQ(crawl.urls, Strings{url("/funding/opportunities/found")});
  EXPECT_EQ(crawl.stats, (NsfSitemapStats{0, 2, 0}));
}

// Once robots.txt has named a sitemap, the fixed ones are not tried: they would answer 404 here,
// and the counts show one file fetched and no errors. The message differs from that of the
// recovery path for the same reason.
TEST_F(NsfCatalogTest, CrawlWithoutFundingURLsFromRobotsRoots) {
  server.get("/robots.txt", FakeReply::text("Sitemap: " + url("/only.xml")));
  server.get("/only.xml", xmlReply(urlset({url("/about")})));
  Fetcher fetcher;
  NsfSitemapCrawl crawl = nsfSitemapURLs(fetcher, Context::background());
  ASSERT_TRUE(crawl.error);
  EXPECT_EQ(crawl.error->text(), "robots-discovered NSF sitemaps contained no funding URLs");
  EXPECT_EQ(crawl.stats, (NsfSitemapStats{1, 1, 0}));
}

// The stop is requested before the crawl begins. robots.txt is still read, as the count of one
// root shows, but the check ahead of the first sitemap ends the crawl with no request for it.
TEST_F(NsfCatalogTest, CrawlStopsBetweenFilesWhenTheContextEnds) {
  server.get("/robots.txt", FakeReply::text("Sitemap: " + url("/only.xml")));
  std::stop_source stop;
  stop.request_stop();
  Fetcher fetcher;
  NsfSitemapCrawl crawl = nsfSitemapURLs(fetcher, Context(stop.get_token()));
  ASSERT_TRUE(crawl.error);
  EXPECT_TRUE(crawl.error->isCancelled());
  EXPECT_EQ(server.count("GET", "/only.xml"), 0u);
  EXPECT_EQ(crawl.stats.RobotsSitemaps, 1);
}

// Prefix, case and depth don't matter, and CDATA counts as text; an empty or blank loc adds
// nothing. In the broken document "first" is complete and is returned with the error, while the
// unfinished "sec" is left out.
TEST(SitemapLocs, ReadsLocsByLocalNameAndKeepsTextsBeforeAnError) {
  SitemapLocs ok = parseSitemapLocs(
      R"(<a xmlns:x="urn:x"><x:loc> one </x:loc><deep><LOC><![CDATA[two]]></LOC></deep><loc/><loc>  </loc></a>)");
  EXPECT_FALSE(ok.error);
  EXPECT_EQ(ok.locs, (Strings{"one", "two"}));

  SitemapLocs broken = parseSitemapLocs("<urlset><url><loc>first</loc></url><url><loc>sec");
  EXPECT_TRUE(broken.error);
  EXPECT_EQ(broken.locs, Strings{"first"});

  // Entities are neither expanded nor fetched.
  SitemapLocs entity = parseSitemapLocs(
      R"(<!DOCTYPE u [<!ENTITY e SYSTEM "file:///etc/hostname">]><u><loc>&e;</loc></u>)");
  // Both an empty list and a blank loc are accepted. Any other character would mean that the
  // reference had left something behind in the text.
  for (const std::string& loc : entity.locs)
    EXPECT_EQ(loc.find_first_not_of(" \n"), std::string::npos);
}

// Both tests look at the address alone, so none of these pages has to exist. An extension counts
// only in the path: "?x=a.xml" makes no sitemap. Names match in either case, as .XML.GZ and
// CSVExport show, and the host is compared as a host, so a domain repeated in another site's path
// does not help.
TEST_F(NsfCatalogTest, UrlTests) {
  struct Case {
    const char* name;
    std::string url;
    bool sitemap;
    bool funding;
  };
  const Case cases[] = {
      {"gzip sitemap", url("/maps/part-1.XML.GZ"), true, false},
      {"sitemap path with query", url("/sitemap?page=2.html"), true, false},
      {".xml only behind a query", url("/page?x=a.xml"), false, false},
      {"programme page", url("/funding/opportunities/abc-program"), false, true},
      {"listing with a query", url("/funding/opportunities?query=ai"), false, false},
      {"csv export", url("/funding/opportunities/CSVExport?x=1"), false, false},
      {"unavailable page", url("/funding/opportunities-unavailable/funding/opportunities/x"), false,
       false},
      {"other host naming the domain in its path",
       "https://evil.example/" + server.origin().substr(7) + "/funding/opportunities/x", false,
       false},
      {"subdomain of the site",
       "http://www." + server.origin().substr(7) + "/funding/opportunities/x", false, true},
      {"not http(s)", "ftp://" + server.origin().substr(7) + "/funding/opportunities/x", false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(looksLikeSitemapURL(c.url), c.sitemap);
    EXPECT_EQ(isNSFFundingURL(c.url), c.funding);
  }
}

TEST_F(NsfCatalogTest, SiteIsTheSettingsDomainWithoutWww) {
  ASSERT_TRUE(setServiceOriginForTesting(Service::NsfWeb, "https://www.nsf.gov"));
  struct Case {
    const char* url;
    bool onSite;
  } cases[] = {
      {"https://www.nsf.gov/funding/x", true},  {"https://nsf.gov/funding/x", true},
      {"http://new.NSF.gov/funding/x", true},   {"https://a.b.nsf.gov/", true},
      {"https://evilnsf.gov/funding/x", false}, {"https://nsf.gov.evil.example/", false},
      {"ftp://nsf.gov/funding/x", false},       {"https://nsf.gov:8443/funding/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isOnNSFSite(c.url), c.onSite) << c.url;
}

// A page directly under the base is kept, and a query after it does not make it deeper. Below that
// level only solicitations, colleague letters and program descriptions stay, so two/seg goes while
// two/seg/solicitation remains. The order is that of first appearance, and the second one-seg is
// dropped.
TEST(PreferredNSFCandidates, KeepsLettersSolicitationsAndTopLevelPages) {
  const std::string base = "https://www.nsf.gov/funding/opportunities/";
  Strings in = {base + "one-seg",
                base + "two/seg",
                base + "two/seg/solicitation",
                base + "one-seg",
                base + "a/b/DCL-25-001",
                base + "x/dear-colleague-letter",
                base + "top/?q=1",
                base + "deep/er/program-description"};
  EXPECT_EQ(preferredNSFCandidates(in),
            (Strings{base + "one-seg", base + "two/seg/solicitation", base + "a/b/DCL-25-001",
                     base + "x/dear-colleague-letter", base + "top/?q=1",
                     base + "deep/er/program-description"}));
  // When no address qualifies, the input comes back untouched, including its order and its repeat,
  // so a deep-only list does not end up empty.
  Strings onlyDeep = {base + "b/two", base + "a/two", base + "b/two"};
  EXPECT_EQ(preferredNSFCandidates(onlyDeep), onlyDeep);
}

// The heading supplies the opportunity's title and the paragraph the wording that decides its
// status. Both go in as raw HTML bytes, which the charset test relies on.
std::string page(std::string_view title, std::string_view body) {
  return "<html><body><h1>" + std::string(title) + "</h1><p>" + std::string(body) +
         "</p></body></html>";
}

// Each page stands for one outcome. A sign of being open outweighs "Archived", so the page with
// both is current. The page with no sign and the one without a heading are left out, but they are
// not fetch errors; only the 500 and the 404 are.
TEST_F(NsfCatalogTest, CatalogSortsPagesIntoCurrentAndArchivedAndReportsProgress) {
  const std::string base = "/funding/opportunities/";
  server.get(base + "current",
             FakeReply::text(page("Current Program", "Proposals accepted anytime")));
  server.get(base + "archived", FakeReply::text(page("Old Program", "Status: Archived")));
  server.get(base + "both",
             FakeReply::text(page("Both Program", "Proposals accepted anytime. Status: Archived")));
  server.get(base + "neither", FakeReply::text(page("Plain Program", "Nothing to see")));
  server.get(base + "untitled", FakeReply::text("<p>Proposals accepted anytime</p>"));
  server.get(base + "failing", FakeReply::text("oops", 500));
  Strings urls = {url(base + "current"), url(base + "archived"), url(base + "both"),
                  url(base + "neither"), url(base + "untitled"), url(base + "failing"),
                  url(base + "missing")};
  // Seven addresses plus these four make eleven, one more than ten, so both a report at ten and a
  // last one at the end can be seen.
  for (int i = 0; i < 4; ++i) {
    std::string p = base + "extra-" + std::to_string(i);
    server.get(p,
               FakeReply::text(page("Extra " + std::to_string(i), "active funding opportunity")));
    urls.push_back(url(p));
  }

  // The callback may run on more than one thread, so the list is guarded.
  std::mutex mu;
  std::vector<std::pair<size_t, size_t>> calls;
  Fetcher fetcher;
  NsfCatalog catalog = nsfCatalogFromSitemap(fetcher, urls, [&](size_t done, size_t total) {
    std::lock_guard lock(mu);
    calls.emplace_back(done, total);
  });

  Strings current, archived;
  for (const Opportunity& o : catalog.current) current.push_back(o.Title);
  for (const Opportunity& o : catalog.archived) archived.push_back(o.Title);
  // The order in which pages come back is not part of what is checked, so the titles are sorted
  // before comparing.
  std::sort(current.begin(), current.end());
  EXPECT_EQ(current, (Strings{"Both Program", "Current Program", "Extra 0", "Extra 1", "Extra 2",
                              "Extra 3"}));
  EXPECT_EQ(archived, Strings{"Old Program"});
  ASSERT_EQ(catalog.archived.size(), 1u);
  const Opportunity& old = catalog.archived[0];
  EXPECT_EQ(old.Status, "Archived");
  EXPECT_TRUE(old.Historical);
  EXPECT_EQ(old.NextActionLabel, "Archived NSF opportunity");
  for (const Opportunity& o : catalog.current) {
    EXPECT_EQ(o.Status, "Open");
    EXPECT_FALSE(o.Historical);
  }
  EXPECT_EQ(catalog.fetchErrors, 2);  // 500 and 404
  // Reports may be recorded out of order, hence the sort. Eleven pages give just two calls, one at
  // the tenth page and one when all are done.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::pair<size_t, size_t>>{{10, 11}, {11, 11}}));
}

// A page written in windows-1252: its single bytes read as U+FFFD, so the
// heading still counts and keeps its other letters.
TEST_F(NsfCatalogTest, PageInAnotherCharsetKeepsItsHeading) {
  // 0xF3 is an accented o in windows-1252. In UTF-8 it would open a longer sequence, which the
  // plain "n" after it can't continue, so that one byte is replaced and the "n" survives.
  server.get("/funding/opportunities/inv",
             FakeReply::text(page("Programa de Investigaci\xf3n", "Proposals accepted anytime")));
  Fetcher fetcher;
  NsfCatalog catalog = nsfCatalogFromSitemap(fetcher, {url("/funding/opportunities/inv")});
  ASSERT_EQ(catalog.current.size(), 1u);
  EXPECT_EQ(catalog.current[0].Title, "Programa de Investigaci\uFFFDn");
}

// The server has no replies set up, so a stray request would be answered with an error and show in
// fetchErrors.
TEST_F(NsfCatalogTest, CatalogOfNothingFetchesNothing) {
  Fetcher fetcher;
  NsfCatalog catalog = nsfCatalogFromSitemap(fetcher, {});
  EXPECT_TRUE(catalog.current.empty());
  EXPECT_TRUE(catalog.archived.empty());
  EXPECT_EQ(catalog.fetchErrors, 0);
}

}  // namespace
}  // namespace orvanta
