/*
 * Judges how a person's past awards bear on one funding call, and lists past recipients of the
 * call's program. An AwardItemTable keeps per-award results for one call, computed on first use:
 * similarity and program link feed a figure, and awardEvidenceFor folds the figures of a person's
 * awards into one evidence record, with reasons on request. Awards are addressed by their position
 * in the context's Awards, so that list must keep its size and order while a table is in use.
 * Links of a whole sponsor are also kept in a cache shared between tables.
 */
#include "matching/award_evidence.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "core/text.hpp"
#include "matching/concurrent_cache.hpp"
#include "matching/sponsor_key.hpp"
#include "matching/text_model.hpp"

namespace orvanta {

namespace {

// Breaks ties between two awards of one person whose links have equal confidence; a higher rank
// wins.
int sourceRank(const std::string& source) {
  if (source == "QRU SPA Workbook" || source == "QRU Sponsored Program Accounting") return 3;
  if (source == "NSF Award Search" || source == "NIH RePORTER") return 2;
  return 1;
}

// The first role of that person counts. The pointer leads into project.Faculty, so it is valid
// only while the project is; null means the project lists no role for the person.
const FundedProjectFacultyRole* attributionOf(const FundedProject& project,
                                              const std::string& personID) {
  for (const auto& role : project.Faculty) {
    if (role.FacultyID == personID) return &role;
  }
  return nullptr;
}

// "Past program recipient", with the link's reason when it gives one.
std::string recipientMatchType(const awardOpportunityProgramLink& link) {
  std::string type = "Past program recipient";
  if (!link.Reason.empty()) type += " \xC2\xB7 " + link.Reason;
  return type;
}

// A recipient with the two values that decide which of a person's awards is shown; they are
// dropped once the choice is made.
struct RankedRecipient {
  PastAwardRecipient Recipient;
  std::int64_t Confidence = 0;
  int SourceRank = 0;
};

// Confidence decides first, then source rank, then having an award number. A full tie returns
// false, so the award found earlier stays.
bool replaces(const RankedRecipient& candidate, const RankedRecipient& current) {
  if (candidate.Confidence != current.Confidence) return candidate.Confidence > current.Confidence;
  if (candidate.SourceRank != current.SourceRank) return candidate.SourceRank > current.SourceRank;
  return !candidate.Recipient.AwardID.empty() && current.Recipient.AwardID.empty();
}

}  // namespace

// Prefers the key the context already stores under the project's ID. A blank ID, an unknown ID or
// an empty stored key falls through to computing the key from the project itself.
std::string awardProjectKeyForContext(const ScoringContext* ctx, const FundedProject& project) {
  if (ctx != nullptr && !trimSpaceView(project.ID).empty()) {
    auto it = ctx->AwardProjectKeyByID.find(project.ID);
    if (it != ctx->AwardProjectKeyByID.end() && !it->second.empty()) return it->second;
  }
  return awardProjectCacheKey(project);
}

awardOpportunityProgramLink linkAwardToOpportunityProgramPrepared(
    const AwardProjectStaticProfile* award, const FundedProject& project,
    const Opportunity& opportunity, const PreparedOpportunity& prepared) {
  if (award == nullptr) return linkAwardToOpportunityProgram(project, opportunity);
  return linkProgramIdentities(awardProgramIdentity(*award, project), prepared.Identity);
}

namespace {

// Both marks are negative because values from 0 up in linkSlot_ are positions in linked_.
constexpr std::int32_t kLinkUnknown = -2;
constexpr std::int32_t kNotLinked = -1;
// Past the limit the cache is emptied (as the static profile caches are).
constexpr std::size_t kSponsorLinkCacheLimit = 12000;

ConcurrentCache<SponsorProgramLinks>& sponsorLinkCache() {
  // One cache for the whole process, built on the first call.
  static ConcurrentCache<SponsorProgramLinks> cache;
  return cache;
}

}  // namespace

// The per-award vectors are sized once, to the number of awards in the context, and start out as
// "not computed": kLinkUnknown for links, -1 for similarities. figure() likewise takes a negative
// Score as not computed.
AwardItemTable::AwardItemTable(const ScoringContext& ctx, const Opportunity& opportunity,
                               const PreparedOpportunity& prepared)
    : ctx_(ctx),
      opportunity_(opportunity),
      prepared_(prepared),
      linkSlot_(ctx.Awards.size(), kLinkUnknown),
      similarity_(ctx.Awards.size(), -1),
      figures_(ctx.Awards.size()) {}

namespace {

// An award of an indexed profile whose sponsor is not the call's links to
// nothing, as the link rules find first; most awards of a ledger are such,
// and most of the others share no text with the call. The entry's own sponsor
// key and marks are its identity's (the sponsor key is the static profile's),
// read without following the identity.
bool cannotLink(const AwardEntry& award, const PreparedOpportunity& prepared) {
  // Without a static profile the entry cannot be ruled out here and must go through the full link
  // rules. An empty sponsor key is tested separately, since it would otherwise equal the empty key
  // of a call without a sponsor.
  return award.Static &&
         (award.SponsorKey.empty() || award.SponsorKey != prepared.Identity.SponsorKey ||
          award.Marks.rulesOut(prepared.Identity.Marks));
}

}  // namespace

// Settles the link of award n once and remembers it. The cheap test runs first, then the full
// comparison; matched links are stored in linked_ and the slot keeps their position, while
// unmatched awards share one empty link.
const awardOpportunityProgramLink& AwardItemTable::link(std::size_t n) {
  static const awardOpportunityProgramLink kNone;
  if (linkSlot_[n] == kLinkUnknown && cannotLink(ctx_.Awards[n], prepared_)) {
    linkSlot_[n] = kNotLinked;
  }
  if (linkSlot_[n] == kLinkUnknown) {
    const AwardEntry& award = ctx_.Awards[n];
    awardOpportunityProgramLink link =
        award.Static ? linkProgramIdentities(*award.Identity, prepared_.Identity)
                     : linkAwardToOpportunityProgram(*award.Record, opportunity_);
    if (link.Matched) {
      // The position is taken before the push, when the size is still the index the new link will
      // get.
      linkSlot_[n] = static_cast<std::int32_t>(linked_.size());
      linked_.push_back(std::move(link));
    } else {
      linkSlot_[n] = kNotLinked;  // an unmatched link carries no confidence or text
    }
  }
  return linkSlot_[n] == kNotLinked ? kNone : linked_[static_cast<std::size_t>(linkSlot_[n])];
}

// Uses the award's ready vector when there is one, else builds a vector from the static profile's
// term counts and the context's IDF. With neither, the cosine stays 0. The score is kept, so the
// work is done once per award.
int AwardItemTable::similarity(std::size_t n) {
  if (similarity_[n] < 0) {
    const AwardEntry& award = ctx_.Awards[n];
    double c = 0;
    if (!award.Vec.empty()) {
      c = cosineIDs(prepared_.Call, award.Vec);
    } else if (award.Static) {
      c = cosineIDs(prepared_.Call, vectorizeIDs(award.Static->MatchTF, ctx_.IDF));
    }
    similarity_[n] = similarityScore(c);
  }
  return similarity_[n];
}

// Computes figures ahead of use for the awards that have faculty. The others are skipped here and
// are still computed if figure() is asked for them.
void AwardItemTable::fill() {
  // Every award vector at once through the context's index, when it holds
  // them all; the similarities are the ones similarity() computes one by one
  // (an award without a vector has none under its profile either: 0).
  std::vector<double> cast;
  // cast[n] can stand for award n only when the index has as many slots as there are awards;
  // otherwise similarity() does the work one award at a time.
  const bool indexed = ctx_.AwardTerms->slotCount() == ctx_.Awards.size();
  if (indexed) ctx_.AwardTerms->cosines(prepared_.Call, cast);
  for (std::size_t n = 0; n < ctx_.Awards.size(); ++n) {
    if (ctx_.Awards[n].Faculty.empty()) continue;
    // Must come before figure(n), which reads the similarity and would compute the cosine singly
    // if it were still negative.
    if (indexed && similarity_[n] < 0) similarity_[n] = similarityScore(cast[n]);
    figure(n);
  }
}

const AwardFigure& AwardItemTable::figure(std::size_t n) {
  if (figures_[n].Score < 0) figures_[n] = figureOf(n);
  return figures_[n];
}

// Starts from the text similarity and raises it. Similarity 50 with the same sponsor gives 58; a
// program link of confidence 84 lifts that to 90, and one of confidence 95 lifts it to 95. The
// sponsor bonus stops at 100. Title points into the award's record and is valid only as long as
// that record.
AwardFigure AwardItemTable::figureOf(std::size_t n) {
  const AwardEntry& award = ctx_.Awards[n];
  AwardFigure out{.Score = similarity(n), .Title = &award.Record->Title};
  // Two empty sponsor keys must not count as the same sponsor.
  out.SameSponsor = !prepared_.SponsorKey.empty() && award.SponsorKey == prepared_.SponsorKey;
  if (out.SameSponsor) out.Score = std::min(100, out.Score + 8);
  const awardOpportunityProgramLink& linked = link(n);
  if (linked.Matched) {
    out.Score = std::max({out.Score, 90, static_cast<int>(linked.Confidence)});
    // Without a link, an equal program label still counts as the program. When the call has a
    // sponsor key the award must share it, because different sponsors can use the same label.
    out.Program = true;
  } else if (!prepared_.ProgramLabel.empty() && award.Program == prepared_.ProgramLabel &&
             (prepared_.SponsorKey.empty() || out.SameSponsor)) {
    out.Score = std::max(out.Score, 90);
    out.Program = true;
  }
  return out;
}

// Looks only at the awards the context lists under the call's sponsor, and returns the matched
// ones in that list's order. A call without a sponsor key, or a sponsor without awards, gives an
// empty list.
SponsorProgramLinks AwardItemTable::linkSponsorAwards() {
  SponsorProgramLinks out;
  const std::string sponsorKey = opportunitySponsorKey(opportunity_);
  if (sponsorKey.empty()) return out;
  auto numbers = ctx_.AwardSponsorProjects.find(sponsorKey);
  if (numbers == ctx_.AwardSponsorProjects.end()) return out;
  // An award number listed twice under the sponsor yields one entry.
  std::vector<char> seen(ctx_.Awards.size(), 0);
  for (std::size_t n : numbers->second) {
    if (seen[n]) continue;
    seen[n] = 1;
    const awardOpportunityProgramLink& linked = link(n);
    if (linked.Matched) out.push_back({.Number = n, .Link = linked});
  }
  return out;
}

// Looks in the table itself, then in the shared cache, and computes the links last. The key joins
// the award set and the prepared call, since the result depends on both.
const SponsorProgramLinks& AwardItemTable::sponsorProgramLinks() {
  if (sponsorLinks_) return *sponsorLinks_;
  // Without both keys (a context put together by hand) nothing is shared.
  const bool shared = !ctx_.AwardSetKey.empty() && !prepared_.CacheKey.empty();
  const std::string key = shared ? ctx_.AwardSetKey + "|" + prepared_.CacheKey : std::string();
  if (shared) sponsorLinks_ = sponsorLinkCache().find(key);
  if (!sponsorLinks_) {
    // The list is const because other tables may read the same one. This table keeps its own share
    // of it, so the returned reference stays valid when the cache is emptied.
    sponsorLinks_ = std::make_shared<const SponsorProgramLinks>(linkSponsorAwards());
    if (shared) sponsorLinkCache().store(key, sponsorLinks_, kSponsorLinkCacheLimit);
  }
  return *sponsorLinks_;
}

// Tables that have already fetched their links keep them; the clearing affects later lookups.
void clearSponsorProgramLinkCache() { sponsorLinkCache().clear(); }

// A null context compares the two records directly. An award the context does not know, or one
// without a static profile, ends in the same direct comparison through the null profile.
awardOpportunityProgramLink cachedAwardOpportunityProgramLinkPrepared(
    const ScoringContext* ctx, const FundedProject& project, const Opportunity& opportunity,
    const PreparedOpportunity& prepared) {
  if (ctx == nullptr) return linkAwardToOpportunityProgram(project, opportunity);
  const AwardEntry* award = ctx->award(awardProjectKeyForContext(ctx, project));
  return linkAwardToOpportunityProgramPrepared(award ? award->Static.get() : nullptr, project,
                                               opportunity, prepared);
}

// Scores one project without a table, so nothing is remembered between calls. The stored vector is
// used when present; otherwise one is built from the static profile, which is fetched for the
// project if the context has none.
int projectOpportunitySimilarityPrepared(const ScoringContext& ctx, const FundedProject& project,
                                         const Opportunity& /*opportunity*/,
                                         const PreparedOpportunity& prepared) {
  const AwardEntry* award = ctx.award(awardProjectKeyForContext(&ctx, project));
  if (award != nullptr && !award->Vec.empty()) {
    return similarityScore(cosineIDs(prepared.Call, award->Vec));
  }
  auto profile = award && award->Static ? award->Static : awardProjectStaticProfileFor(project);
  return similarityScore(cosineIDs(prepared.Call, vectorizeIDs(profile->MatchTF, ctx.IDF)));
}

// A call without a sponsor key returns false at once, so that awards with an empty key do not
// match it. The search stops at the person's first award from the sponsor.
bool awardSameSponsorPrepared(const std::string& personID, const ScoringContext& ctx,
                              const PreparedOpportunity& prepared) {
  if (prepared.SponsorKey.empty()) return false;
  for (std::size_t n : ctx.awardsOf(personID).AwardNumbers) {
    if (ctx.Awards[n].SponsorKey == prepared.SponsorKey) return true;
  }
  return false;
}

// Blends 38% award count with 62% funding on a log scale. Three awards worth 990000: the count
// gives 33, the funding 18 * log10(100) = 36, and 12.54 + 22.32 rounds to 35. The count part
// reaches its cap of 100 at ten awards. Zero or negative funding adds nothing and keeps the
// logarithm within its domain.
int fundingTrackRecord(std::int64_t count, std::int64_t funding) {
  double amount =
      funding <= 0 ? 0 : std::min(100.0, 18 * std::log10(static_cast<double>(funding) / 10000 + 1));
  double countScore = std::min(100.0, 11.0 * static_cast<double>(count));
  return static_cast<int>(std::clamp(std::round(0.38 * countScore + 0.62 * amount), 0.0, 100.0));
}

AwardEvidence awardEvidenceFor(const std::string& personID, AwardItemTable& table,
                               bool withReasons) {
  return awardEvidenceFor(table.context().awardsOf(personID), table, withReasons);
}

// A stored count wins over the length of the award list, which serves when the count is 0. With no
// awards by either measure Track is left at its default.
AwardTrack awardTrackOf(const PersonAwards& awards) {
  AwardTrack out{.Count = awards.AwardCount != 0 ? awards.AwardCount
                                                 : static_cast<std::int64_t>(awards.Awards.size()),
                 .Funding = awards.AwardFunding};
  if (out.Count != 0) out.Track = fundingTrackRecord(out.Count, out.Funding);
  return out;
}

AwardEvidence awardEvidenceFor(const PersonAwards& awards, AwardItemTable& table,
                               bool withReasons) {
  AwardEvidence out = awardEvidenceFor(awardTrackOf(awards), awards.AwardNumbers, table);
  if (withReasons && out.Count != 0) out.Reasons = awardEvidenceReasons(out);
  return out;
}

// Folds the person's awards into one result: the flags are set if any award sets them, and Align
// is the best score. Without awards the function returns before touching the table, leaving the
// other fields at their defaults.
AwardEvidence awardEvidenceFor(const AwardTrack& track, std::span<const std::size_t> awardNumbers,
                               AwardItemTable& table) {
  AwardEvidence out;
  out.Count = track.Count;
  out.Funding = track.Funding;
  if (out.Count == 0) return out;
  out.Track = track.Track;
  int best = 0;
  for (std::size_t n : awardNumbers) {
    const AwardFigure& f = table.figure(n);
    out.AnySameSponsor = out.AnySameSponsor || f.SameSponsor;
    out.Program = out.Program || f.Program;
    // A strict comparison keeps the first title among equal scores, and a score of 0 sets no
    // title. BestTitle points into the context's record, so the evidence must not outlive it.
    if (f.Score > best) {
      best = f.Score;
      out.BestTitle = f.Title;
    }
  }
  out.Align = best;
  return out;
}

std::vector<std::string> awardEvidenceReasons(const AwardEvidence& e) {
  std::vector<std::string> reasons;
  appendAwardEvidenceReasons(e, reasons);
  return reasons;
}

namespace {

// The parts joined into one text of their total size; these lines are made
// for every kept pair.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (std::string_view part : parts) out.append(part);
  return out;
}

}  // namespace

