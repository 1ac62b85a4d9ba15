#pragma once

// A scoring pass: brings the match results of a state snapshot up to date by
// rescoring every open opportunity and every funding signal whose match
// fingerprint no longer fits, then stamps the snapshot. Also the per-record
// scoring steps the targeted rescoring reuses.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "matching/fingerprints.hpp"
#include "matching/scoring_context.hpp"

namespace orvanta {

// The lowest kept score of an opportunity match and of a signal match.
inline constexpr int kOpportunityMatchMinScore = 22;
inline constexpr int kSignalMatchMinScore = 28;
// A signal keeps at most this many matches.
inline constexpr std::size_t kSignalMatchLimit = 8;

struct incrementalScoreStats {
  int Scored = 0;      // opportunities rescored
  int Reused = 0;      // open opportunities kept
  int Total = 0;       // open opportunities
  int NewsScored = 0;  // signals rescored
  int NewsReused = 0;  // signals kept
  int NewsTotal = 0;   // all signals
  bool Cancelled = false;
};

// (work done, total work).
using ScoreProgress = std::function<void(int done, int total)>;
// Whether the user asked to cancel; asked from worker threads.
using CancelTest = std::function<bool()>;

// The pass over a snapshot the caller owns, changed in place. force
// reschedules every open opportunity and every signal. Progress (may be
// empty) is reported every 10 units and at the boundaries; a cancelled pass
// leaves the records done so far and no stamp.
incrementalScoreStats scoreIncrementalProgressCancelable(State& state, bool force,
                                                         const ScoreProgress& progress,
                                                         const CancelTest& cancelled);
// The same with the state's match-data fingerprints computed by the caller.
incrementalScoreStats scoreIncrementalProgressCancelable(State& state, bool force,
                                                         const ScoreProgress& progress,
                                                         const CancelTest& cancelled,
                                                         const MatchDataFingerprints& fingerprints);

// Rescores one opportunity in place for the people (the enabled people, in
// roster order): matches of 22 or more, past recipients, best score, teams.
// The match fingerprint is left to the caller.
void scoreOpportunity(Opportunity& opportunity, const PeopleRefs& people,
                      const ScoringContext& ctx);
// Rescores one signal in place: its best 8 matches of 28 or more, their
// departments, and its strength raised to the best score.
void scoreNews(NewsItem& item, const PeopleRefs& people, const ScoringContext& ctx);

// Stores a signal's ranked matches: the first 8, their departments once each
// in list order, and the strength raised to the best score (never lowered).
void storeSignalMatches(NewsItem& item, std::vector<FacultyMatch> ranked);

// The opportunity a signal is scored as: its title, its summary as synopsis.
Opportunity newsAsOpportunity(const NewsItem& item);

// Sorts the matches stably by score, best first, and gives each its position
// as rankPercentile: 100 × (n − i − 1) / (n − 1), a single entry 100.
void assignPercentiles(std::vector<FacultyMatch>& matches);
// The same for the best part of a larger scored population of n people: the
// matches are everyone who reached the threshold, so their positions are
// their positions in the population.
void assignPercentiles(std::vector<FacultyMatch>& matches, std::size_t populationSize);

// Orders kept matches: higher score first, then higher confidence; equal
// pairs keep their order.
void sortByScoreThenConfidence(std::vector<FacultyMatch>& matches);

// Writes the stamp of a completed pass: the population fingerprint, the time
// and the two model labels.
void stampScoringRun(State& state, const std::string& populationHash);

}  // namespace orvanta
