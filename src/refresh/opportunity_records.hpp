/*
 * Holds the plain records that collectors, the duplicate index and the coverage audit pass around,
 * each followed by a jsonFields overload that pairs JSON keys with member pointers. The json::Tag
 * parameter carries no data; its type selects the table. A new member needs an entry in both the
 * struct and its table, as the compiler does not notice one that is left out. Texts start empty
 * and numbers at 0, so a default record is fully initialized.
 */
#pragma once

// Funding opportunities with their provenance, funding signals, and the NSF
// coverage audit of the last refresh.

#include <cstdint>
#include <string>
#include <tuple>

#include "json/field_table.hpp"
#include "json/nullable.hpp"
#include "matching/matching_records.hpp"

namespace orvanta {

// Where one copy of an opportunity was read.
struct SourceRef {
  std::string Source{};
  std::string SourceClass{};
  std::string URL{};
  std::string ExternalID{};
  std::string RetrievedAt{};

  // Compares all members, RetrievedAt included, so two readings of one reference differ here.
  // sameSourceRef is the test that ignores the time of reading.
  bool operator==(const SourceRef&) const = default;
};

inline constexpr auto jsonFields(json::Tag<SourceRef>) {
  using R = SourceRef;
  using json::field, json::kOmitEmpty;
  // The keys are separate texts, so renaming a member leaves the JSON unchanged, while changing a
  // key breaks the reading of data written with the old one.
  return std::tuple{
      field("source", &R::Source),
      field("sourceClass", &R::SourceClass),
      field("url", &R::URL),
      field("externalId", &R::ExternalID, kOmitEmpty),
      field("retrievedAt", &R::RetrievedAt),
  };
}

// One funding opportunity as the user sees it. Amounts are whole dollars,
// 0 meaning not stated; dates are ISO calendar dates; times nowISO texts.
struct Opportunity {
  // Assigned from the collector's prefix and identifying texts. For NSF and direct records the
  // title is one of those texts, so the id must be kept, not formed again, when a title is edited.
  std::string ID{};
  std::string Title{};
  std::string Sponsor{};
  std::string Agency{};
  std::string SourceClass{};
  std::string OpportunityType{};
  // Compared in the form cleanOppNum gives it. If that form is empty the record counts as
  // number-less, and the duplicate search may match it by title against numbered records.
  std::string Number{};
  std::string Status{};
  // The duplicate index compares this after normURL, not as written; an empty result takes no part
  // in URL matching.
  std::string URL{};
  std::string Synopsis{};
  std::string Eligibility{};
  std::string Directorate{};
  std::string PostedDate{};
  std::string FullDeadline{};
  std::string PreliminaryType{};
  bool PreliminaryRequired = false;
  std::string PreliminaryDeadline{};
  std::string NextActionDate{};
  std::string NextActionLabel{};
  bool Rolling = false;
  // Since 0 stands for not stated, an actual amount of zero cannot be told apart from a missing
  // one.
  std::int64_t AwardFloor = 0;
  std::int64_t AwardCeiling = 0;
  std::int64_t ProgramFunding = 0;
  std::int64_t ExpectedAwards = 0;
  // Holds the provenance of the record, with one reference for each source copy. The NSF
  // reconciliation sorts fused records into streams by these references, so dropping one changes
  // its counts.
  List<SourceRef> SourceRefs{};
  std::int64_t DuplicateCount = 0;
  // Takes one of the kReason texts, which the duplicate index returns together with the matching
  // position.
  std::string DuplicateReason{};
  std::int64_t MatchScore = 0;
  std::int64_t TeamScore = 0;
  List<FacultyMatch> Matches{};
  List<TeamRecommendation> Teams{};
  std::string LastSeen{};
  std::string FirstSeen{};
  std::string ChangedAt{};
  std::string MatchFingerprint{};
  bool Priority = false;
  std::string PriorityAt{};
  bool CountdownPinned = false;
  std::string CountdownPinnedAt{};
  List<std::string> Tags{};
  std::string VerifiedAt{};
  std::string VerificationStatus{};
  std::string VerificationMessage{};
  bool Historical = false;
  std::string HistoricalQueryTerms{};
  List<PastAwardRecipient> PastRecipients{};

