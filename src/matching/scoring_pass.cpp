/*
 * Rescores open opportunities and news items whose stored fingerprint no longer equals a freshly
 * computed one, and refreshes the past recipients of closed opportunities on the way. One scoring
 * context and one population fingerprint are built first and serve the whole pass. Scheduling then
 * turns the state into two lists of positions, which two worker pools process in turn,
 * opportunities before news. The state is stamped only after both pools end without a cancel.
 */
#include "matching/scoring_pass.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/closed_record.hpp"
#include "core/dates.hpp"
#include "core/defaults.hpp"
#include "core/text.hpp"
#include "expertise/profile_summary.hpp"
#include "matching/award_evidence.hpp"
#include "matching/evidence_scorer.hpp"
#include "matching/fingerprints.hpp"
#include "matching/item_pool.hpp"
#include "matching/matching_workers.hpp"
#include "matching/team_builder.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {
namespace {

// The explained matches of the people who reach minScore, in people order.
// Pairs below it are scored without building any record.
std::vector<FacultyMatch> keptMatches(EvidenceItem& item, const PeopleRefs& people, int minScore) {
  std::vector<FacultyMatch> kept;
  item.castOverPopulation();
  // The context was built from these people in this order: each person's
  // position is its own.
  for (std::size_t i = 0; i < people.size(); ++i) {
    if (i + 1 < people.size()) prefetchPairPerson(*people[i + 1]);
    if (auto match = scoreFacultyEvidenceKept(item, minScore, *people[i], i)) {
      kept.push_back(std::move(*match));
    }
  }
  return kept;
}

// Reads the front instead of searching, so the list must already be sorted best first;
// scoreOpportunity sorts before it calls this. No matches give 0.
std::int64_t bestScore(const std::vector<FacultyMatch>& matches) {
  return matches.empty() ? 0 : matches.front().Score;
}

std::int64_t bestTeamScore(const std::vector<TeamRecommendation>& teams) {
  return teams.empty() ? 0 : teams.front().Score;
}

// Positions into the state's two vectors, in ascending order. They stay right only while neither
// vector is reordered or resized, which holds for the pass because it changes records in place.
struct Schedule {
  std::vector<std::size_t> opportunities;
  std::vector<std::size_t> news;
};

// Closed opportunities get their past recipients here, on the pass's own
// thread, and are not counted; open and signal records whose fingerprint no
// longer fits are scheduled.
Schedule schedulePass(State& state, bool force, const ScoringContext& ctx,
                      const std::string& population, incrementalScoreStats& stats) {
  Schedule s;
  for (std::size_t i = 0; i < state.Opportunities.size(); ++i) {
    Opportunity& o = state.Opportunities[i];
    if (opportunityIsClosedRecord(o)) {
      o.PastRecipients = pastRecipientsForOpportunity(&ctx, o);
      continue;
    }
    ++stats.Total;
    if (force || o.MatchFingerprint != opportunityMatchFingerprint(population, o)) {
      s.opportunities.push_back(i);
    }
  }
  for (std::size_t i = 0; i < state.News.size(); ++i) {
    const NewsItem& n = state.News[i];
    if (force || n.MatchFingerprint != newsMatchFingerprint(population, n)) s.news.push_back(i);
  }
  // Closed records were skipped before both counts, so the difference cannot go negative: 50 open
  // records with 12 scheduled give 38 reused.
  stats.Reused = stats.Total - static_cast<int>(s.opportunities.size());
  stats.NewsTotal = static_cast<int>(state.News.size());
  stats.NewsReused = stats.NewsTotal - static_cast<int>(s.news.size());
  return s;
}

// An empty std::function throws when called, so a caller without a cancel test counts as not
// cancelled.
bool askCancelled(const CancelTest& cancelled) { return cancelled && cancelled(); }

}  // namespace

namespace {

// Moves the records into the order of their old positions, in place: each
// cycle of the permutation is walked once with one record held aside.
void permute(std::vector<FacultyMatch>& matches, std::vector<std::size_t>& order) {
  // order must hold each position exactly once, with order[i] the old position of the record that
  // belongs at i. For records A, B, C and order {2, 0, 1}, A is held, C moves to 0, B moves to 2
  // and A lands at 1, giving C, A, B. The order list is used up: it ends as the identity.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    FacultyMatch held = std::move(matches[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      matches[at] = std::move(matches[from]);
      order[at] = at;
      at = from;
    }
    matches[at] = std::move(held);
    order[at] = at;
  }
}

