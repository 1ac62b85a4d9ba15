/*
 * Holds the plain records of an expertise profile and the tables that map them to JSON. A profile
 * owns lists of topics, topic overrides and publications; the providers' code fills a fresh one,
 * and the refresh applies it to a person's stored one. Each record has a jsonFields overload
 * chosen by its json::Tag, so a new member has to be added there too or it stays out of the JSON.
 */
#pragma once

// A person's scholarly expertise profile: topics, the user's topic edits and
// publication evidence from the scholarly providers.

#include <cstdint>
#include <string>
#include <tuple>

#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace orvanta {

// One research topic. Crossref topics come from domain counts and carry the domain as both Name
// and Field, leaving the ids and the finer levels empty.
struct ExpertiseTopic {
  std::string ID{};
  std::string Name{};
  std::string Subfield{};
  std::string Field{};
  std::string Domain{};
  // For Crossref topics the share of the commonest topic's count, so the leading topic has 1.0.
  double Weight = 0;
  std::int64_t WorkCount = 0;
  // For Crossref topics an upper bound: the smaller of WorkCount and the profile's recent
  // publications.
  std::int64_t RecentWorkCount = 0;
  std::string Source{};
  std::string SourceKey{};
  std::string OriginalName{};
  bool UserEdited = false;
  bool Deleted = false;

  // Compares all members, so a changed weight alone makes two topics unequal.
  bool operator==(const ExpertiseTopic&) const = default;
};

inline constexpr auto jsonFields(json::Tag<ExpertiseTopic>) {
  using R = ExpertiseTopic;
  using json::field, json::kOmitEmpty;
  // The strings are the JSON names: a changed one no longer matches data written before. Fields
  // without kOmitEmpty, such as the counts, are written even at zero.
  return std::tuple{
      field("id", &R::ID, kOmitEmpty),
      field("name", &R::Name),
      field("subfield", &R::Subfield, kOmitEmpty),
      field("field", &R::Field, kOmitEmpty),
      field("domain", &R::Domain, kOmitEmpty),
      field("weight", &R::Weight),
      field("workCount", &R::WorkCount),
      field("recentWorkCount", &R::RecentWorkCount),
      field("source", &R::Source, kOmitEmpty),
      field("sourceKey", &R::SourceKey, kOmitEmpty),
      field("originalName", &R::OriginalName, kOmitEmpty),
      field("userEdited", &R::UserEdited, kOmitEmpty),
      field("deleted", &R::Deleted, kOmitEmpty),
  };
}

// The user's edit of one topic, keyed by the topic's stable key.
struct ExpertiseTopicOverride {
  std::string Key{};
  std::string Source{};
  std::string OriginalName{};
  std::string Name{};
  std::string Field{};
  bool Deleted = false;
  std::string UpdatedAt{};

  bool operator==(const ExpertiseTopicOverride&) const = default;
};

inline constexpr auto jsonFields(json::Tag<ExpertiseTopicOverride>) {
  using R = ExpertiseTopicOverride;
  using json::field, json::kOmitEmpty;
  // Only the key is written when empty, as it ties the edit to its topic.
  return std::tuple{
      field("key", &R::Key),
      field("source", &R::Source, kOmitEmpty),
      field("originalName", &R::OriginalName, kOmitEmpty),
      field("name", &R::Name, kOmitEmpty),
      field("field", &R::Field, kOmitEmpty),
      field("deleted", &R::Deleted, kOmitEmpty),
      field("updatedAt", &R::UpdatedAt, kOmitEmpty),
  };
}

// One publication backing the profile. From Crossref, ID and DOI are the same string, and
// TopicNames is filled while TopicIDs stays empty.
struct PublicationEvidence {
  std::string ID{};
  std::string Title{};
  // 0 when the Crossref work has no year in either date.
  std::int64_t Year = 0;
  std::string DOI{};
  std::string Venue{};
  std::int64_t CitedByCount = 0;
  std::string Abstract{};
  List<std::string> TopicIDs{};
  List<std::string> TopicNames{};
  std::string Source{};

  bool operator==(const PublicationEvidence&) const = default;
};

inline constexpr auto jsonFields(json::Tag<PublicationEvidence>) {
  using R = PublicationEvidence;
  using json::field, json::kOmitEmpty;
  // Title, year and citation count are written even when empty, so a reader sees year 0 rather
  // than a missing year.
  return std::tuple{
      field("id", &R::ID, kOmitEmpty),
      field("title", &R::Title),
      field("year", &R::Year),
      field("doi", &R::DOI, kOmitEmpty),
      field("venue", &R::Venue, kOmitEmpty),
      field("citedByCount", &R::CitedByCount),
      field("abstract", &R::Abstract, kOmitEmpty),
      field("topicIds", &R::TopicIDs, kOmitEmpty),
      field("topicNames", &R::TopicNames, kOmitEmpty),
      field("source", &R::Source, kOmitEmpty),
  };
}

