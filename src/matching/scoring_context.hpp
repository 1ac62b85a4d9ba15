#pragma once

// One scored population prepared once: the IDF table over every person's
// documents, each person's vectors and concept profiles, the award indexes of
// the funded-project ledger, and the concurrent caches that scoring tasks
// fill. Everything but the concurrent caches is written while the context is
// built and its awards attached, and only read afterwards. Memory only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "funding/funding_records.hpp"
#include "matching/award_link.hpp"
#include "matching/concepts.hpp"
#include "matching/concurrent_cache.hpp"
#include "matching/person_term_index.hpp"
#include "matching/static_profiles.hpp"
#include "matching/term_ids.hpp"
#include "refresh/opportunity_records.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

// The vector's counts and the publication belong to the person's static
// profile; the weights are those of the context's IDF.
struct CachedPublicationVector {
  WeightedCounts Vec;
  const PublicationHeading* Pub = nullptr;
};

struct CachedTopicVector {
  TermVector Vec;
  const ExpertiseTopic* Topic = nullptr;  // owned by the person's static profile
};

// Everything the scorer reads of one person's texts. Shared by successive
// contexts while the person's profile and the IDF of its terms hold still.
struct PersonVectors {
  Faculty Person;
  std::string Fingerprint;  // the person's match-data fingerprint
  std::shared_ptr<const FacultyStaticProfile> Static;
  // norm(topic name) + "|" + field -> the largest topic weight under it.
  std::unordered_map<std::string, double> TopicVec;
  std::vector<CachedPublicationVector> PublicationVec;  // profile order
  std::vector<CachedTopicVector> TopicEvidenceVec;      // scoring-topic order
  int TopicCount = 0;
  TermVector ResearchVec;
  TermVector DepartmentVec;
  ConceptProfile SemanticVec;
  ConceptProfile DeclaredSemantic;
  ConceptProfile DepartmentSemantic;
  // The covers of the three profiles above.
  ConceptCover SemanticCover;
  ConceptCover DeclaredCover;
  ConceptCover DepartmentCover;
};

// A person's award track record (attachAwardEvidence): one credit per source
// key, in ledger order, with the number of each credited award's entry.
struct PersonAwards {
  std::vector<const FundedProject*> Awards;
  std::vector<std::size_t> AwardNumbers;
  std::int64_t AwardFunding = 0;  // sum of the cluster amounts, dollars
  std::int64_t AwardCount = 0;    // distinct underlying awards
};

// One award of the ledger under its award key (awardProjectCacheKey).
struct AwardEntry {
  std::string Key{};
  TermVector Vec{};
  std::string SponsorKey{};
  std::string Program{};
  const FundedProject* Record = nullptr;  // the last ledger record under the key
  std::shared_ptr<const AwardProjectStaticProfile> Static{};
  // Of the static profile and the record; shared with the previous context's
  // entry when that context indexed the same records.
  std::shared_ptr<const AwardProgramIdentity> Identity{};
  LinkMarks Marks{};  // the identity's, beside the fields a call's award pass reads
  std::vector<std::string> Faculty{};  // ids of the people credited with it
};

// An opportunity prepared in one context: its static profile's fields with
// the call vector weighted by the context's IDF.
struct PreparedOpportunity : OpportunityProfileFields {
  std::string CacheKey;
  TermVector Call;
  // Semantic and TitleSemantic as the pairs read them.
  CallConcepts SemanticConcepts;
  CallConcepts TitleConcepts;
  // What the award links read of the call.
  OpportunityProgramIdentity Identity;
};

class PersonPairTable;

// The people a context is built from and a pass scores, in roster order, lent
// by the state that holds them.
using PeopleRefs = std::vector<const Faculty*>;

// Pointers to each of the people.
PeopleRefs peopleRefs(const std::vector<Faculty>& people);

// How two people of a team relate; cached per pair of people.
struct FacultyPairMetric {
  double ComplementarityBell = 0;
  bool KnownCoauthorPair = false;
  bool Coauthored = false;
};

struct ScoringContext {
  IdfTable IDF;
  // People in list order; a person id names the last person with it.
  std::vector<std::shared_ptr<const PersonVectors>> People;
  std::vector<PersonAwards> AwardsByPerson;  // by position in People
  std::unordered_map<std::string, std::size_t> PersonIndexByID;
  std::unordered_map<std::string, std::string> OpenAlexToID;