// Adds up to two lines: the track record, and then the strongest of program, similar project and
// sponsor. The track line needs a score of 25, which a single award without funding misses: 0.38 *
// 11 rounds to 4.
void appendAwardEvidenceReasons(const AwardEvidence& e, std::vector<std::string>& reasons) {
  if (e.Track >= 25) {
    char count[24];
    const char* countEnd = std::to_chars(count, std::end(count), e.Count).ptr;
    // The text from formatCompactMoney is a temporary that lives to the end of this statement;
    // joined has copied it by then.
    reasons.push_back(
        joined({"Verified QRU funding track record: ",
                std::string_view(count, static_cast<std::size_t>(countEnd - count)),
                " project(s), ", formatCompactMoney(e.Funding), " associated funding"}));
  }
  if (e.Program) {
    reasons.push_back("Past recipient of the same sponsor program");
  } else if (e.Align >= 45 && e.BestTitle != nullptr && !e.BestTitle->empty()) {
    reasons.push_back(joined({"Similar previously funded QRU project: ", *e.BestTitle}));
  } else if (e.AnySameSponsor) {
    reasons.push_back("Prior award history with this sponsor");
  }
}

// Builds a table for this one question. When many people are judged against the same call, pass
// one shared table to awardEvidenceFor instead, so that awards they have in common are computed
// once.
AwardEvidence awardEvidenceForFacultyPreparedMode(const std::string& personID,
                                                  const ScoringContext& ctx, bool withReasons,
                                                  const Opportunity& opportunity,
                                                  const PreparedOpportunity& prepared) {
  AwardItemTable table(ctx, opportunity, prepared);
  return awardEvidenceFor(personID, table, withReasons);
}

