/*
 * Defines the plain records that matching leaves in the state, and how each maps to JSON. Every
 * record has a jsonFields overload, chosen by its Tag argument, that returns a tuple pairing key
 * texts with member pointers. Equality is defaulted and so follows the members, while the JSON
 * follows the tuple: a new member joins comparisons by itself but has no key until it is added to
 * the tuple.
 */
#pragma once

// Match results written into opportunities and funding signals, and the
// per-entity fingerprints of the last committed matching run.

#include <cstdint>
#include <string>
#include <tuple>

#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace orvanta {

// One person's fit to one opportunity or funding signal.
struct FacultyMatch {
  std::string FacultyID{};
  std::string Name{};
  std::string CollegeID{};
  std::string DepartmentID{};
  // The measures are whole numbers that start at 0, so a 0 cannot tell a measure that was not set
  // from one that came out as zero.
  std::int64_t Score = 0;
  std::int64_t RankPercentile = 0;
  std::int64_t Confidence = 0;
  std::int64_t PublicationMax = 0;
  std::int64_t PublicationBreadth = 0;
  std::int64_t TopicAlignment = 0;
  std::int64_t RecentEvidence = 0;
  std::int64_t DeclaredAlignment = 0;
  std::int64_t SemanticAlignment = 0;
  std::int64_t AwardAlignment = 0;
  std::int64_t FundingTrackRecord = 0;
  std::int64_t PriorAwardCount = 0;
  std::int64_t PriorAwardFunding = 0;
  bool PriorProgramRecipient = false;
  List<std::string> Reasons{};
  List<std::string> Themes{};
  List<std::string> EvidencePublications{};

  // Compares every member, including the texts and the order of the lists, so two matches with
  // equal scores but different reasons are not equal.
  bool operator==(const FacultyMatch&) const = default;
};

// The keys are written out as text, so a member can be renamed without touching the JSON, while a
// changed key no longer fits data saved under the old one. The fields marked kOmitEmpty may be
// missing from the JSON, and a reader must take a missing key as the member's default.
inline constexpr auto jsonFields(json::Tag<FacultyMatch>) {
  using R = FacultyMatch;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("facultyId", &R::FacultyID),
      field("name", &R::Name),
      field("collegeId", &R::CollegeID),
      field("departmentId", &R::DepartmentID),
      field("score", &R::Score),
      field("rankPercentile", &R::RankPercentile),
      field("confidence", &R::Confidence),
      field("publicationMax", &R::PublicationMax),
      field("publicationBreadth", &R::PublicationBreadth),
      field("topicAlignment", &R::TopicAlignment),
      field("recentEvidence", &R::RecentEvidence),
      field("declaredAlignment", &R::DeclaredAlignment),
      field("semanticAlignment", &R::SemanticAlignment, kOmitEmpty),
      field("awardAlignment", &R::AwardAlignment, kOmitEmpty),
      field("fundingTrackRecord", &R::FundingTrackRecord, kOmitEmpty),
      field("priorAwardCount", &R::PriorAwardCount, kOmitEmpty),
      field("priorAwardFunding", &R::PriorAwardFunding, kOmitEmpty),
      field("priorProgramRecipient", &R::PriorProgramRecipient, kOmitEmpty),
      field("reasons", &R::Reasons),
      field("themes", &R::Themes),
      field("evidencePublications", &R::EvidencePublications, kOmitEmpty),
  };
}

// One recommended team of an opportunity.
struct TeamRecommendation {
  // Rank is stored with the team, so it must be kept in step when a list of teams is reordered or
  // cut.
  std::int64_t Rank = 0;
  std::int64_t Score = 0;
  std::string Mode{};
  std::int64_t CoverageScore = 0;
  std::int64_t MemberFitScore = 0;
  std::int64_t Complementarity = 0;
  std::int64_t CohesionScore = 0;
  std::int64_t NoveltyScore = 0;
  List<std::string> FacultyIDs{};
  List<std::string> FacultyNames{};
  List<std::string> Departments{};
  std::string Rationale{};
  List<std::string> Ideas{};

  bool operator==(const TeamRecommendation&) const = default;
};

// Only mode is marked kOmitEmpty; rank and the scores keep their keys even at 0.
inline constexpr auto jsonFields(json::Tag<TeamRecommendation>) {
  using R = TeamRecommendation;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("rank", &R::Rank),
      field("score", &R::Score),
      field("mode", &R::Mode, kOmitEmpty),
      field("coverageScore", &R::CoverageScore),
      field("memberFitScore", &R::MemberFitScore),
      field("complementarity", &R::Complementarity),
      field("cohesionScore", &R::CohesionScore),
      field("noveltyScore", &R::NoveltyScore),
      field("facultyIds", &R::FacultyIDs),
      field("facultyNames", &R::FacultyNames),
      field("departments", &R::Departments),
      field("rationale", &R::Rationale),
      field("ideas", &R::Ideas),
  };
}

// A person who held an award of the same programme as an opportunity.
struct PastAwardRecipient {
  std::string FacultyID{};
  std::string FacultyName{};
  std::string Role{};
  std::string AwardID{};
  std::string AwardTitle{};
  std::string Sponsor{};
  // There is no separate value for an unknown amount: 0 is also the default.
  std::int64_t Amount = 0;
  std::string MatchType{};

  bool operator==(const PastAwardRecipient&) const = default;
};

// The award's id, sponsor and amount may be missing from the JSON; the person, role, title and
// match type keep their keys even when empty.
inline constexpr auto jsonFields(json::Tag<PastAwardRecipient>) {
  using R = PastAwardRecipient;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("facultyId", &R::FacultyID),
      field("facultyName", &R::FacultyName),
      field("role", &R::Role),
      field("awardId", &R::AwardID, kOmitEmpty),
      field("awardTitle", &R::AwardTitle),
      field("sponsor", &R::Sponsor, kOmitEmpty),
      field("amount", &R::Amount, kOmitEmpty),
      field("matchType", &R::MatchType),
  };
}

// Per-entity fingerprints at the last committed matching run. A table that is
// null (never recorded) differs from an empty one: it makes the baseline
// unusable.
struct MatchingBaseline {
  // Empty by default, which does not equal the current version, so a baseline that was never
  // recorded leads to a full delta.
  std::string Version{};
  // Keyed by person ID; the next two tables are keyed by matchingOpportunityKey and
  // matchingNewsKey. The delta hands these keys out as its id lists, so a change in how a key is
  // formed shows up as changed records.
  StringTable Faculty{};
  StringTable Opportunities{};
  StringTable News{};

  // The stamp taken in matching_pending.cpp relies on this comparison to notice that the stored
  // baseline was replaced between its two locks.
  bool operator==(const MatchingBaseline&) const = default;
};

// The three tables are not marked kOmitEmpty on purpose: if an empty table were left out, it could
// not be told from a null one, and a state without news would lose its usable baseline.
inline constexpr auto jsonFields(json::Tag<MatchingBaseline>) {
  using R = MatchingBaseline;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("version", &R::Version, kOmitEmpty),
      field("faculty", &R::Faculty),
      field("opportunities", &R::Opportunities),
      field("news", &R::News),
  };
}

}  // namespace orvanta