  // Award indexes. Awards are numbered in ledger order of first sight, so
  // per-item tables can be plain arrays indexed by award number.
  // The credited ledger records, in indexing order; every record pointer of
  // the award indexes points into them. Shared with the previous context when
  // it indexed equal records under the same keys.
  std::shared_ptr<const std::vector<FundedProject>> AwardRecords;
  std::vector<AwardEntry> Awards;
  std::unordered_map<std::string, std::size_t> AwardNumberByKey;
  std::unordered_map<std::string, std::string> AwardProjectKeyByID;
  // Sponsor key -> award numbers in ledger order (a number may repeat).
  std::unordered_map<std::string, std::vector<std::size_t>> AwardSponsorProjects;
  // The award vectors inverted, slot = award number; built with the indexes,
  // or shared with the previous context when every award vector is its own.
  std::shared_ptr<const TermIndex> AwardTerms = std::make_shared<const TermIndex>();
  // The digest of the award keys in the order they were indexed: contexts
  // with the same digest number the same awards alike and link them to an
  // opportunity alike. Empty when the awards were not attached from a ledger.
  std::string AwardSetKey;

  // Filled by scoring tasks at once.
  mutable ConcurrentCache<PreparedOpportunity> PreparedOpportunities;  // last store stays
  mutable ConcurrentCache<FacultyPairMetric> PairMetrics;              // first store stays

  // The person of an id, or null.
  const PersonVectors* person(const std::string& id) const;
  // The match-data fingerprint of a person equal to one of the context's, or
  // null.
  const std::string* knownFingerprint(const Faculty& person) const;
  // The position in People of a person id, or kNoPerson. A scorer walking
  // the list the context was built from names the position it expects as the
  // hint, which spares the id lookup while ids are unique.
  static constexpr std::size_t kNoPerson = static_cast<std::size_t>(-1);
  std::size_t personPosition(const std::string& id, std::size_t hint = kNoPerson) const;
  // The award track at a position; empty for kNoPerson.
  const PersonAwards& awardsAt(std::size_t position) const;
  // The award track of a person id; empty for a person not in the context.
  const PersonAwards& awardsOf(const std::string& id) const;
  // The award of a key, or null.
  const AwardEntry* award(const std::string& key) const;
  // The inverted index of every person's vectors, built on first use; the
  // people must be in place by then.
  const PersonTermIndex& personTermIndex() const;
  // What the pair loop reads of every person, flat; built on first use,
  // with the term index, once people and awards are in place.
  const PersonPairTable& personPairTable() const;

 private:
  mutable std::once_flag personTermIndexOnce_;
  mutable std::unique_ptr<const PersonTermIndex> personTermIndex_;
  mutable std::once_flag personPairTableOnce_;
  mutable std::shared_ptr<const PersonPairTable> personPairTable_;
};

// A fresh context for the people (the enabled people, in roster order) with
// empty award indexes. Profiles are built on matchingWorkers tasks.
std::shared_ptr<ScoringContext> buildScoringContext(const std::vector<Faculty>& people);

// Fills the award indexes from the funded-project ledger: evidence awards
// with attributed people, each person credited once per source key, counted
// and summed once per underlying award. Nothing for a missing context.
void attachAwardEvidence(ScoringContext* ctx, const std::vector<FundedProject>& projects);

// The digest of the version tag and the sorted match-data fingerprints of the
// people and of the projects: the same for the same inputs in any order.
std::string scoringContextMemoKey(const std::vector<Faculty>& people,
                                  const std::vector<FundedProject>& projects);

// The context of the people with the awards attached, handed out again while
// people and projects give the same memo key.
std::shared_ptr<const ScoringContext> buildScoringContextWithAwardsCached(
    const std::vector<Faculty>& people, const std::vector<FundedProject>& projects);
// The same with the match-data fingerprints of the people and of the projects,
// position by position, computed by the caller. The people are read, never
// kept: the context holds copies of those it builds profiles for.
std::shared_ptr<const ScoringContext> buildScoringContextWithAwardsCached(
    const PeopleRefs& people, const std::vector<FundedProject>& projects,
    std::vector<std::string> personFingerprints, std::vector<std::string> projectFingerprints);
// The memoised context, or null.
std::shared_ptr<const ScoringContext> memoisedScoringContext();
// Forgets the memoised context.
void clearScoringContextMemo();

// The opportunity prepared in the context, cached there under its static
// profile key.
std::shared_ptr<const PreparedOpportunity> prepareOpportunity(const ScoringContext& ctx,
                                                              const Opportunity& opportunity);

}  // namespace orvanta