AwardEvidence awardEvidenceForFacultyPrepared(const std::string& personID,
                                              const ScoringContext& ctx,
                                              const Opportunity& opportunity,
                                              const PreparedOpportunity& prepared) {
  return awardEvidenceForFacultyPreparedMode(personID, ctx, true, opportunity, prepared);
}

// Walks the linked awards of the call's sponsor and keeps one award per person, the best by
// replaces(). The people are then ordered by their match score for the call, highest first, and by
// name within a score.
std::vector<PastAwardRecipient> pastRecipientsForOpportunity(AwardItemTable& table) {
  const ScoringContext& ctx = table.context();
  std::vector<RankedRecipient> ranked;
  std::unordered_map<std::string, std::size_t> slotByPerson;
  for (const auto& [n, link] : table.sponsorProgramLinks()) {
    const FundedProject& project = *ctx.Awards[n].Record;
    for (const std::string& personID : ctx.Awards[n].Faculty) {
      // An empty person index filters nobody; a filled one drops people it does not contain.
      if (!ctx.PersonIndexByID.empty() && !ctx.PersonIndexByID.contains(personID)) continue;
      const FundedProjectFacultyRole* role = attributionOf(project, personID);
      RankedRecipient candidate{
          .Recipient = {.FacultyID = personID,
                        .FacultyName = role ? role->FacultyName : std::string(),
                        .Role = role ? role->Role : std::string("Investigator"),
                        .AwardID = project.AwardNumber,
                        .AwardTitle = project.Title,
                        .Sponsor = project.Sponsor,
                        .Amount = project.AttributedAmount > 0 ? project.AttributedAmount
                                                               : project.AwardAmount,
                        .MatchType = recipientMatchType(link)},
          .Confidence = link.Confidence,
          .SourceRank = sourceRank(project.Source)};
      // ranked.size() is the position the new entry will take, so the push must follow at once
      // when the person is new. For a known person try_emplace leaves the old position in place.
      auto [slot, added] = slotByPerson.try_emplace(personID, ranked.size());
      if (added) {
        ranked.push_back(std::move(candidate));
      } else if (replaces(candidate, ranked[slot->second])) {
        ranked[slot->second] = std::move(candidate);
      }
    }
  }
  std::unordered_map<std::string, std::int64_t> scoreOf;
  // If a person appears twice among the matches, the first score counts.
  for (const FacultyMatch& m : table.opportunity().Matches)
    scoreOf.try_emplace(m.FacultyID, m.Score);
  auto score = [&](const PastAwardRecipient& r) {
    auto it = scoreOf.find(r.FacultyID);
    // People without a match sort as if they had scored 0.
    return it == scoreOf.end() ? std::int64_t{0} : it->second;
  };
  std::vector<PastAwardRecipient> out;
  out.reserve(ranked.size());
  for (auto& r : ranked) out.push_back(std::move(r.Recipient));
  // The stable sort keeps people with equal score and equal name in the order their awards were
  // found.
  std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
    std::int64_t sa = score(a), sb = score(b);
    if (sa != sb) return sa > sb;
    return a.FacultyName < b.FacultyName;
  });
  return out;
}

