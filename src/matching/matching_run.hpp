#pragma once

// User-started matching runs: "Perform Matching" takes the job slot, chooses
// a full or a targeted pass, scores a snapshot without holding the state
// lock, and commits only when the matching inputs held still meanwhile (one
// retry, else matching stays pending).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/jobs.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/scoring_pass.hpp"

namespace orvanta {

struct App;

// Where a pass reports its progress: from start to end, the scoring phase
// ending two short of the end when the band is wide enough.
struct ProgressBand {
  std::int64_t start = 8;
  std::int64_t end = 96;

  std::int64_t scoringEnd() const { return end - start >= 4 ? end - 2 : end; }
  // The percentage at scoring step done of total.
  std::int64_t at(std::int64_t done, std::int64_t total) const;
};

// What a pass did: ran is true only when it committed rescored results. An
// error with ran set is a failed save after the commit, which stays in
// memory for the next save.
struct MatchingPassResult {
  bool ran = false;
  std::optional<Error> error{};
};

// Whether "Perform Matching" started a run, and when it did not, why.
struct ManualMatchingStart {
  bool started = false;
  std::string reason{};  // the refusal's text; empty when the run started
};

// The route's reply: the reason only when the run did not start.
inline constexpr auto jsonFields(json::Tag<ManualMatchingStart>) {
  using R = ManualMatchingStart;
  using json::field, json::kOmitEmpty;
  return std::tuple{field("started", &R::started), field("reason", &R::reason, kOmitEmpty)};
}

// "Perform Matching": refused when a job holds the slot (nothing changes) or
// when the gate refuses (its text becomes the status, saved, and is the
// reason). Otherwise the run goes on a job thread of its own.
ManualMatchingStart startManualMatching(App& app);

// Chooses the pass from the live state's delta: nothing, full or targeted.
MatchingPassResult recomputePendingMatchingWork(App& app, std::string_view reason,
                                                ProgressBand band, const CancelTest& cancelled);
// The full pass over every record whose stored fingerprint is stale.
MatchingPassResult recomputeMatchesIfReady(App& app, std::string_view reason, ProgressBand band,
                                           const CancelTest& cancelled);
// The targeted pass over what changed since the stored baseline.
MatchingPassResult recomputeMatchesForDelta(App& app, std::string_view reason, ProgressBand band,
                                            const matchingDelta& initial,
                                            const CancelTest& cancelled);

// The end of a user-started run, under the write lock of mu: the pending mark
// and the job's closing stage, detail and percentage.
JobOutcome finishManualMatchingRunLocked(App& app, const MatchingPassResult& result);

// Tests only: called with the attempt number (1 or 2) after a pass scored and
// before it takes the lock to commit. An empty function removes it.
void setMatchingCommitHookForTesting(std::function<void(App&, int attempt)> hook);

}  // namespace orvanta