// Orders the matches as a stable sort by `before` would, moving each record
// at most about once: records are large, so their positions are sorted
// instead. A list already in order (a targeted merge's usual case) is left.
template <class Before>
void stableOrder(std::vector<FacultyMatch>& matches, Before before) {
  if (std::is_sorted(matches.begin(), matches.end(), before)) return;
  std::vector<std::size_t> order(matches.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return before(matches[a], matches[b]); });
  permute(matches, order);
}

}  // namespace

// Sorts first, because the percentile comes from the position alone. With 5 people the positions
// get 100, 75, 50, 25 and 0; with 3 kept out of 101 they get 100, 99 and 98. Equal scores do not
// share a position.
void assignPercentiles(std::vector<FacultyMatch>& matches, std::size_t populationSize) {
  if (matches.empty()) return;
  stableOrder(matches,
              [](const FacultyMatch& a, const FacultyMatch& b) { return a.Score > b.Score; });
  const double n = static_cast<double>(std::max(populationSize, matches.size()));
  for (std::size_t i = 0; i < matches.size(); ++i) {
    double p = n <= 1 ? 100 : std::round(100.0 * (n - static_cast<double>(i) - 1) / (n - 1));
    matches[i].RankPercentile = static_cast<std::int64_t>(std::clamp(p, 0.0, 100.0));
  }
}

void assignPercentiles(std::vector<FacultyMatch>& matches) {
  assignPercentiles(matches, matches.size());
}

void sortByScoreThenConfidence(std::vector<FacultyMatch>& matches) {
  stableOrder(matches, [](const FacultyMatch& a, const FacultyMatch& b) {
    if (a.Score != b.Score) return a.Score > b.Score;
    return a.Confidence > b.Confidence;
  });
}

void scoreOpportunity(Opportunity& opportunity, const PeopleRefs& people,
                      const ScoringContext& ctx) {
  auto prepared = prepareOpportunity(ctx, opportunity);
  EvidenceItem item(ctx, opportunity, *prepared, currentYear());
  // Everyone below the cut ranks after everyone kept, so the kept list's
  // positions are the population's.
  std::vector<FacultyMatch> kept = keptMatches(item, people, kOpportunityMatchMinScore);
  assignPercentiles(kept, people.size());
  sortByScoreThenConfidence(kept);
  opportunity.Matches = std::move(kept);  // the past-recipient lookup reads it
  opportunity.PastRecipients = pastRecipientsForOpportunity(item.Awards);
  // This and the team step read the stored, sorted list, so they have to follow the move above;
  // kept no longer holds the matches.
  opportunity.MatchScore = bestScore(opportunity.Matches);
  opportunity.Teams = buildTeams(opportunity.Matches, ctx, opportunity);
  opportunity.TeamScore = bestTeamScore(opportunity.Teams);
}

// The other fields keep their defaults, so there is no sponsor or agency text and canonicalSponsor
// gives an empty key.
Opportunity newsAsOpportunity(const NewsItem& item) {
  return Opportunity{.Title = item.Title, .Synopsis = item.Summary};
}

void scoreNews(NewsItem& item, const PeopleRefs& people, const ScoringContext& ctx) {
  const Opportunity asOpportunity = newsAsOpportunity(item);
  auto prepared = prepareOpportunity(ctx, asOpportunity);
  EvidenceItem scored(ctx, asOpportunity, *prepared, currentYear());
  std::vector<FacultyMatch> kept = keptMatches(scored, people, kSignalMatchMinScore);
  assignPercentiles(kept, people.size());  // also orders by score
  storeSignalMatches(item, std::move(kept));
}

