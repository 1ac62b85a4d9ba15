#pragma once

// The client of the Grants.gov REST service: the paged listing search with
// retry and back-off, the detail of one opportunity, the builders that turn
// either into an Opportunity, and the hit lists the refresh and the closed
// query are built on. Every request goes through the job's Fetcher (POST, so
// nothing is cached). Nothing here writes the state or logs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "json/field_table.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

// The source class of every Grants.gov opportunity.
inline constexpr std::string_view kFederalSourceClass = "Federal";

class Fetcher;

// One listing of a search reply, every member as sent. The service's own
// sample names the agency agencyName, its live replies name it agency.
struct GgHit {
  std::string ID{};
  std::string Number{};
  std::string Title{};
  std::string AgencyCode{};
  std::string AgencyName{};
  std::string Agency{};
  std::string OpenDate{};
  std::string CloseDate{};
  std::string OppStatus{};
  std::string DocType{};
};

inline constexpr auto jsonFields(json::Tag<GgHit>) {
  using R = GgHit;
  using json::field;
  return std::tuple{
      field("id", &R::ID),
      field("number", &R::Number),
      field("title", &R::Title),
      field("agencyCode", &R::AgencyCode),
      field("agencyName", &R::AgencyName),
      field("agency", &R::Agency),
      field("openDate", &R::OpenDate),
      field("closeDate", &R::CloseDate),
      field("oppStatus", &R::OppStatus),
      field("docType", &R::DocType),
  };
}

// An entry of the detail's applicant-type and funding-instrument lists.
struct GgDescription {
  std::string Description{};

  bool operator==(const GgDescription&) const = default;
};

inline constexpr auto jsonFields(json::Tag<GgDescription>) {
  return std::tuple{json::field("description", &GgDescription::Description)};
}

// An agency as a detail reply describes it.
struct GgAgencyDetails {
  std::string AgencyName{};
};

inline constexpr auto jsonFields(json::Tag<GgAgencyDetails>) {
  return std::tuple{json::field("agencyName", &GgAgencyDetails::AgencyName)};
}

// The posted listing of a detail reply. Amounts and counts arrive as text.
// Live replies put the grants contact in agencyName and the agency in the two
// details; the close date is responseDate, responseDateDesc is free text.
struct GgSynopsis {
  std::string AgencyName{};
  GgAgencyDetails AgencyDetails{};
  GgAgencyDetails TopAgencyDetails{};
  std::string SynopsisDesc{};
  std::string ResponseDate{};
  std::string ResponseDateDesc{};
  std::string PostingDate{};
  std::string AwardCeiling{};
  std::string AwardFloor{};
  std::string EstimatedFunding{};
  std::string ExpectedNumberOfAwards{};
  std::vector<GgDescription> ApplicantTypes{};
  std::vector<GgDescription> FundingInstruments{};
};

inline constexpr auto jsonFields(json::Tag<GgSynopsis>) {
  using R = GgSynopsis;
  using json::field;
  return std::tuple{
      field("agencyName", &R::AgencyName),
      field("agencyDetails", &R::AgencyDetails),
      field("topAgencyDetails", &R::TopAgencyDetails),
      field("synopsisDesc", &R::SynopsisDesc),
      field("responseDate", &R::ResponseDate),
      field("responseDateDesc", &R::ResponseDateDesc),
      field("postingDate", &R::PostingDate),
      field("awardCeiling", &R::AwardCeiling),
      field("awardFloor", &R::AwardFloor),
      field("estimatedFunding", &R::EstimatedFunding),
      field("expectedNumberOfAwards", &R::ExpectedNumberOfAwards),
      field("applicantTypes", &R::ApplicantTypes),
      field("fundingInstruments", &R::FundingInstruments),
  };
}

// The forecast of a detail reply, for listings not yet posted.
struct GgForecast {
  std::string AgencyName{};
  std::string ForecastDesc{};
  std::string EstimatedFunding{};
  std::string ExpectedNumberOfAwards{};
  std::string AwardCeiling{};
  std::string AwardFloor{};
  std::string EstimatedPostDate{};
  std::string EstimatedApplicationDueDate{};
};

inline constexpr auto jsonFields(json::Tag<GgForecast>) {
  using R = GgForecast;
  using json::field;
  return std::tuple{
      field("agencyName", &R::AgencyName),
      field("forecastDesc", &R::ForecastDesc),
      field("estimatedFunding", &R::EstimatedFunding),
      field("expectedNumberOfAwards", &R::ExpectedNumberOfAwards),
      field("awardCeiling", &R::AwardCeiling),
      field("awardFloor", &R::AwardFloor),
      field("estimatedPostDate", &R::EstimatedPostDate),
      field("estimatedApplicationDueDate", &R::EstimatedApplicationDueDate),
  };
}

// The `data` member of a detail reply. Older listings carry the applicant
// types and funding instruments here instead of in the synopsis.
struct GgDetail {
  std::optional<std::int64_t> ID{};  // the listing the reply is about
  std::string OpportunityNumber{};
  std::string OpportunityTitle{};
  std::string OwningAgencyCode{};
  GgSynopsis Synopsis{};
  GgForecast Forecast{};
  std::vector<GgDescription> ApplicantTypes{};
  std::vector<GgDescription> FundingInstruments{};
};