// The general members describe the profile as a whole; those starting with OpenAlex or Crossref
// keep each provider's own validation apart. A fresh Crossref profile fills general members and
// leaves the provider ones at their defaults.
struct ExpertiseProfile {
  // A fresh Crossref profile has "VERIFIED" or "PARTIAL"; the default is empty.
  std::string Status{};
  std::string OpenAlexAuthorID{};
  std::string ORCID{};
  // At most 88 in a fresh Crossref profile.
  std::int64_t IdentityConfidence = 0;
  // One of 55, 68, 76 and 82 in a fresh Crossref profile, by the number of kept publications.
  std::int64_t EvidenceConfidence = 0;
  List<std::string> IdentityReasons{};
  std::string Summary{};
  List<ExpertiseTopic> Topics{};
  List<ExpertiseTopicOverride> TopicOverrides{};
  List<PublicationEvidence> Publications{};
  // In a fresh Crossref profile the size of Publications, so at most 35.
  std::int64_t PublicationCount = 0;
  // Counted before that cut, so it can exceed PublicationCount: 50 recent works give 50 here and
  // 35 there.
  std::int64_t RecentPublicationCount = 0;
  // 0 when no publication has a year.
  std::int64_t LatestPublicationYear = 0;
  List<std::string> CoauthorOpenAlexIDs{};
  std::string Source{};
  std::string UpdatedAt{};
  std::string ValidatedAt{};
  std::string ValidationNote{};
  std::string OpenAlexValidatedAt{};
  std::string CrossrefValidatedAt{};
  std::int64_t OpenAlexIdentityConfidence = 0;
  std::int64_t CrossrefIdentityConfidence = 0;
  std::int64_t OpenAlexEvidenceConfidence = 0;
  std::int64_t CrossrefEvidenceConfidence = 0;
  std::string OpenAlexValidationStatus{};
  std::string CrossrefValidationStatus{};
  std::string OpenAlexValidationMessage{};
  std::string CrossrefValidationMessage{};
  std::string OpenAlexLastAttemptAt{};
  std::string CrossrefLastAttemptAt{};

  // Takes in the timestamps, so profiles built from the same works at different times can compare
  // unequal.
  bool operator==(const ExpertiseProfile&) const = default;
};

inline constexpr auto jsonFields(json::Tag<ExpertiseProfile>) {
  using R = ExpertiseProfile;
  using json::field, json::kOmitEmpty;
  // Status, the two general confidences and the three publication numbers are written even when
  // empty or zero. The provider confidences are left out at zero, so a missing one stands for 0.
  return std::tuple{
      field("status", &R::Status),
      field("openAlexAuthorId", &R::OpenAlexAuthorID, kOmitEmpty),
      field("orcid", &R::ORCID, kOmitEmpty),
      field("identityConfidence", &R::IdentityConfidence),
      field("evidenceConfidence", &R::EvidenceConfidence),
      field("identityReasons", &R::IdentityReasons, kOmitEmpty),
      field("summary", &R::Summary, kOmitEmpty),
      field("topics", &R::Topics, kOmitEmpty),
      field("topicOverrides", &R::TopicOverrides, kOmitEmpty),
      field("publications", &R::Publications, kOmitEmpty),
      field("publicationCount", &R::PublicationCount),
      field("recentPublicationCount", &R::RecentPublicationCount),
      field("latestPublicationYear", &R::LatestPublicationYear),
      field("coauthorOpenAlexIds", &R::CoauthorOpenAlexIDs, kOmitEmpty),
      field("source", &R::Source, kOmitEmpty),
      field("updatedAt", &R::UpdatedAt, kOmitEmpty),
      field("validatedAt", &R::ValidatedAt, kOmitEmpty),
      field("validationNote", &R::ValidationNote, kOmitEmpty),
      field("openAlexValidatedAt", &R::OpenAlexValidatedAt, kOmitEmpty),
      field("crossrefValidatedAt", &R::CrossrefValidatedAt, kOmitEmpty),
      field("openAlexIdentityConfidence", &R::OpenAlexIdentityConfidence, kOmitEmpty),
      field("crossrefIdentityConfidence", &R::CrossrefIdentityConfidence, kOmitEmpty),
      field("openAlexEvidenceConfidence", &R::OpenAlexEvidenceConfidence, kOmitEmpty),
      field("crossrefEvidenceConfidence", &R::CrossrefEvidenceConfidence, kOmitEmpty),
      field("openAlexValidationStatus", &R::OpenAlexValidationStatus, kOmitEmpty),
      field("crossrefValidationStatus", &R::CrossrefValidationStatus, kOmitEmpty),
      field("openAlexValidationMessage", &R::OpenAlexValidationMessage, kOmitEmpty),
      field("crossrefValidationMessage", &R::CrossrefValidationMessage, kOmitEmpty),
      field("openAlexLastAttemptAt", &R::OpenAlexLastAttemptAt, kOmitEmpty),
      field("crossrefLastAttemptAt", &R::CrossrefLastAttemptAt, kOmitEmpty),
  };
}

}  // namespace orvanta
