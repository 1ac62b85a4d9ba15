/*
 * Checks how the NSF audit counters are filled and how the two status rows, nsf-full and
 * grantsgov, are worded and graded from them. The fill tests follow a pass: the sitemap crawl,
 * then its catalog, the Grants.gov queries, the catalog's NSF records and the reconciliation. The
 * audit returned by the query step feeds the inputs of both rows. The row tests start from a
 * healthy baseline and change what they examine, so a changed status or message can be traced to
 * that change.
 */
#include "refresh/nsf_coverage.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"

namespace orvanta {
namespace {

// Only the reconciliation test runs under this frozen clock; the catalog times in the fill tests
// are passed in as text.
class NSFCoverageTest : public ::testing::Test {
 protected:
  void SetUp() override { clock::setFixed(*parseRFC3339("2026-03-07T08:00:00-06:00")); }
  void TearDown() override { clock::clearFixed(); }
};

GgHit hit(std::string id, std::string agencyCode, std::string agencyName = "") {
  return GgHit{.ID = std::move(id),
               .AgencyCode = std::move(agencyCode),
               .AgencyName = std::move(agencyName)};
}

// ID, title and URL all follow from the number, so two records with the same number agree in
// everything but their sources. The URL is on a neutral host, which leaves the source name to tell
// the streams apart.
Opportunity record(std::string number, std::vector<std::string> sources) {
  Opportunity o;
  o.ID = "id-" + number;
  o.Title = "Opportunity " + number;
  o.Number = number;
  o.URL = "https://example.org/" + number;
  for (std::string& s : sources) {
    o.SourceRefs.push_back(SourceRef{.Source = std::move(s), .URL = o.URL});
  }
  return o;
}

// ---- filling the audit record

TEST(NSFCoverageFill, FreshAuditKeepsPriorCatalogTimeUntilCatalogSucceeds) {
  // The time handed in is that of the last complete catalog. It must survive a crawl that failed,
  // or the audit would claim a full catalog that never ran; only recordSitemapCatalog replaces it.
  NSFCoverage cov = newNSFCoverage("2026-03-06T20:00:00-06:00");
  EXPECT_EQ(cov.Strategy,
            "NSF robots.txt \u2192 declared sitemaps \u2192 direct current NSF pages + Grants.gov "
            "posted/closed scan + NSF archive history");
  EXPECT_EQ(cov.LastFullCatalog, "2026-03-06T20:00:00-06:00");
  EXPECT_EQ(cov.RobotsSitemaps + cov.SitemapFiles + cov.SitemapCandidates + cov.SitemapActive +
                cov.SitemapErrors,
            0);

  // A failed crawl still reports what it read, and the catalog time stays.
  recordSitemapCrawl(cov,
                     NsfSitemapStats{.RobotsSitemaps = 3, .SitemapFiles = 7, .SitemapErrors = 2});
  EXPECT_EQ(cov.RobotsSitemaps, 3);
  EXPECT_EQ(cov.SitemapFiles, 7);
  EXPECT_EQ(cov.SitemapErrors, 2);
  EXPECT_EQ(cov.LastFullCatalog, "2026-03-06T20:00:00-06:00");

  NsfCatalog catalog;
  // Two current records and one archived give SitemapActive 2, so archived pages don't count. The
  // 4 page errors are added to the crawl's 2, not written over them.
  catalog.current = {record("NSF 24-1", {"NSF Direct"}), record("NSF 24-2", {"NSF Direct"})};
  catalog.archived = {record("NSF 19-1", {"NSF Direct"})};
  catalog.fetchErrors = 4;
  recordSitemapCatalog(cov, 40, catalog, "2026-03-07T08:00:00-06:00");
  EXPECT_EQ(cov.SitemapCandidates, 40);
  EXPECT_EQ(cov.SitemapActive, 2);
  EXPECT_EQ(cov.SitemapErrors, 6);  // crawl errors plus page errors
  EXPECT_EQ(cov.LastFullCatalog, "2026-03-07T08:00:00-06:00");
}

// Hits overlap on purpose, so the counts must go by id. Hit 2 is NSF by agency name in one list
// and by code in the other, yet counts once. The NIH search finds 3, 6 and 7, and only 6 and 7 are
// missing from the posted list, so 2 are recovered. Closed hits 8 and 10 count as NSF, the latter
// by its NSF-BIO code. The posted inputs total 4 + 2 = 6; hit 5, seen only by the NSF search, is
// not among them.
TEST(NSFCoverageFill, GrantsGovQueryCounts) {
  GrantsGovQueries q;
  q.posted.hits = {hit("1", "NSF"), hit("2", "X", "National Science Foundation"),
                   hit("3", "HHS-NIH11"), hit("4", "DOE")};
  q.nsfSearch.hits = {hit("2", "NSF"), hit("5", "NSF")};
  q.nihSearch.hits = {hit("3", "HHS-NIH11"), hit("6", "HHS-NIH11"), hit("7", "HHS-NIH11")};
  q.closed.hits = {hit("8", "NSF"), hit("9", "DOE"), hit("10", "NSF-BIO")};
  q.nsfArchived.hits = {hit("11", "NSF")};

  NSFCoverage cov = newNSFCoverage("");
  const GrantsGovAudit audit = recordGrantsGovQueries(cov, q);
  EXPECT_EQ(cov.GrantsGovAllPostedScanned, 4);
  EXPECT_EQ(cov.GrantsGovNSFFiltered, 2);
  EXPECT_EQ(cov.GrantsGovNSF, 3);  // ids 1, 2, 5
  EXPECT_EQ(audit.nihAudited, 3);  // ids 3, 6, 7
  EXPECT_EQ(audit.nihRecovered, 2);
  EXPECT_EQ(audit.closedNSF, 2);

  // The catalog is asked for posted and NIH hits, each id once.
  EXPECT_EQ(grantsGovRowInputsFrom(q, audit).postedHits, 6);
  EXPECT_EQ(nsfFullInputsFrom(q, audit).nsfArchivedHits, 1);
}

// NSF records are appended after those already in nsfRaw. The second one has a blank agency and is
// recognised by its sponsor. The XML count needs both an NSF record and an XML source, so the
// plain Grants.gov record and the DOE one add nothing, while the capital E in Extract must not
// prevent a match.
TEST(NSFCoverageFill, CatalogNSFRecordsAndXMLCount) {
  Opportunity xmlNSF = record("NSF 24-10", {"Grants.gov XML Extract"});
  xmlNSF.Agency = "NSF";
  Opportunity detailNSF = record("NSF 24-11", {"Grants.gov"});
  detailNSF.Agency = "";
  detailNSF.Sponsor = "U.S. National Science Foundation";
  Opportunity xmlDOE = record("DE-FOA-1", {"Grants.gov XML extract"});
  xmlDOE.Agency = "DOE";

  NSFCoverage cov = newNSFCoverage("");
  std::vector<Opportunity> nsfRaw = {record("NSF 24-1", {"NSF Direct"})};
  collectCatalogNSF(cov, {xmlNSF, detailNSF, xmlDOE}, nsfRaw);
  ASSERT_EQ(nsfRaw.size(), 3u);
  EXPECT_EQ(nsfRaw[1].Number, "NSF 24-10");
  EXPECT_EQ(nsfRaw[2].Number, "NSF 24-11");
  EXPECT_EQ(cov.GrantsGovXMLNSF, 1);
}

// Records are merged before they are sorted into streams. Counted raw, NSF 24-1 would be one
// direct-only and one Grants.gov-only record; merged, it joins NSF 24-4 in the overlap of 2. The
// full catalog source counts as direct. NSF 24-5 belongs to neither stream, so 2 + 1 + 1 falls one
// short of the 5 canonical records.
TEST_F(NSFCoverageTest, ReconciliationCountsEachCanonicalOpportunityOnce) {
  std::vector<Opportunity> nsfRaw = {
      record("NSF 24-1", {"NSF Direct"}),
      record("NSF 24-1", {"Grants.gov"}),  // the same call from its listing
      record("NSF 24-2", {"NSF Full Catalog"}),
      record("NSF 24-3", {"Grants.gov XML extract"}),
      record("NSF 24-4", {"Grants.gov", "NSF Direct"}),
      record("NSF 24-5", {"Agency page"}),  // neither stream
  };
  const NSFReconciliation r = reconcileNSF(std::move(nsfRaw));
  EXPECT_EQ(r.canonical, 5);
  EXPECT_EQ(r.overlap, 2);
  EXPECT_EQ(r.directOnly, 1);
  EXPECT_EQ(r.grantsGovOnly, 1);

  NSFCoverage cov = newNSFCoverage("");
  recordReconciliation(cov, r);
  EXPECT_EQ(cov.CanonicalNSF, 5);
  EXPECT_EQ(cov.Overlap, 2);
  EXPECT_EQ(cov.DirectOnly, 1);
  EXPECT_EQ(cov.GrantsGovOnly, 1);
}

// ---- the nsf-full row

// A healthy pass: enough canonical records, sitemap records in proportion.
NSFCoverage healthyCoverage() {
  NSFCoverage cov = newNSFCoverage("");
  cov.RobotsSitemaps = 2;
  cov.SitemapFiles = 9;
  cov.SitemapCandidates = 120;
  cov.SitemapActive = 60;
  cov.GrantsGovNSF = 80;
  cov.GrantsGovNSFFiltered = 78;
  cov.GrantsGovAllPostedScanned = 1500;
  cov.GrantsGovXMLNSF = 70;
  cov.CanonicalNSF = 90;
  cov.Overlap = 50;
  return cov;
}

// Holds what the row needs beyond the stored counters: whether the catalog was due, the errors and
// feed counts of this pass, and the archive figures.
NSFFullInputs healthyNSFInputs() {
  NSFFullInputs in;
  in.doSitemap = true;
  in.archivedOnly = 12;
  in.audit = GrantsGovAudit{.nihAudited = 300, .nihRecovered = 0, .closedNSF = 40};
  in.nsfArchivedHits = 200;
  return in;
}

// The part common to the healthy and the failing row. The archived and closed figures and the NIH
// audit come from the inputs, the others from the coverage counters.
constexpr const char* kHealthyNSFMessage =
    "90 current canonical NSF | robots sitemaps 2 | sitemap files 9 | candidates 120 | "
    "NSF-direct current 60 | NSF-direct archived 12 | Grants.gov NSF posted 80 | NSF "
    "server-filter 78 | all Grants.gov posted scanned 1500 | NIH audit 300 posted (0 recovered) | "
    "Grants.gov NSF closed 40 | Grants.gov NSF archived 200 | XML NSF current 70 | overlap 50";

TEST(NSFFullRow, HealthyPassIsOK) {
  const SourceReport r = nsfFullReport(healthyCoverage(), healthyNSFInputs());
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message, kHealthyNSFMessage);
  EXPECT_EQ(r.count, 90);
}

// The report fixes the order of the suffixes: sitemap, feeds, then the Grants.gov queries. The
// numbers before them stay as in the healthy row, so failures add to the message without replacing
// it.
TEST(NSFFullRow, SuffixesFollowInFixedOrder) {
  NSFCoverage cov = healthyCoverage();
  cov.SitemapErrors = 3;
  NSFFullInputs in = healthyNSFInputs();
  in.sitemapError = Error("context deadline exceeded", ErrorKind::Deadline);
  in.feedWarnings = 1;
  in.feedPageFailures = 2;
  in.nsfArchiveError = Error("archive 503");
  in.closedError = Error("closed 500");
  in.postedError = Error("posted timeout");
  in.nihSearchError = Error("nih 429");
  in.nsfSearchError = Error("nsf 502");
  const SourceReport r = nsfFullReport(cov, in);
  EXPECT_EQ(r.status, "WARNING");
  EXPECT_EQ(r.message, std::string(kHealthyNSFMessage) +
                           " | sitemap: context deadline exceeded | sitemap/page errors 3"
                           " | RSS/feed fetch warnings 1 | RSS-linked opportunity page failures 2"
                           " | NSF server filter: nsf 502 | NIH HHS-NIH11 audit: nih 429"
                           " | full Grants.gov posted catalog: posted timeout"
                           " | Grants.gov closed catalog: closed 500"
                           " | Grants.gov NSF archive: archive 503");
}

TEST(NSFFullRow, WarningRules) {
  struct Case {
    const char* name;
    void (*change)(NSFCoverage&, NSFFullInputs&);
    const char* status;
  };
  const Case cases[] = {
      {"sitemap step failed", [](NSFCoverage&, NSFFullInputs& in) { in.sitemapError = Error("x"); },
       "WARNING"},
      {"catalog ran and found nothing", [](NSFCoverage& c, NSFFullInputs&) { c.SitemapActive = 0; },
       "WARNING"},
      {"catalog not due, nothing from it",
       [](NSFCoverage& c, NSFFullInputs& in) {
         // Grants.gov still has 80 hits here, so with the catalog not due, neither the
         // empty-catalog rule nor the comparison with Grants.gov may raise a warning.
         in.doSitemap = false;
         c.SitemapActive = 0;
       },
       "OK"},
      {"30 Grants.gov hits against 5 sitemap records",
       [](NSFCoverage& c, NSFFullInputs&) {
         // Sitemap records are expected to reach a fifth of the Grants.gov hits: 5 times 5 is 25,
         // below 30, so this warns, while 6 times 5 just reaches 30 in the next case.
         c.GrantsGovNSF = 30;
         c.SitemapActive = 5;
       },
       "WARNING"},
      {"30 Grants.gov hits against 6 sitemap records",
       [](NSFCoverage& c, NSFFullInputs&) {
         c.GrantsGovNSF = 30;
         c.SitemapActive = 6;
       },
       "OK"},
      {"24 Grants.gov hits against 1 sitemap record",
       [](NSFCoverage& c, NSFFullInputs&) {
         // One record is far below a fifth of 24, yet the row stays OK: with so few hits the
         // proportion is not judged.
         c.GrantsGovNSF = 24;
         c.SitemapActive = 1;
       },
       "OK"},
      {"24 canonical", [](NSFCoverage& c, NSFFullInputs&) { c.CanonicalNSF = 24; }, "WARNING"},
      {"25 canonical", [](NSFCoverage& c, NSFFullInputs&) { c.CanonicalNSF = 25; }, "OK"},
      {"a feed warning", [](NSFCoverage&, NSFFullInputs& in) { in.feedWarnings = 1; }, "WARNING"},
      {"a feed page failure", [](NSFCoverage&, NSFFullInputs& in) { in.feedPageFailures = 1; },
       "WARNING"},
      {"page errors alone", [](NSFCoverage& c, NSFFullInputs&) { c.SitemapErrors = 5; }, "OK"},
      {"Grants.gov query errors alone",
       [](NSFCoverage&, NSFFullInputs& in) {
         // These errors appear in the message but don't lower this row's status; a failed posted
         // query is graded in the grantsgov row instead.
         in.postedError = Error("p");
         in.nsfSearchError = Error("n");
       },
       "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are rebuilt for each case, so changes don't add up from one case to the next.
    NSFCoverage cov = healthyCoverage();
    NSFFullInputs in = healthyNSFInputs();
    c.change(cov, in);
    EXPECT_EQ(nsfFullReport(cov, in).status, c.status);
  }
}

// ---- the grantsgov row

GrantsGovRowInputs healthyGrantsGovInputs() {
  GrantsGovRowInputs in;
  in.postedHits = 1510;
  in.closedHits = 900;
  in.nsfArchivedHits = 200;
  in.audit = GrantsGovAudit{.nihAudited = 300, .nihRecovered = 0, .closedNSF = 40};
  in.stats = GrantsGovCatalogStats{.Posted = 1510,
                                   .Detailed = 1510,
                                   .SummaryOnly = 0,
                                   .Reused = 1400,
                                   .XMLRecords = 1450,
                                   .DetailFetch = 3,
                                   .XMLSource = "",
                                   .XMLChanged = true};
  in.historyRecords = 1100;
  in.catalogRecords = 1510;
  return in;
}

// Stops before the XML part, because that wording depends on the statistics and each test appends
// its own.
constexpr const char* kHealthyGrantsGovMessage =
    "1510 posted live + 900 closed + 200 NSF archived Grants.gov records enumerated \u00b7 NIH "
    "HHS-NIH11 audit found 300 posted (0 missing from/recovered beyond the full scan) \u00b7 1510 "
    "live detailed \u00b7 0 live summary-only \u00b7 1400 live reused \u00b7 historical records "
    "are searchable and excluded from open totals";

// The count is 1100 history plus 1510 catalog records, not the sum of the hits named in the
// message. Three detail fallbacks are mentioned without costing the row its OK.
TEST(GrantsGovRow, HealthyPassIsOK) {
  const SourceReport r = grantsGovReport(healthyGrantsGovInputs());
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message, std::string(kHealthyGrantsGovMessage) +
                           " \u00b7 1450 from current XML \u00b7 3 detail API fallbacks");
  EXPECT_EQ(r.count, 2610);
}

// Query failures come before incomplete inventories, whatever the inputs hold. Both shortfalls
// give the enumerated and promised numbers, but only the posted one adds that unseen listings keep
// their prior records and that the source can be retried.
TEST(GrantsGovRow, SuffixesFollowInFixedOrder) {
  GrantsGovRowInputs in = healthyGrantsGovInputs();
  in.stats.XMLRecords = 0;
  in.stats.XMLChanged = false;
  in.stats.XMLSource = "https://example.org/extract_20260307.zip";
  in.catalogError = Error("details 500");
  in.nihSearchError = Error("nih 429");
  in.nsfArchiveError = Error("archive 503");
  in.closedError = Error("closed 500");
  in.nihSearchShortfall = GgShortfall{.enumerated = 250, .promised = 300};
  in.postedShortfall = GgShortfall{.enumerated = 1510, .promised = 1600};
  const SourceReport r = grantsGovReport(in);
  EXPECT_EQ(r.status, "WARNING");
  EXPECT_EQ(r.message,
            std::string(kHealthyGrantsGovMessage) +
                " \u00b7 XML refresh skipped (current extract unchanged)"
                " \u00b7 3 detail API fallbacks"
                " \u00b7 daily XML https://example.org/extract_20260307.zip"
                " \u00b7 closed inventory warning: closed 500"
                " \u00b7 NSF archive warning: archive 503"
                " \u00b7 NIH HHS-NIH11 audit warning: nih 429"
                " \u00b7 enrichment warning: details 500"
                " \u00b7 posted inventory incomplete: enumerated 1510 of 1600 promised; "
                "the listings not seen keep their prior records and this source can be "
                "retried"
                " \u00b7 NIH HHS-NIH11 audit incomplete: enumerated 250 of 300 promised");
}

// The skipped wording needs three things at once: no XML records, at least one reused record and
// an unchanged extract. If one is missing, the plain number is given, even when it is 0.
TEST(GrantsGovRow, XMLSkippedOnlyWhenUnchangedAndReused) {
  struct Case {
    const char* name;
    std::int64_t xmlRecords;
    std::int64_t reused;
    bool changed;
    const char* suffix;
  };
  const Case cases[] = {
      {"unchanged extract, records reused", 0, 5, false,
       " \u00b7 XML refresh skipped (current extract unchanged)"},
      {"extract changed but not read", 0, 5, true, " \u00b7 0 from current XML"},
      {"nothing reused", 0, 0, false, " \u00b7 0 from current XML"},
      {"extract read", 7, 5, false, " \u00b7 7 from current XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrantsGovRowInputs in = healthyGrantsGovInputs();
    in.stats.XMLRecords = c.xmlRecords;
    in.stats.Reused = c.reused;
    in.stats.XMLChanged = c.changed;
    const std::string message = grantsGovReport(in).message;
    const std::string expected = std::string(c.suffix) + " \u00b7 3 detail API fallbacks";
    // Comparing the end of the message works because the healthy inputs have no errors or
    // shortfalls, whose suffixes would follow the fallback count.
    EXPECT_TRUE(message.ends_with(expected)) << message;
  }
}

TEST(GrantsGovRow, WarningRules) {
  struct Case {
    const char* name;
    void (*change)(GrantsGovRowInputs&);
    const char* status;
  };
  const Case cases[] = {
      {"catalog error", [](GrantsGovRowInputs& in) { in.catalogError = Error("x"); }, "WARNING"},
      {"summary-only records", [](GrantsGovRowInputs& in) { in.stats.SummaryOnly = 1; }, "WARNING"},
      {"closed inventory failed", [](GrantsGovRowInputs& in) { in.closedError = Error("x"); },
       "WARNING"},
      {"NSF archive failed", [](GrantsGovRowInputs& in) { in.nsfArchiveError = Error("x"); },
       "WARNING"},
      {"NIH audit failed", [](GrantsGovRowInputs& in) { in.nihSearchError = Error("x"); },
       "WARNING"},
      {"NIH audit recovered listings", [](GrantsGovRowInputs& in) { in.audit.nihRecovered = 1; },
       "WARNING"},
      {"detail fallbacks alone", [](GrantsGovRowInputs& in) { in.stats.DetailFetch = 50; }, "OK"},
      {"posted inventory short",
       [](GrantsGovRowInputs& in) {
         // Means 1 listing enumerated of 2 promised. A short list warns even though no query
         // reported an error, and so does each of the other three inventories.
         in.postedShortfall = GgShortfall{1, 2};
       },
       "WARNING"},
      {"closed inventory short",
       [](GrantsGovRowInputs& in) {
         in.closedShortfall = GgShortfall{1, 2};
       },
       "WARNING"},
      {"NSF archive short",
       [](GrantsGovRowInputs& in) {
         in.nsfArchiveShortfall = GgShortfall{1, 2};
       },
       "WARNING"},
      {"NIH audit short",
       [](GrantsGovRowInputs& in) {
         in.nihSearchShortfall = GgShortfall{1, 2};
       },
       "WARNING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrantsGovRowInputs in = healthyGrantsGovInputs();
    c.change(in);
    EXPECT_EQ(grantsGovReport(in).status, c.status);
  }
}

// A failed posted inventory outranks the warnings, and its message replaces the usual one: the
// closed and enrichment errors set here don't appear. The count still comes from the records held,
// 10 + 25 = 35, not from the 1510 posted hits.
TEST(GrantsGovRow, FailedPostedInventoryIsErrorWhateverElseHappened) {
  GrantsGovRowInputs in = healthyGrantsGovInputs();
  in.postedError = Error("posted inventory page 3: status 503");
  in.closedError = Error("closed 500");
  in.catalogError = Error("details 500");
  in.stats.SummaryOnly = 4;
  in.historyRecords = 10;
  in.catalogRecords = 25;  // the NIH audit's catalog plus preserved prior records
  const SourceReport r = grantsGovReport(in);
  EXPECT_EQ(r.status, "ERROR");
  EXPECT_EQ(r.message,
            "Posted inventory could not be refreshed: posted inventory page 3: status 503. "
            "Preserved prior live Grants.gov records. Closed=900, NSF archived=200 retrieved "
            "this cycle.");
  EXPECT_EQ(r.count, 35);
}

}  // namespace
}  // namespace orvanta