  // Covers all members, including LastSeen and the scores, so a record that was merely seen again
  // with a new time compares unequal to its earlier state.
  bool operator==(const Opportunity&) const = default;
};

inline constexpr auto jsonFields(json::Tag<Opportunity>) {
  using R = Opportunity;
  using json::field, json::kOmitEmpty;
  // The entries follow the member order. Among the flags, priority, countdownPinned and historical
  // carry kOmitEmpty, whereas preliminaryRequired and rolling do not; the amounts do not either,
  // so their 0 is not marked for omission.
  return std::tuple{
      field("id", &R::ID),
      field("title", &R::Title),
      field("sponsor", &R::Sponsor),
      field("agency", &R::Agency, kOmitEmpty),
      field("sourceClass", &R::SourceClass),
      field("opportunityType", &R::OpportunityType),
      field("number", &R::Number, kOmitEmpty),
      field("status", &R::Status),
      field("url", &R::URL),
      field("synopsis", &R::Synopsis),
      field("eligibility", &R::Eligibility, kOmitEmpty),
      field("directorate", &R::Directorate, kOmitEmpty),
      field("postedDate", &R::PostedDate, kOmitEmpty),
      field("fullDeadline", &R::FullDeadline, kOmitEmpty),
      field("preliminaryType", &R::PreliminaryType, kOmitEmpty),
      field("preliminaryRequired", &R::PreliminaryRequired),
      field("preliminaryDeadline", &R::PreliminaryDeadline, kOmitEmpty),
      field("nextActionDate", &R::NextActionDate, kOmitEmpty),
      field("nextActionLabel", &R::NextActionLabel, kOmitEmpty),
      field("rolling", &R::Rolling),
      field("awardFloor", &R::AwardFloor),
      field("awardCeiling", &R::AwardCeiling),
      field("programFunding", &R::ProgramFunding),
      field("expectedAwards", &R::ExpectedAwards),
      field("sourceRefs", &R::SourceRefs),
      field("duplicateCount", &R::DuplicateCount),
      field("duplicateReason", &R::DuplicateReason, kOmitEmpty),
      field("matchScore", &R::MatchScore),
      field("teamScore", &R::TeamScore),
      field("matches", &R::Matches),
      field("teams", &R::Teams),
      field("lastSeen", &R::LastSeen),
      field("firstSeen", &R::FirstSeen),
      field("changedAt", &R::ChangedAt, kOmitEmpty),
      field("matchFingerprint", &R::MatchFingerprint, kOmitEmpty),
      field("priority", &R::Priority, kOmitEmpty),
      field("priorityAt", &R::PriorityAt, kOmitEmpty),
      field("countdownPinned", &R::CountdownPinned, kOmitEmpty),
      field("countdownPinnedAt", &R::CountdownPinnedAt, kOmitEmpty),
      field("tags", &R::Tags, kOmitEmpty),
      field("verifiedAt", &R::VerifiedAt, kOmitEmpty),
      field("verificationStatus", &R::VerificationStatus, kOmitEmpty),
      field("verificationMessage", &R::VerificationMessage, kOmitEmpty),
      field("historical", &R::Historical, kOmitEmpty),
      field("historicalQueryTerms", &R::HistoricalQueryTerms, kOmitEmpty),
      field("pastRecipients", &R::PastRecipients, kOmitEmpty),
  };
}

// One funding signal of the feed.
struct NewsItem {
  std::string ID{};
  std::string Title{};
  std::string Source{};
  std::string Category{};
  std::string URL{};
  std::string PublishedDate{};
  std::string Summary{};
  std::int64_t SignalStrength = 0;
  bool Forecasted = false;
  // Refers to an Opportunity by its ID text and not by position or pointer, so the link depends on
  // that record keeping its id. Empty means no related opportunity.
  std::string RelatedOpportunityID{};
  List<FacultyMatch> FacultyMatches{};
  List<std::string> DepartmentIDs{};
  bool Priority = false;
  std::string PriorityAt{};
  List<std::string> Tags{};
  std::string MatchFingerprint{};

