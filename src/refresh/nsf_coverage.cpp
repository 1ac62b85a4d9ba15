/*
 * Collects the counts of one NSF pass and turns them, with the Grants.gov query results, into two
 * source reports, each with a status, a message and a record count. An NSFCoverage starts in
 * newNSFCoverage and is filled by the recording functions; nsfFullReport only reads it, so it has
 * to come after them. recordGrantsGovQueries also returns an audit, which the two input builders
 * pass on to the reports. recordSitemapCrawl must run before recordSitemapCatalog, because the
 * first sets the error count and the second adds to it.
 */
#include "refresh/nsf_coverage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/text.hpp"
#include "refresh/fusion.hpp"
#include "refresh/source_health.hpp"
#include "sources/direct_sources.hpp"

namespace orvanta {

namespace {

// The source is lower-cased but part is not, so callers pass part in lower case. The reference's
// URL is not looked at.
bool lowerSourceContains(const SourceRef& ref, std::string_view part) {
  return toLowerUnicode(ref.Source).find(part) != std::string::npos;
}

// Appends the lead and the error's text when there is an error.
void appendError(std::string& message, std::string_view lead, const std::optional<Error>& error) {
  if (error) message += fmt::format("{}{}", lead, error->text());
}

}  // namespace

NSFCoverage newNSFCoverage(std::string_view priorLastFullCatalog) {
  NSFCoverage cov;
  cov.Strategy = kNSFCoverageStrategy;
  // The prior value stands until recordSitemapCatalog replaces it, so a pass without that step
  // does not lose it.
  cov.LastFullCatalog = priorLastFullCatalog;
  return cov;
}

void recordSitemapCrawl(NSFCoverage& cov, const NsfSitemapStats& stats) {
  cov.RobotsSitemaps = stats.RobotsSitemaps;
  cov.SitemapFiles = stats.SitemapFiles;
  cov.SitemapErrors = stats.SitemapErrors;
}

void recordSitemapCatalog(NSFCoverage& cov, std::size_t candidates, const NsfCatalog& catalog,
                          std::string_view now) {
  cov.SitemapCandidates = static_cast<std::int64_t>(candidates);
  // Fetch errors join those of the crawl: 2 from the crawl and 3 from the catalog give 5.
  cov.SitemapErrors += catalog.fetchErrors;
  cov.SitemapActive = std::ssize(catalog.current);
  cov.LastFullCatalog = now;
}

GrantsGovAudit recordGrantsGovQueries(NSFCoverage& cov, const GrantsGovQueries& q) {
  cov.GrantsGovAllPostedScanned = std::ssize(q.posted.hits);
  cov.GrantsGovNSFFiltered = std::ssize(q.nsfSearch.hits);
  cov.GrantsGovNSF = std::ssize(grantsGovNSFHits(q.posted.hits, q.nsfSearch.hits));
  GrantsGovAudit audit;
  // The same filter runs with and without the NIH search's hits, and the difference is what that
  // search added: 40 from the posted scan alone and 43 with both give 3 recovered. The clamp below
  // keeps the count from going negative.
  const std::int64_t nihInFull = std::ssize(grantsGovNIHHits(q.posted.hits, {}));
  audit.nihAudited = std::ssize(grantsGovNIHHits(q.posted.hits, q.nihSearch.hits));
  audit.nihRecovered = std::max<std::int64_t>(0, audit.nihAudited - nihInFull);
  audit.closedNSF = std::ssize(grantsGovNSFHits(q.closed.hits, {}));
  return audit;
}

bool isNSFCatalogRecord(const Opportunity& o) {
  // The record's agency and sponsor take the places of a hit's agency code and name, so records
  // and search hits go through one test.
  return isNSFGrantHit(GgHit{.AgencyCode = o.Agency, .AgencyName = o.Sponsor});
}

bool hasXMLExtractRef(const Opportunity& o) {
  return std::any_of(o.SourceRefs.begin(), o.SourceRefs.end(),
                     [](const SourceRef& r) { return lowerSourceContains(r, "xml extract"); });
}

// Appends copies to nsfRaw and adds to the XML count without resetting either, so a second call
// with the same records counts them twice. The count is of raw records, taken before reconcileNSF
// fuses them.
void collectCatalogNSF(NSFCoverage& cov, const std::vector<Opportunity>& records,
                       std::vector<Opportunity>& nsfRaw) {
  for (const Opportunity& o : records) {
    if (!isNSFCatalogRecord(o)) continue;
    nsfRaw.push_back(o);
    if (hasXMLExtractRef(o)) ++cov.GrantsGovXMLNSF;
  }
}

NSFReconciliation reconcileNSF(std::vector<Opportunity> nsfRaw) {
  // Fusion unites the references of duplicates, so a call reported by both sides becomes one
  // record that shows both; the overlap could not be read from the raw records one by one.
  const std::vector<Opportunity> canonical = canonicalizeProgress(std::move(nsfRaw));
  NSFReconciliation r;
  r.canonical = std::ssize(canonical);
  for (const Opportunity& o : canonical) {
    bool grantsGov = false;
    bool direct = false;
    for (const SourceRef& ref : o.SourceRefs) {
      // Grants.gov is tested first, so a source naming both it and NSF counts as Grants.gov.
      // Marking a record as direct takes another reference without "grants.gov" in its source.
      if (lowerSourceContains(ref, "grants.gov")) {
        grantsGov = true;
      } else if (lowerSourceContains(ref, "nsf")) {
        direct = true;
      }
    }
    // A record with neither kind of reference is counted in canonical alone, so the three groups
    // can add up to less than the total.
    if (grantsGov && direct) {
      ++r.overlap;
    } else if (direct) {
      ++r.directOnly;
    } else if (grantsGov) {
      ++r.grantsGovOnly;
    }
  }
  return r;
}

void recordReconciliation(NSFCoverage& cov, const NSFReconciliation& r) {
  cov.CanonicalNSF = r.canonical;
  cov.Overlap = r.overlap;
  cov.DirectOnly = r.directOnly;
  cov.GrantsGovOnly = r.grantsGovOnly;
}

// Fills what the queries and the audit supply; the sitemap, feed and unread page members and
// archivedOnly keep their defaults until the caller sets them.
NSFFullInputs nsfFullInputsFrom(const GrantsGovQueries& q, const GrantsGovAudit& audit) {
  return NSFFullInputs{
      .audit = audit,
      .nsfArchivedHits = std::ssize(q.nsfArchived.hits),
      .nsfSearchError = q.nsfSearch.error,
      .nihSearchError = q.nihSearch.error,
      .postedError = q.posted.error,
      .closedError = q.closed.error,
      .nsfArchiveError = q.nsfArchived.error,
  };
}

// The posted count is taken over the posted and NIH search hits together, so it also covers
// listings that only the NIH search returned. The catalog statistics, the catalog error and the
// two record counts are left for the caller to set.
GrantsGovRowInputs grantsGovRowInputsFrom(const GrantsGovQueries& q, const GrantsGovAudit& audit) {
  return GrantsGovRowInputs{
      .postedError = q.posted.error,
      .closedError = q.closed.error,
      .nsfArchiveError = q.nsfArchived.error,
      .nihSearchError = q.nihSearch.error,
      .postedShortfall = q.posted.shortfall,
      .closedShortfall = q.closed.shortfall,
      .nsfArchiveShortfall = q.nsfArchived.shortfall,
      .nihSearchShortfall = q.nihSearch.shortfall,
      .postedHits = std::ssize(uniqueGrantsGovHits({q.posted.hits, q.nihSearch.hits})),
      .closedHits = std::ssize(q.closed.hits),
      .nsfArchivedHits = std::ssize(q.nsfArchived.hits),
      .audit = audit,
  };
}

namespace {

// Whether the NSF web catalog and the Grants.gov NSF listings disagree so
// much, or the pass saw so little, that the row must not read as healthy.
bool nsfFullNeedsWarning(const NSFCoverage& cov, const NSFFullInputs& in) {
  if (in.sitemapError) return true;
  // Zero active records is a warning only when the sitemap pass was asked for.
  if (in.doSitemap && cov.SitemapActive == 0) return true;
  // With 10 active sitemap records, 51 Grants.gov listings warn and 50 do not; under 25 listings
  // the ratio is not judged.
  if (cov.GrantsGovNSF >= 25 && cov.SitemapActive > 0 && cov.GrantsGovNSF > 5 * cov.SitemapActive)
    return true;
  return cov.CanonicalNSF < 25 || in.feedWarnings > 0 || in.feedPageFailures > 0 ||
         !in.unreadPages.empty();
}

}  // namespace

SourceReport nsfFullReport(const NSFCoverage& cov, const NSFFullInputs& in) {
  std::string message = fmt::format(
      "{} current canonical NSF | robots sitemaps {} | sitemap files {} | candidates {} | "
      "NSF-direct current {} | NSF-direct archived {} | Grants.gov NSF posted {} | NSF "
      "server-filter {} | all Grants.gov posted scanned {} | NIH audit {} posted ({} recovered) | "
      "Grants.gov NSF closed {} | Grants.gov NSF archived {} | XML NSF current {} | overlap {}",
      cov.CanonicalNSF, cov.RobotsSitemaps, cov.SitemapFiles, cov.SitemapCandidates,
      cov.SitemapActive, in.archivedOnly, cov.GrantsGovNSF, cov.GrantsGovNSFFiltered,
      cov.GrantsGovAllPostedScanned, in.audit.nihAudited, in.audit.nihRecovered, in.audit.closedNSF,
      in.nsfArchivedHits, cov.GrantsGovXMLNSF, cov.Overlap);
  // The parts from here on appear only when there is something to tell, so an undisturbed pass
  // ends its message with the overlap.
  appendError(message, " | sitemap: ", in.sitemapError);
  if (cov.SitemapErrors > 0) message += fmt::format(" | sitemap/page errors {}", cov.SitemapErrors);
  if (in.feedWarnings > 0) message += fmt::format(" | RSS/feed fetch warnings {}", in.feedWarnings);
  if (in.feedPageFailures > 0)
    message += fmt::format(" | RSS-linked opportunity page failures {}", in.feedPageFailures);
  if (!in.unreadPages.empty()) {
    message += fmt::format(
        " | {} opportunity page(s) said nothing of their call ({}); their prior records are kept "
        "and this source can be retried",
        in.unreadPages.size(), firstThreeNamed(in.unreadPages));
  }
  // These query errors go into the message only; nsfFullNeedsWarning does not look at them.
  appendError(message, " | NSF server filter: ", in.nsfSearchError);
  appendError(message, " | NIH HHS-NIH11 audit: ", in.nihSearchError);
  appendError(message, " | full Grants.gov posted catalog: ", in.postedError);
  appendError(message, " | Grants.gov closed catalog: ", in.closedError);
  appendError(message, " | Grants.gov NSF archive: ", in.nsfArchiveError);
  const std::string_view status = nsfFullNeedsWarning(cov, in) ? kSourceWarning : kSourceOK;
  return SourceReport{std::string(status), std::move(message), cov.CanonicalNSF};
}

namespace {

// Appends what an enumeration that stopped short saw of what it was promised.
void appendShortfall(std::string& message, std::string_view inventory,
                     const std::optional<GgShortfall>& shortfall, std::string_view consequence) {
  if (!shortfall) return;
  // A total of zero or less is worded as not promised rather than printed as a number; 800 seen of
  // 1000 reads "enumerated 800 of 1000 promised".
  const std::string promised = shortfall->promised > 0
                                   ? fmt::format("of {} promised", shortfall->promised)
                                   : std::string("with no total promised");
  // The consequence follows with nothing in between, so a non-empty one brings its own
  // punctuation.
  message += fmt::format(" \u00b7 {} incomplete: enumerated {} {}{}", inventory,
                         shortfall->enumerated, promised, consequence);
}

std::string grantsGovLiveMessage(const GrantsGovRowInputs& in) {
  const GrantsGovCatalogStats& s = in.stats;
  std::string message = fmt::format(
      "{} posted live + {} closed + {} NSF archived Grants.gov records enumerated \u00b7 NIH "
      "HHS-NIH11 audit found {} posted ({} missing from/recovered beyond the full scan) \u00b7 {} "
      "live detailed \u00b7 {} live summary-only \u00b7 {} live reused \u00b7 historical records "
      "are searchable and excluded from open totals",
      in.postedHits, in.closedHits, in.nsfArchivedHits, in.audit.nihAudited, in.audit.nihRecovered,
      s.Detailed, s.SummaryOnly, s.Reused);
  // Zero XML records alone do not show a skip: records must have been reused and the extract not
  // marked as changed, or the message says "0 from current XML".
  if (s.XMLRecords == 0 && s.Reused > 0 && !s.XMLChanged) {
    message += " \u00b7 XML refresh skipped (current extract unchanged)";
  } else {
    message += fmt::format(" \u00b7 {} from current XML", s.XMLRecords);
  }
  message += fmt::format(" \u00b7 {} detail API fallbacks", s.DetailFetch);
  if (!s.XMLSource.empty()) message += fmt::format(" \u00b7 daily XML {}", s.XMLSource);
  appendError(message, " \u00b7 closed inventory warning: ", in.closedError);
  appendError(message, " \u00b7 NSF archive warning: ", in.nsfArchiveError);
  appendError(message, " \u00b7 NIH HHS-NIH11 audit warning: ", in.nihSearchError);
  appendError(message, " \u00b7 enrichment warning: ", in.catalogError);
  appendShortfall(message, "posted inventory", in.postedShortfall,
                  "; the listings not seen keep their prior records and this source can be "
                  "retried");
  appendShortfall(message, "closed inventory", in.closedShortfall, "");
  appendShortfall(message, "NSF archive", in.nsfArchiveShortfall, "");
  appendShortfall(message, "NIH HHS-NIH11 audit", in.nihSearchShortfall, "");
  return message;
}

// postedError is not tested because grantsGovReport returns an error row for it before asking. One
// summary-only record, or one listing recovered by the NIH audit, is enough for a warning even
// when no query failed.
bool grantsGovNeedsWarning(const GrantsGovRowInputs& in) {
  return in.catalogError || in.stats.SummaryOnly > 0 || in.closedError || in.nsfArchiveError ||
         in.nihSearchError || in.audit.nihRecovered > 0 || in.postedShortfall ||
         in.closedShortfall || in.nsfArchiveShortfall || in.nihSearchShortfall;
}

}  // namespace

SourceReport grantsGovReport(const GrantsGovRowInputs& in) {
  // Computed ahead of the error branch, so a failed posted query still reports the history and
  // catalog records the caller counted.
  const std::int64_t count = in.historyRecords + in.catalogRecords;
  // A failed posted query makes the row an error whatever the other queries did, and its short
  // message replaces the live figures.
  if (in.postedError) {
    return SourceReport{
        std::string(kSourceError),
        fmt::format("Posted inventory could not be refreshed: {}. Preserved prior live Grants.gov "
                    "records. Closed={}, NSF archived={} retrieved this cycle.",
                    in.postedError->text(), in.closedHits, in.nsfArchivedHits),
        count};
  }
  const std::string_view status = grantsGovNeedsWarning(in) ? kSourceWarning : kSourceOK;
  return SourceReport{std::string(status), grantsGovLiveMessage(in), count};
}

}  // namespace orvanta
