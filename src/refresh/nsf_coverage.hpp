#pragma once

// The NSF coverage audit of one refresh pass and the health rows of the two
// federal catalog sources. The pass gathers the numbers; these pure functions
// fill the audit record, count which canonical NSF opportunities each stream
// saw, and word the "nsf-full" and "grantsgov" rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "refresh/opportunity_records.hpp"
#include "sources/grants_catalog.hpp"
#include "sources/grants_gov.hpp"
#include "sources/nsf_catalog.hpp"

namespace orvanta {

inline constexpr std::string_view kNSFFullSourceID = "nsf-full";
inline constexpr std::string_view kGrantsGovSourceID = "grantsgov";

inline constexpr std::string_view kNSFCoverageStrategy =
    "NSF robots.txt \u2192 declared sitemaps \u2192 direct current NSF pages + Grants.gov "
    "posted/closed scan + NSF archive history";

// A fresh audit: every counter 0, the strategy set, and the last full catalog
// time carried over until a sitemap catalog succeeds.
NSFCoverage newNSFCoverage(std::string_view priorLastFullCatalog);

// The crawl's counters, copied also when the crawl failed.
void recordSitemapCrawl(NSFCoverage& cov, const NsfSitemapStats& stats);

// A successful sitemap catalog: its candidates, current records and page
// errors, and now as the time of the last full catalog.
void recordSitemapCatalog(NSFCoverage& cov, std::size_t candidates, const NsfCatalog& catalog,
                          std::string_view now);

// The hit lists and errors of the five Grants.gov queries of a pass.
struct GrantsGovQueries {
  GgHits posted;       // the full posted inventory
  GgHits closed;       // the closed inventory
  GgHits nsfArchived;  // NSF's archived listings
  GgHits nsfSearch;    // the NSF server-filtered posted search
  GgHits nihSearch;    // the HHS-NIH11 posted audit
};

// What the queries add up to beyond the coverage counters.
struct GrantsGovAudit {
  std::int64_t nihAudited = 0;    // NIH hits of the posted inventory and the audit together
  std::int64_t nihRecovered = 0;  // those the posted inventory alone missed
  std::int64_t closedNSF = 0;     // NSF hits of the closed inventory
};

// Fills the Grants.gov NSF counters of the audit and returns the NIH and
// closed counts.
GrantsGovAudit recordGrantsGovQueries(NSFCoverage& cov, const GrantsGovQueries& q);

// A full posted catalog record that is NSF's, judged as a hit with the
// record's agency as agency code and its sponsor as agency name.
bool isNSFCatalogRecord(const Opportunity& o);
// A record with a source reference from the daily XML extract.
bool hasXMLExtractRef(const Opportunity& o);
// Appends the NSF records of the full posted catalog to nsfRaw and counts
// those the daily XML extract supplied.
void collectCatalogNSF(NSFCoverage& cov, const std::vector<Opportunity>& records,
                       std::vector<Opportunity>& nsfRaw);

// Which streams saw the canonical NSF opportunities.
struct NSFReconciliation {
  std::int64_t canonical = 0;
  std::int64_t overlap = 0;        // both a Grants.gov and an NSF direct reference
  std::int64_t directOnly = 0;     // NSF direct references only
  std::int64_t grantsGovOnly = 0;  // Grants.gov references only
};

// Fuses the NSF records of both streams and counts the canonical records by
// the streams their references name.
NSFReconciliation reconcileNSF(std::vector<Opportunity> nsfRaw);
void recordReconciliation(NSFCoverage& cov, const NSFReconciliation& r);

// A status word, message and count for setSource.
struct SourceReport {
  std::string status;
  std::string message;
  std::int64_t count = 0;
};

// What the "nsf-full" row reports beyond the audit record.
struct NSFFullInputs {
  bool doSitemap = false;
  std::optional<Error> sitemapError{};
  std::int64_t archivedOnly = 0;  // archived-only NSF records of the sitemap catalog
  std::int64_t feedWarnings = 0;
  std::int64_t feedPageFailures = 0;
  std::vector<std::string> unreadPages{};  // catalog pages that said nothing of their call
  GrantsGovAudit audit{};
  std::int64_t nsfArchivedHits = 0;
  std::optional<Error> nsfSearchError{};
  std::optional<Error> nihSearchError{};
  std::optional<Error> postedError{};
  std::optional<Error> closedError{};
  std::optional<Error> nsfArchiveError{};
};

// What the "grantsgov" row reports.
struct GrantsGovRowInputs {
  std::optional<Error> postedError{};
  std::optional<Error> closedError{};
  std::optional<Error> nsfArchiveError{};
  std::optional<Error> nihSearchError{};
  // The enumerations that stopped short of their promised count.
  std::optional<GgShortfall> postedShortfall{};
  std::optional<GgShortfall> closedShortfall{};
  std::optional<GgShortfall> nsfArchiveShortfall{};
  std::optional<GgShortfall> nihSearchShortfall{};
  std::int64_t postedHits = 0;  // the hits the full posted catalog was asked for
  std::int64_t closedHits = 0;
  std::int64_t nsfArchivedHits = 0;
  GrantsGovAudit audit{};
  GrantsGovCatalogStats stats{};
  std::optional<Error> catalogError{};
  std::int64_t historyRecords = 0;  // official Grants.gov history of the pass
  std::int64_t catalogRecords = 0;  // catalog records, preserved prior ones included
};

// Picks the inputs both rows share out of the query results.
NSFFullInputs nsfFullInputsFrom(const GrantsGovQueries& q, const GrantsGovAudit& audit);
GrantsGovRowInputs grantsGovRowInputsFrom(const GrantsGovQueries& q, const GrantsGovAudit& audit);

SourceReport nsfFullReport(const NSFCoverage& cov, const NSFFullInputs& in);
SourceReport grantsGovReport(const GrantsGovRowInputs& in);

}  // namespace orvanta
