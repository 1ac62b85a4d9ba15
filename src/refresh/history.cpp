/*
 * Keeps what the stored opportunity list knows when a refresh replaces it. Both list-wide
 * functions index one list by position and look up the records of the other in it:
 * appendHistoricalOpportunities adds those that find no duplicate, while carryHistoryProgress
 * copies stored values onto those that do. The index holds positions, so records already indexed
 * must not move while it is searched.
 */
#include "refresh/history.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "matching/fingerprints.hpp"
#include "refresh/opportunity_index.hpp"
#include "refresh/opportunity_tags.hpp"

namespace orvanta {

namespace {

// The Board of Regents' web domain as the label in front of ".edu" in its
// site's host. A site configured without ".edu" (a local test server) is
// named by its whole host, so its records are still recognised.
std::string boardDomainLabel() {
  const std::string host = serviceHost(Service::BorBoard);
  const auto edu = host.find(".edu");
  if (edu == std::string::npos) return host;
  const std::string_view before = std::string_view(host).substr(0, edu);
  const auto dot = before.rfind('.');
  return std::string(dot == std::string_view::npos ? before : before.substr(dot + 1));
}

// The tests run from the highest level down and the first hit decides, so a Grants.gov reference
// scores 100 although its URL may also contain ".gov/". An empty label is skipped, because any
// text contains the empty string and would score 90.
int referenceConfidence(const SourceRef& ref, std::string_view boardLabel) {
  const std::string t = toLowerUnicode(ref.Source + " " + ref.URL);
  if (t.contains("xml extract") || t.contains("grants.gov")) return 100;
  if (t.contains("nsf") || t.contains(".gov/")) return 95;
  if ((!boardLabel.empty() && t.contains(boardLabel)) || t.contains(".edu/")) return 90;
  return 70;
}

// With 500000 stored, a fresh 300000 is raised back to 500000 unless its record is more trusted,
// while a fresh 600000 stands either way.
void stabilizeAmount(std::int64_t& fresh, std::int64_t stored, bool freshMoreTrusted) {
  if (stored <= 0) return;
  if (fresh <= 0 || (fresh < stored && !freshMoreTrusted)) fresh = stored;
}

void copyMatchResults(const Opportunity& stored, Opportunity& fresh) {
  fresh.Matches = stored.Matches;
  fresh.Teams = stored.Teams;
  fresh.MatchScore = stored.MatchScore;
  fresh.TeamScore = stored.TeamScore;
  fresh.MatchFingerprint = stored.MatchFingerprint;
}

void carryFromStored(const Opportunity& stored, Opportunity& fresh) {
  // Amounts are settled first because materialChanged compares the ceiling: one the fresh record
  // merely lacks would otherwise count as a change and move ChangedAt.
  stabilizeOpportunityAmounts(fresh, stored);
  fresh.FirstSeen = stored.FirstSeen.empty() ? nowISO() : stored.FirstSeen;
  fresh.ChangedAt = materialChanged(stored, fresh) ? nowISO() : stored.ChangedAt;
  copyOpportunityUserMetadata(stored, fresh);
  // Both fingerprints are computed here, after amounts and user metadata are carried, rather than
  // read from MatchFingerprint. When they differ, the fresh record keeps its own match members.
  if (opportunityMatchingMaterialFingerprint(stored) ==
      opportunityMatchingMaterialFingerprint(fresh)) {
    copyMatchResults(stored, fresh);
  }
}

std::vector<Opportunity> storedOpportunities(App& app) {
  // The returned copy is complete before the lock is released.
  std::shared_lock lock(app.mu);
  return app.state.Opportunities;
}

}  // namespace

HistoricalAppend appendHistoricalOpportunities(std::vector<Opportunity> current,
                                               std::span<const Opportunity> history) {
  HistoricalAppend out{.Records = std::move(current)};
  std::vector<Opportunity>& list = out.Records;
  OpportunityIndex index = newOpportunityIndex();
  for (std::size_t p = 0; p < list.size(); ++p) index.index(p, list[p]);
  for (const Opportunity& h : history) {
    if (index.find(h, list).found()) continue;
    list.push_back(h);
    list.back().Historical = true;
    // Indexing the appended record lets a later history duplicate find it, so the first one in
    // history order is the one kept.
    index.index(list.size() - 1, list.back());
    ++out.Added;
  }
  return out;
}

void carryHistoryProgress(App& app, std::vector<Opportunity>& fresh,
                          const CarryProgress& progress) {
  const std::vector<Opportunity> stored = storedOpportunities(app);
  OpportunityIndex index = newOpportunityIndex();
  for (std::size_t p = 0; p < stored.size(); ++p) index.index(p, stored[p]);
  const auto total = static_cast<std::int64_t>(fresh.size());
  for (std::int64_t k = 1; k <= total; ++k) {
    Opportunity& o = fresh[static_cast<std::size_t>(k - 1)];
    // Matches are not used up: two fresh records that duplicate one stored record both receive its
    // values.
    const DuplicateMatch match = index.find(o, stored);
    if (match.found()) {
      carryFromStored(stored[static_cast<std::size_t>(match.position)], o);
    } else if (o.FirstSeen.empty()) {
      o.FirstSeen = nowISO();
    }
    // For 120 records this reports at 50, 100 and 120; an empty list reports nothing.
    if (progress && (k % 50 == 0 || k == total)) progress(k, total);
  }
}

int opportunityAmountConfidence(const Opportunity& o) {
  if (o.SourceRefs.empty()) {
    return toLowerUnicode(o.URL).starts_with("http") ? 75 : 0;
  }
  const std::string boardLabel = boardDomainLabel();
  int best = 0;
  for (const SourceRef& ref : o.SourceRefs)
    best = std::max(best, referenceConfidence(ref, boardLabel));
  return best;
}

void stabilizeOpportunityAmounts(Opportunity& fresh, const Opportunity& stored) {
  // Equal confidence is not enough for a smaller fresh amount to replace the stored one.
  const bool freshMoreTrusted =
      opportunityAmountConfidence(fresh) > opportunityAmountConfidence(stored);
  stabilizeAmount(fresh.AwardFloor, stored.AwardFloor, freshMoreTrusted);
  stabilizeAmount(fresh.AwardCeiling, stored.AwardCeiling, freshMoreTrusted);
  stabilizeAmount(fresh.ProgramFunding, stored.ProgramFunding, freshMoreTrusted);
}

bool materialChanged(const Opportunity& stored, const Opportunity& fresh) {
  return stored.FullDeadline != fresh.FullDeadline ||
         stored.PreliminaryDeadline != fresh.PreliminaryDeadline ||
         stored.AwardCeiling != fresh.AwardCeiling || stored.Status != fresh.Status ||
         stored.Title != fresh.Title;
}

void copyOpportunityUserMetadata(const Opportunity& stored, Opportunity& fresh) {
  copyUserMarks(stored, fresh);
  fresh.VerifiedAt = stored.VerifiedAt;
  fresh.VerificationStatus = stored.VerificationStatus;
  fresh.VerificationMessage = stored.VerificationMessage;
  // A collector's copy of a closed listing carries no terms; the keywords
  // that found the stored record stay searchable.
  std::string terms = stored.HistoricalQueryTerms;
  addHistoricalQueryTerm(terms, fresh.HistoricalQueryTerms);
  fresh.HistoricalQueryTerms = std::move(terms);
}

void addHistoricalQueryTerm(std::string& terms, std::string_view keyword) {
  if (keyword.empty()) return;
  if (terms.empty()) {
    terms = keyword;
  } else if (toLowerUnicode(terms).find(toLowerUnicode(keyword)) == std::string::npos) {
    terms += " ";
    terms += keyword;
  }
}

}  // namespace orvanta