std::vector<PastAwardRecipient> pastRecipientsForOpportunity(const ScoringContext* ctx,
                                                             const Opportunity& opportunity) {
  if (ctx == nullptr) return {};
  auto prepared = prepareOpportunity(*ctx, opportunity);
  AwardItemTable table(*ctx, opportunity, *prepared);
  return pastRecipientsForOpportunity(table);
}

// Examples: 999 gives $999, 2500 gives $2K (a tie going to the even digit), 1250000 gives $1.2M.
// The unit is chosen before rounding, so 999999 gives $1000K. Negative amounts take the branch
// below 1000 and are written out in full, as $-500.
std::string formatCompactMoney(std::int64_t dollars) {
  // to_chars with a precision rounds as printf does: the exact binary value,
  // ties to even.
  char buf[48] = {'$'};
  char* end = buf + 1;
  if (dollars >= 1000000) {
    end = std::to_chars(end, std::end(buf), static_cast<double>(dollars) / 1e6,
                        std::chars_format::fixed, 1)
              .ptr;
    *end++ = 'M';
  } else if (dollars < 1000) {
    end = std::to_chars(end, std::end(buf), dollars).ptr;
  } else {
    end = std::to_chars(end, std::end(buf), static_cast<double>(dollars) / 1e3,
                        std::chars_format::fixed, 0)
              .ptr;
    *end++ = 'K';
  }
  return std::string(buf, end);
}

}  // namespace orvanta