// The list must come in best first, as the cut drops its tail and the strength reads its front. An
// empty list clears the departments and the matches but leaves the strength alone.
void storeSignalMatches(NewsItem& item, std::vector<FacultyMatch> ranked) {
  if (ranked.size() > kSignalMatchLimit) ranked.resize(kSignalMatchLimit);
  std::vector<std::string> departments;
  departments.reserve(ranked.size());
  for (const FacultyMatch& m : ranked) departments.push_back(m.DepartmentID);
  item.DepartmentIDs = uniqueStrings(departments);
  if (!ranked.empty()) item.SignalStrength = std::max(item.SignalStrength, ranked.front().Score);
  item.FacultyMatches = std::move(ranked);
}

void stampScoringRun(State& state, const std::string& populationHash) {
  state.MatchingPopulationHash = populationHash;
  state.LastScoringRun = nowISO();
  state.ScoringModel = kDefaultScoringModel;
  state.ExpertiseModel = kDefaultExpertiseModel;
}

incrementalScoreStats scoreIncrementalProgressCancelable(State& state, bool force,
                                                         const ScoreProgress& progress,
                                                         const CancelTest& cancelled) {
  return scoreIncrementalProgressCancelable(state, force, progress, cancelled,
                                            matchDataFingerprints(state));
}

incrementalScoreStats scoreIncrementalProgressCancelable(
    State& state, bool force, const ScoreProgress& progress, const CancelTest& cancelled,
    const MatchDataFingerprints& fingerprints) {
  // The people stay in the state, which the pass only changes in its match
  // results.
  const PeopleRefs people = enabledFacultyRefs(state);
  auto ctx = buildScoringContextWithAwardsCached(people, state.FundedProjects,
                                                 enabledFacultyFingerprints(state, fingerprints),
                                                 fingerprints.projects);
  const std::string population = matchingPopulationFingerprint(state, fingerprints);
  incrementalScoreStats stats;
  const Schedule schedule = schedulePass(state, force, *ctx, population, stats);
  const std::size_t opportunityWork = schedule.opportunities.size();
  const std::size_t totalWork = opportunityWork + schedule.news.size();
  auto report = [&](std::size_t done) {
    if (progress)
      progress(static_cast<int>(done), static_cast<int>(std::max<std::size_t>(totalWork, 1)));
  };

  // The pool's count of finished items becomes Scored. Workers share the context and the people,
  // and each work item writes a different opportunity, since no position is scheduled twice.
  stats.Scored = static_cast<int>(runItemPool({
      .items = opportunityWork,
      .workers = matchingWorkers(opportunityWork),
      .work =
          [&](std::size_t k) {
            Opportunity& o = state.Opportunities[schedule.opportunities[k]];
            scoreOpportunity(o, people, *ctx);
            // Set after the scoring, so a record carries the new fingerprint only once its results
            // are in place and a later pass can reuse it.
            o.MatchFingerprint = opportunityMatchFingerprint(population, o);
          },
      .cancelled = cancelled,
      .isStep =
          [&](std::size_t c) { return c % 10 == 0 || c == totalWork || c == opportunityWork; },
      .report = report,
  }));
  // Asked again after the pool, so a cancel that comes after the last item also ends the pass
  // without a stamp. Finished records keep their results and fingerprints.
  if (askCancelled(cancelled)) {
    stats.Cancelled = true;
    return stats;
  }

  // News progress continues from the opportunities' count. With 23 opportunities and 9 news items,
  // steps fall at 10, 20 and 23, then at 30 and 32.
  const std::size_t base = static_cast<std::size_t>(stats.Scored);
  stats.NewsScored = static_cast<int>(runItemPool({
      .items = schedule.news.size(),
      .workers = matchingWorkers(schedule.news.size()),
      .work =
          [&](std::size_t k) {
            NewsItem& n = state.News[schedule.news[k]];
            scoreNews(n, people, *ctx);
            n.MatchFingerprint = newsMatchFingerprint(population, n);
          },
      .cancelled = cancelled,
      .isStep = [&](std::size_t c) { return (base + c) % 10 == 0 || base + c == totalWork; },
      .report = [&](std::size_t c) { report(base + c); },
  }));
  if (askCancelled(cancelled)) {
    stats.Cancelled = true;
    return stats;
  }
  // With nothing scheduled neither pool has an item to report, so one finished unit is reported
  // here.
  if (totalWork == 0 && progress) progress(1, 1);
  stampScoringRun(state, population);
  return stats;
}

}  // namespace orvanta
