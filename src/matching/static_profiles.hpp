#pragma once

// The text work of matching done once per person, opportunity and award: term
// counts and concept profiles, kept in process-wide caches keyed by content
// fingerprints, so a run after a small edit rebuilds only what changed. Cached
// profiles are shared and never changed after they are stored.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expertise/expertise_records.hpp"
#include "funding/funding_records.hpp"
#include "matching/concepts.hpp"
#include "matching/program_tokens.hpp"
#include "matching/term_ids.hpp"
#include "refresh/opportunity_records.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

// What scoring reads of a publication besides its text: the title and year
// its evidence line names. The abstract stays with the person's record.
struct PublicationHeading {
  std::string Title;
  std::int64_t Year = 0;
};

struct CachedPublicationTF {
  // Shared with the document list: the same counts serve both.
  std::shared_ptr<const TermCounts> TF;
  PublicationHeading Pub;
};

struct CachedTopicTF {
  TermCounts TF;
  ExpertiseTopic Topic;
};

struct FacultyStaticProfile {
  // The person's documents for the IDF table.
  std::vector<std::shared_ptr<const TermCounts>> Docs;
  std::vector<CachedPublicationTF> PublicationTF;
  std::vector<CachedTopicTF> TopicTF;
  TermCounts ResearchTF;
  TermCounts DepartmentTF;
  ConceptProfile SemanticVec;  // of the evidence text
  ConceptProfile DeclaredSemantic;
  ConceptProfile DepartmentSemantic;
  int TopicCount = 0;
  // Every term of the counts above, ascending, each once.
  std::vector<TermID> Terms;
};

// What an opportunity's profile and its prepared form share.
struct OpportunityProfileFields {
  ConceptProfile Semantic;
  ConceptProfile TitleSemantic;
  std::string SponsorKey;
  std::string ProgramLabel;
  std::string RetrievalProgramLabel;
  StringSet SolicitationNumbers;
  StringSet ProgramAcronyms;
  StringSet ProgramPhraseTokens;
};

struct OpportunityStaticProfile : OpportunityProfileFields {
  TermCounts CallTF;
};

struct AwardProjectStaticProfile {
  TermCounts MatchTF;
  std::string SponsorKey;
  std::string TitleProgramLabel;
  std::string Program;
  std::string RetrievalProgram;
  StringSet SolicitationNumbers;
  StringSet IdentityProgramAcronyms;
  StringSet ProgramPhraseTokens;
  StringSet AwardProgramPrefixTokens;
};

// The context text of a built-in department; empty for any other id.
std::string_view departmentHint(std::string_view departmentId);

// The person's profile, cached under the person's match-data fingerprint.
// The cache is emptied when it holds more than max(1,024, 2 × population)
// entries, so preparing a large population never empties it on the way.
std::shared_ptr<const FacultyStaticProfile> facultyStaticProfileFor(const Faculty& person,
                                                                    std::size_t population = 0);
// The same with the person's match-data fingerprint computed by the caller.
std::shared_ptr<const FacultyStaticProfile> facultyStaticProfileForKey(
    const Faculty& person, const std::string& fingerprint, std::size_t population);

// The opportunity's cache key: the version tag and every field the profile
// reads (title, synopsis, directorate, sponsor, agency, type and number).
std::string opportunityStaticProfileKey(const Opportunity& opportunity);
std::shared_ptr<const OpportunityStaticProfile> opportunityStaticProfileFor(
    const Opportunity& opportunity);

// "id:" + id + "|" + the match-data fingerprint, or "fp:" + the fingerprint
// for a record whose id is blank.
std::string awardProjectCacheKey(const FundedProject& project);
// The same with the project's match-data fingerprint computed by the caller.
std::string awardProjectCacheKey(const FundedProject& project, const std::string& fingerprint);
std::shared_ptr<const AwardProjectStaticProfile> awardProjectStaticProfileFor(
    const FundedProject& project);
// The profile under a key awardProjectCacheKey gave.
std::shared_ptr<const AwardProjectStaticProfile> awardProjectStaticProfileForKey(
    const FundedProject& project, const std::string& key);

// Entries of the process-wide caches, and emptying them (a cold start).
struct StaticProfileCacheSizes {
  std::size_t faculty = 0;
  std::size_t opportunities = 0;
  std::size_t awards = 0;
};
StaticProfileCacheSizes staticProfileCacheSizes();
void clearStaticProfileCaches();

}  // namespace orvanta
