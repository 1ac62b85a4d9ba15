#pragma once

// Prior funded awards as evidence for one person and one opportunity, and the
// people who already received an award of an opportunity's sponsor programme.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "funding/funding_records.hpp"
#include "matching/award_link.hpp"
#include "matching/matching_records.hpp"
#include "matching/scoring_context.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

// The award key of a record in a context: the key the context gave its id,
// else the record's own cache key.
std::string awardProjectKeyForContext(const ScoringContext* ctx, const FundedProject& project);

// The link rules over the identities the two static profiles already hold;
// never fires on an activity code. Without an award profile, the direct link.
awardOpportunityProgramLink linkAwardToOpportunityProgramPrepared(
    const AwardProjectStaticProfile* award, const FundedProject& project,
    const Opportunity& opportunity, const PreparedOpportunity& prepared);

// One award of the opportunity's sponsor that its programme links to.
struct SponsorProgramLink {
  std::size_t Number = 0;  // the award's number in the context
  awardOpportunityProgramLink Link;
};
using SponsorProgramLinks = std::vector<SponsorProgramLink>;

// What one award brings to every person credited with it, for one item: its
// similarity raised by the same sponsor, a programme link or label, and the
// two marks those give.
struct AwardFigure {
  int Score = -1;  // -1 until computed
  bool SameSponsor = false;
  bool Program = false;
  // The award's title, owned by the context: kept here so that the pairs
  // never reach into the award's record, far from the table.
  const std::string* Title = nullptr;
};

// The links and similarities of one item to the context's awards, computed on
// first need. Owned by the worker scoring the item; not shared between threads.
class AwardItemTable {
 public:
  AwardItemTable(const ScoringContext& ctx, const Opportunity& opportunity,
                 const PreparedOpportunity& prepared);

  const awardOpportunityProgramLink& link(std::size_t awardNumber);
  int similarity(std::size_t awardNumber);
  const AwardFigure& figure(std::size_t awardNumber);
  // Computes the figure of every award credited to someone, so that scoring
  // the item's people afterwards computes and allocates nothing.
  void fill();
  // The awards listed under the opportunity's sponsor key that its programme
  // links to, each once, in list order. They depend on the opportunity's
  // static profile and the award set only, never on people, so items and
  // runs with the same two keys share them through a process-wide cache.
  const SponsorProgramLinks& sponsorProgramLinks();

  const ScoringContext& context() const { return ctx_; }
  const Opportunity& opportunity() const { return opportunity_; }
  const PreparedOpportunity& prepared() const { return prepared_; }

 private:
  SponsorProgramLinks linkSponsorAwards();
  AwardFigure figureOf(std::size_t awardNumber);

  const ScoringContext& ctx_;
  const Opportunity& opportunity_;
  const PreparedOpportunity& prepared_;
  // Per award: not yet known, not linked (a link that carries nothing), or
  // the position of its link in linked_. Few awards link, so the links
  // themselves are kept apart.
  std::vector<std::int32_t> linkSlot_;
  std::deque<awardOpportunityProgramLink> linked_;  // stable references
  std::vector<int> similarity_;                     // -1 until computed
  std::vector<AwardFigure> figures_;
  std::shared_ptr<const SponsorProgramLinks> sponsorLinks_;
};

// Forgets the shared sponsor programme links (a cold start).
void clearSponsorProgramLinkCache();

// The item's link to one award, for a context that may be missing.
awardOpportunityProgramLink cachedAwardOpportunityProgramLinkPrepared(
    const ScoringContext* ctx, const FundedProject& project, const Opportunity& opportunity,
    const PreparedOpportunity& prepared);
// similarityScore of the call vector and the award's vector, 0..100.
int projectOpportunitySimilarityPrepared(const ScoringContext& ctx, const FundedProject& project,
                                         const Opportunity& opportunity,
                                         const PreparedOpportunity& prepared);

// Whether any award of the person carries the prepared sponsor key.
bool awardSameSponsorPrepared(const std::string& personID, const ScoringContext& ctx,
                              const PreparedOpportunity& prepared);

// The award figures of one person for one item, as numbers; no text.
struct AwardEvidence {
  int Align = 0;
  int Track = 0;
  std::int64_t Count = 0;
  std::int64_t Funding = 0;
  bool Program = false;
  bool AnySameSponsor = false;
  const std::string* BestTitle = nullptr;  // the best award's title, owned by the context
  std::vector<std::string> Reasons;        // only when asked
};

// A person's award count, funding and the track record of the two.
struct AwardTrack {
  std::int64_t Count = 0;    // distinct underlying awards, else credited ones
  std::int64_t Funding = 0;  // dollars
  int Track = 0;             // fundingTrackRecord
};
AwardTrack awardTrackOf(const PersonAwards& awards);

AwardEvidence awardEvidenceFor(const std::string& personID, AwardItemTable& table,
                               bool withReasons);
// The same for a person's award track already looked up.
AwardEvidence awardEvidenceFor(const PersonAwards& awards, AwardItemTable& table, bool withReasons);
// The same from the track and the numbers of the credited awards; no text.
AwardEvidence awardEvidenceFor(const AwardTrack& track, std::span<const std::size_t> awardNumbers,
                               AwardItemTable& table);
AwardEvidence awardEvidenceForFacultyPreparedMode(const std::string& personID,
                                                  const ScoringContext& ctx, bool withReasons,
                                                  const Opportunity& opportunity,
                                                  const PreparedOpportunity& prepared);
AwardEvidence awardEvidenceForFacultyPrepared(const std::string& personID,
                                              const ScoringContext& ctx,
                                              const Opportunity& opportunity,
                                              const PreparedOpportunity& prepared);
// The reason lines of evidence computed without them.
std::vector<std::string> awardEvidenceReasons(const AwardEvidence& evidence);
// The same lines appended to a list.
void appendAwardEvidenceReasons(const AwardEvidence& evidence, std::vector<std::string>& reasons);

// 0.38 × min(100, 11 × count) + 0.62 × min(100, 18 × log10(funding / 10,000 + 1)),
// rounded and clamped to 0..100.
int fundingTrackRecord(std::int64_t count, std::int64_t funding);

// The people credited with an award of the opportunity's sponsor programme,
// by their score in the opportunity's matches, then name bytes. No limit.
std::vector<PastAwardRecipient> pastRecipientsForOpportunity(const ScoringContext* ctx,
                                                             const Opportunity& opportunity);
std::vector<PastAwardRecipient> pastRecipientsForOpportunity(AwardItemTable& table);

// "$999", "$2K", "$1.0M": printf rounding, ties to even.
std::string formatCompactMoney(std::int64_t dollars);

}  // namespace orvanta