  // Compares the match results and tags along with the content, so a signal that was matched anew
  // can differ although its text is the same.
  bool operator==(const NewsItem&) const = default;
};

inline constexpr auto jsonFields(json::Tag<NewsItem>) {
  using R = NewsItem;
  using json::field, json::kOmitEmpty;
  // Here facultyMatches carries kOmitEmpty, unlike matches and teams in the Opportunity table, so
  // a reader of the JSON must allow for the key being absent.
  return std::tuple{
      field("id", &R::ID),
      field("title", &R::Title),
      field("source", &R::Source),
      field("category", &R::Category),
      field("url", &R::URL),
      field("publishedDate", &R::PublishedDate, kOmitEmpty),
      field("summary", &R::Summary),
      field("signalStrength", &R::SignalStrength),
      field("forecasted", &R::Forecasted),
      field("relatedOpportunityId", &R::RelatedOpportunityID, kOmitEmpty),
      field("facultyMatches", &R::FacultyMatches, kOmitEmpty),
      field("departmentIds", &R::DepartmentIDs, kOmitEmpty),
      field("priority", &R::Priority, kOmitEmpty),
      field("priorityAt", &R::PriorityAt, kOmitEmpty),
      field("tags", &R::Tags, kOmitEmpty),
      field("matchFingerprint", &R::MatchFingerprint, kOmitEmpty),
  };
}

// Audit counters of the NSF catalog of the last refresh pass.
struct NSFCoverage {
  std::int64_t RobotsSitemaps = 0;
  std::int64_t SitemapFiles = 0;
  std::int64_t SitemapCandidates = 0;
  std::int64_t SitemapActive = 0;
  std::int64_t SitemapErrors = 0;
  std::int64_t GrantsGovNSF = 0;
  std::int64_t GrantsGovNSFFiltered = 0;
  std::int64_t GrantsGovAllPostedScanned = 0;
  // Counts the NSF records of the full posted catalog that have a reference from the daily XML
  // extract.
  std::int64_t GrantsGovXMLNSF = 0;
  std::string GrantsGovXMLSource{};
  std::int64_t RSSLatest = 0;
  std::int64_t RSSDeadlines = 0;
  // Counted after the records of both streams are fused, so one opportunity seen by both counts
  // once. Of 10 fused records, 6 with both kinds of reference, 3 with direct ones and 1 with
  // Grants.gov ones give Overlap 6, DirectOnly 3 and GrantsGovOnly 1.
  std::int64_t CanonicalNSF = 0;
  std::int64_t Overlap = 0;
  std::int64_t DirectOnly = 0;
  std::int64_t GrantsGovOnly = 0;
  std::string Strategy{};
  // Carried over from the pass before until a sitemap catalog succeeds, so it can be older than
  // the counters beside it. Empty if no full catalog has succeeded yet.
  std::string LastFullCatalog{};
};

inline constexpr auto jsonFields(json::Tag<NSFCoverage>) {
  using R = NSFCoverage;
  using json::field, json::kOmitEmpty;
  // The keys write Nsf and Xml where the members write NSF and XML, so a key cannot be derived by
  // lowering the first letter of the member name. The counters lack kOmitEmpty, which keeps a
  // count of 0 apart from an absent one.
  return std::tuple{
      field("robotsSitemaps", &R::RobotsSitemaps),
      field("sitemapFiles", &R::SitemapFiles),
      field("sitemapCandidates", &R::SitemapCandidates),
      field("sitemapActive", &R::SitemapActive),
      field("sitemapErrors", &R::SitemapErrors),
      field("grantsGovNsf", &R::GrantsGovNSF),
      field("grantsGovNsfFiltered", &R::GrantsGovNSFFiltered),
      field("grantsGovAllPostedScanned", &R::GrantsGovAllPostedScanned),
      field("grantsGovXmlNsf", &R::GrantsGovXMLNSF),
      field("grantsGovXmlSource", &R::GrantsGovXMLSource, kOmitEmpty),
      field("rssLatest", &R::RSSLatest),
      field("rssDeadlines", &R::RSSDeadlines),
      field("canonicalNsf", &R::CanonicalNSF),
      field("overlap", &R::Overlap),
      field("directOnly", &R::DirectOnly),
      field("grantsGovOnly", &R::GrantsGovOnly),
      field("strategy", &R::Strategy),
      field("lastFullCatalog", &R::LastFullCatalog, kOmitEmpty),
  };
}

}  // namespace orvanta