inline constexpr auto jsonFields(json::Tag<GgDetail>) {
  using R = GgDetail;
  using json::field;
  return std::tuple{
      field("id", &R::ID),
      field("opportunityNumber", &R::OpportunityNumber),
      field("opportunityTitle", &R::OpportunityTitle),
      field("owningAgencyCode", &R::OwningAgencyCode),
      field("synopsis", &R::Synopsis),
      field("forecast", &R::Forecast),
      field("applicantTypes", &R::ApplicantTypes),
      field("fundingInstruments", &R::FundingInstruments),
  };
}

// A search that ended before it saw every listing the service's hitCount
// promised (an empty or repeated page, a short page before the end, the page
// bound), or whose pages brought listings under no total at all. Its hits
// are no word that the listings it missed are gone.
struct GgShortfall {
  std::int64_t enumerated = 0;  // distinct listings seen
  std::int64_t promised = 0;    // the largest hitCount a page gave; 0: none given
};

// Hits with the error that ended their search, if any. A failed search keeps
// the hits of the pages it read before the failure.
struct GgHits {
  std::vector<GgHit> hits;
  std::optional<Error> error;
  std::optional<GgShortfall> shortfall{};

  bool ok() const { return !error; }
};

// ---- requests (each bound to the fetcher's context)

// The paged listing search: 100 rows a page until the service's hitCount, a
// page that brings no listing not seen before, the limit (0 or less: none)
// or a bound on the pages. Transport failures, 429 and 5xx are retried up to
// five attempts per page; a reply without its data or its list of hits is an
// error. A search that ends, short of a limit, with fewer distinct listings
// than promised, or with listings but no total, reports its shortfall.
GgHits grantsGovSearch(Fetcher& f, std::string_view agencies, std::string_view status,
                       std::string_view keyword, std::int64_t limit);

// The detail of one opportunity, no retry. A reply is believed only when it
// carries that listing: its data, its title, a synopsis or a forecast, and
// no other listing's id.
Result<Opportunity> grantsGovDetail(Fetcher& f, std::string_view id);

// Every posted listing, closed listing, and NSF's archived listings.
GgHits grantsGovPostedInventory(Fetcher& f);
GgHits grantsGovClosedInventory(Fetcher& f);
GgHits grantsGovNSFArchivedInventory(Fetcher& f);

// Closed and archived listings for a keyword, optionally NSF's only.
GgHits grantsGovHistoricalSearch(Fetcher& f, std::string_view agency, std::string_view keyword,
                                 std::int64_t limit);

// The details of the first maxN hits (all when maxN is 0 or less), at most 10
// at once, in the order they finish; failed details are left out.
std::vector<Opportunity> fetchDetailsConcurrent(Fetcher& f, std::span<const GgHit> hits,
                                                std::int64_t maxN);

// ---- pure helpers

// A Grants.gov date text as an ISO calendar date, or empty text.
std::string normalizeAPIDate(std::string_view text);

Opportunity ggHitToOpportunity(const GgHit& hit);
// The record of a detail reply for the id as it was asked for.
Opportunity ggDetailToOpportunity(std::string_view id, const GgDetail& detail);
// A count or id text read as a decimal integer (optional sign, digits only,
// within 64 bits); 0 when it is not one.
std::int64_t grantsGovInteger(std::string_view text);
// The public detail page of an opportunity id.
std::string grantsGovDetailURL(std::string_view id);

// The Grants.gov opportunity id of a record, or empty text.
std::string grantsGovExternalID(const Opportunity& opp);

// The agency a hit names: agencyName, else agency (as sent).
const std::string& ggHitAgencyName(const GgHit& hit);

bool isNSFGrantHit(const GgHit& hit);
bool isNIHGrantHit(const GgHit& hit);

// One hit per trimmed id, the later one winning; ordered by closeDate text,
// then id.
std::vector<GgHit> uniqueGrantsGovHits(std::initializer_list<std::span<const GgHit>> lists);
// The listings the hits of the lists name: their trimmed ids, blanks left out.
std::unordered_set<std::string> grantsGovListingIDs(
    std::initializer_list<std::span<const GgHit>> lists);

// NSF (NIH) hits of both lists, one per id, the all-posted hit winning;
// ordered by id.
std::vector<GgHit> grantsGovNSFHits(std::span<const GgHit> allPosted,
                                    std::span<const GgHit> serverFiltered);
std::vector<GgHit> grantsGovNIHHits(std::span<const GgHit> allPosted,
                                    std::span<const GgHit> serverFiltered);

// ---- tests only

// The wait between search attempts: returns false when the context ended it
// early. Replacing it lets tests run the back-off without waiting; an empty
// function restores the real wait (sleepFor).
using GrantsGovWait = std::function<bool(const Context&, std::chrono::nanoseconds)>;
void setGrantsGovWaitForTesting(GrantsGovWait wait);

}  // namespace orvanta
