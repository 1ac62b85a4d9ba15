#pragma once

// The roster-wide scholarly verification run: every person of the roster
// checked against OpenAlex, Crossref or both on pools of workers, each
// outcome published onto the live person as it arrives, the roster-wide
// status written at the end. It reports changed matching inputs; it never
// scores.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/state.hpp"

namespace orvanta {

struct App;
class Fetcher;

inline constexpr std::string_view kVerifiedExpertiseModel =
    "ORVANTA Evidence-Weighted Expertise Graph v4.1 / OpenAlex + Crossref dual-source "
    "full-roster verification";

// Starts the run unless a job is running; true when it started. The mode is
// normalised here. The caller must not hold mu.
bool startExpertiseRefresh(App& app, bool force, std::string_view mode);

struct ExpertiseRefreshTally;

// The run itself, on the job's thread. Only the first mode is read; without
// one, OpenAlex when a key is configured, else Crossref. Errors: OpenAlex
// selected without a key, no needed provider reachable, the cancellation,
// or the storage error of the final save. What the run counted goes to
// tally, when given, on every way out.
Status refreshExpertise(App& app, Fetcher& fetcher, bool force,
                        const std::vector<std::string>& modes,
                        ExpertiseRefreshTally* tally = nullptr);

// Positions of the people that verification covers: a non-blank id and
// name, enabled or not, in order.
std::vector<std::size_t> scholarlyVerificationRoster(std::span<const Faculty> people);

// What a run counted, for the end-of-run status.
struct ExpertiseRefreshTally {
  std::int64_t matched = 0;
  std::int64_t noMatch = 0;
  std::int64_t failed = 0;
  std::int64_t done = 0;
  std::int64_t total = 0;
  std::vector<std::string> providerFailures;
  std::vector<std::string> failedTaskLabels;
  std::vector<std::string> noMatchTaskLabels;
};

// What a run counted, for its end line in the log: "200/200 provider tasks ·
// 10 matched · 190 no match · 0 failed".
std::string expertiseTallyCounts(const ExpertiseRefreshTally& tally);

struct ExpertiseRefreshEnd {
  bool complete = false;
  bool completedWithWarnings = false;
};

// Writes the end-of-run status fields: complete, complete with warnings (both
// stamp the baseline), or cancelled / unfinished. Nothing without a state.
ExpertiseRefreshEnd finalizeExpertiseRefreshStateDetailed(State* state,
                                                          const ExpertiseRefreshTally& tally,
                                                          bool cancelled);

// The least time between two checkpoint saves: a save of a large state takes
// a good part of a second, and saving every third result would take longer
// than the verification itself.
inline constexpr std::chrono::seconds kCheckpointSaveInterval{2};

// Whether a checkpoint saves: after the last result, and after every third
// one once the interval has passed since the last checkpoint save (sinceLast
// is empty before the first).
bool checkpointSaveDue(std::int64_t done, std::int64_t total,
                       std::optional<std::chrono::steady_clock::duration> sinceLast);

}  // namespace orvanta
