// A matching run over a realistic population, timed as a tool run (not
// Google Benchmark: each step runs once, in the order a run takes them, in a
// cold process): 2,000 enabled people with 30 publications (150-word
// abstracts) and 20 topics from 500 topic names, 6,000 open opportunities
// (300-word synopses), 1,000 signals and 5,000 awards, words drawn from a
// 20,000-word Zipf vocabulary, half of each text from its field's own words
// (50 fields).
//   1. The full run, phase by phase: snapshot, gate (stale counts), context,
//      opportunity pool, signal pool, commit (input check, results, baseline),
//      save.
//   2. One person's research edited, the targeted run through the program's
//      own entry (its saves refused, so they cost nothing), then its save
//      timed apart; then a second person edited and a second targeted run;
//      then the steps before scoring timed alone.
// Every phase gives wall and CPU time (all threads of the process). The
// process sets up its allocator as the program does (two arenas, huge pages)
// and reports its peak resident memory after the full run and at the end.
// Run pinned to two cores:
//   taskset -c 0,1 build/bench/bench_matching_run
// ORVANTA_BENCH_TARGETED_ONLY=1 skips the full pass (it records the baseline
// over unscored records) to time the targeted run at full size quickly.
// ORVANTA_BENCH_SHOW=1 also prints the vector sizes and one kept match.
// For the locks of the pair loop, count futex calls of the same run:
//   strace -c -f -e trace=futex taskset -c 0,1 build/bench/bench_matching_run

#include "matching/matching_run.hpp"

#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/state_json.hpp"
#include "json/encode.hpp"
#include "matching/match_commit.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/matching_pending.hpp"
#include "matching/matching_readiness.hpp"
#include "matching/matching_run_steps.hpp"
#include "matching/matching_snapshot.hpp"
#include "matching/matching_workers.hpp"
#include "platform/platform.hpp"
#include "process_memory.hpp"
#include "roster/enabled_faculty.hpp"
#include "zipf_text.hpp"

namespace {

using namespace orvanta;
using Clock = std::chrono::steady_clock;

constexpr int kPublications = 30;
constexpr int kTopics = 20;
constexpr int kTopicNames = 500;
// ORVANTA_BENCH_PEOPLE, ORVANTA_BENCH_OPPORTUNITIES and ORVANTA_BENCH_SIGNALS
// scale the counts down, for a quick look or the growth of a run with size.
const int kPeople = [] {
  const char* n = std::getenv("ORVANTA_BENCH_PEOPLE");
  return n ? std::atoi(n) : 2000;
}();
const int kOpportunities = [] {
  const char* n = std::getenv("ORVANTA_BENCH_OPPORTUNITIES");
  return n ? std::atoi(n) : 6000;
}();
const int kSignals = [] {
  const char* n = std::getenv("ORVANTA_BENCH_SIGNALS");
  return n ? std::atoi(n) : 1000;
}();
constexpr int kAwards = 5000;
constexpr int kVocabulary = 20000;
// Research fields: a person, an opportunity or a signal belongs to one.
constexpr std::size_t kFields = 50;

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// CPU seconds of the whole process (every thread): on a shared machine the
// wall time of a phase also holds the time other programs took the cores.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Wall and CPU time since it was made.
struct Stopwatch {
  Clock::time_point wall = Clock::now();
  double cpu = processCpuSeconds();

  double wallSeconds() const { return secondsSince(wall); }
  double cpuSeconds() const { return processCpuSeconds() - cpu; }
};

void addPeople(State& s, bench_support::TextGenerator& gen) {
  std::vector<std::string> topicNames;
  for (int t = 0; t < kTopicNames; ++t) topicNames.push_back(gen.fieldText(3, t % kFields));
  for (int i = 0; i < kPeople; ++i) {
    Faculty f{.ID = "fac-" + std::to_string(i),
              .CollegeID = "qru-eng",
              .DepartmentID = "dept-" + std::to_string(i % 5),
              .Name = "Person " + std::to_string(i),
              .Research = gen.fieldText(40, i % kFields),
              .Enabled = true};
    f.Expertise.Status = "VERIFIED";
    f.Expertise.OpenAlexAuthorID = "A" + std::to_string(i);
    f.Expertise.EvidenceConfidence = 60 + i % 40;
    f.Expertise.Topics = List<ExpertiseTopic>{};
    for (int t = 0; t < kTopics; ++t) {
      // Topic names of the person's field (names t ≡ field mod kFields).
      const std::string& name =
          topicNames[(gen.pick(kTopicNames / kFields) * kFields + i % kFields) % kTopicNames];
      f.Expertise.Topics.push_back({.ID = "T" + std::to_string(i * kTopics + t),
                                    .Name = name,
                                    .Field = "Engineering",
                                    .Weight = (1 + t % 10) / 10.0,
                                    .Source = "openalex"});
    }
    f.Expertise.Publications = List<PublicationEvidence>{};
    for (int k = 0; k < kPublications; ++k) {
      f.Expertise.Publications.push_back({.ID = "W" + std::to_string(i * kPublications + k),
                                          .Title = gen.fieldText(10, i % kFields),
                                          .Year = 2015 + k % 10,
                                          .Abstract = gen.fieldText(150, i % kFields),
                                          .Source = "openalex"});
    }
    s.Faculty.push_back(std::move(f));
  }
}

void addAwards(State& s, bench_support::TextGenerator& gen) {
  for (int a = 0; a < kAwards; ++a) {
    FundedProject award{.ID = "award-" + std::to_string(a),
                        .Title = gen.fieldText(10, a % kFields),
                        .Sponsor = a % 3 == 0 ? "National Science Foundation" : "DOE",
                        .Program = gen.text(2),
                        .AwardNumber = std::to_string(2400000 + a),
                        .AwardAmount = 100000 + a,
                        .Status = "Active",
                        .Source = "NSF Award Search"};
    award.Faculty = List<FundedProjectFacultyRole>{};
    for (int k = 0; k < 1 + a % 3; ++k) {
      award.Faculty.push_back(
          {.FacultyID = "fac-" + std::to_string(gen.pick(kPeople)), .Role = "PI"});
    }
    s.FundedProjects.push_back(std::move(award));
  }
}

void addCalls(State& s, bench_support::TextGenerator& gen) {
  for (int o = 0; o < kOpportunities; ++o) {
    s.Opportunities.push_back(
        {.ID = "opp-" + std::to_string(o),
         .Title = gen.fieldText(10, o % kFields),
         .Sponsor = o % 3 == 0 ? "National Science Foundation" : "DOE",
         .Number = "NSF " + std::to_string(20 + o % 6) + "-" + std::to_string(500 + o % 400),
         .Synopsis = gen.fieldText(300, o % kFields),
         .Directorate = o % 2 ? "Engineering" : "",
         .Rolling = true});
  }
  for (int n = 0; n < kSignals; ++n) {
    s.News.push_back({.ID = "news-" + std::to_string(n),
                      .Title = gen.fieldText(12, n % kFields),
                      .Summary = gen.fieldText(60, n % kFields)});
  }
}

State syntheticState() {
  bench_support::TextGenerator gen(kVocabulary);
  State s;
  s.Version = "2.2.86";
  s.Institutions = {{.ID = "qru", .Enabled = true}};
  s.Colleges = {{.ID = "qru-eng", .InstitutionID = "qru", .Enabled = true}};
  for (int d = 0; d < 5; ++d) {
    s.Departments.push_back(
        {.ID = "dept-" + std::to_string(d), .CollegeID = "qru-eng", .Enabled = true});
  }
  addPeople(s, gen);
  addAwards(s, gen);
  addCalls(s, gen);
  s.LastOpportunityRefresh = s.LastExpertiseRefresh = s.LastFundedProjectRefresh =
      "2026-03-01T08:00:00-06:00";
  s.MatchingPending = true;
  return s;
}

struct Phase {
  const char* name;
  double seconds;
  double cpuSeconds;
};

Phase phaseOf(const char* name, const Stopwatch& watch) {
  return {name, watch.wallSeconds(), watch.cpuSeconds()};
}

void printPeakMemory(const char* title) {
  fmt::print("{}: {:.0f} MiB\n", title, bench_support::statusKiB("VmHWM:") / 1024.0);
}

void printPhase(const Phase& p) {
  fmt::print("  {:<34} {:8.3f} s wall {:8.3f} s CPU\n", p.name, p.seconds, p.cpuSeconds);
}

void printPhases(const char* title, const std::vector<Phase>& phases) {
  fmt::print("{}\n", title);
  Phase total{"total", 0, 0};
  for (const Phase& p : phases) {
    printPhase(p);
    total.seconds += p.seconds;
    total.cpuSeconds += p.cpuSeconds;
  }
  printPhase(total);
}

void fullRun(App& app) {
  std::vector<Phase> phases;
  Stopwatch t;
  State snapshot = matchingSnapshot(app);
  std::string inputs;
  {
    std::shared_lock lock(app.mu);
    inputs = matchingInputFingerprint(app.state);
  }
  phases.push_back(phaseOf("snapshot + input fingerprint", t));
  t = Stopwatch();
  MatchingDirtyCounts dirty = matchingDirtyCounts(snapshot);
  phases.push_back(phaseOf("gate (stale counts)", t));
  t = Stopwatch();
  // The memo keeps the context for the pass, which lends it the people.
  const MatchDataFingerprints fingerprints = matchDataFingerprints(snapshot);
  auto ctx = buildScoringContextWithAwardsCached(
      enabledFacultyRefs(snapshot), snapshot.FundedProjects,
      enabledFacultyFingerprints(snapshot, fingerprints), fingerprints.projects);
  const std::size_t people = ctx->People.size();
  phases.push_back(phaseOf("context", t));
  if (std::getenv("ORVANTA_BENCH_SHOW")) {
    std::size_t entries = 0, pubs = 0;
    for (const auto& v : ctx->People) {
      for (const auto& p : v->PublicationVec) entries += p.Vec.size(), ++pubs;
    }
    auto prepared = prepareOpportunity(*ctx, snapshot.Opportunities[0]);
    fmt::print("terms per publication vector {:.0f}; call vector {}\n",
               static_cast<double>(entries) / pubs, prepared->Call.size());
  }

  t = Stopwatch();
  Stopwatch boundary = t;
  const int opportunityWork = static_cast<int>(dirty.staleOpportunities);
  incrementalScoreStats stats = scoreIncrementalProgressCancelable(snapshot, false,
                                                                   [&](int done, int) {
                                                                     if (done == opportunityWork)
                                                                       boundary = Stopwatch();
                                                                   },
                                                                   {});
  const double opportunityPool = std::chrono::duration<double>(boundary.wall - t.wall).count();
  const double signalPool = boundary.wallSeconds();
  phases.push_back({"opportunity pool", opportunityPool, boundary.cpu - t.cpu});
  phases.push_back(phaseOf("signal pool", boundary));

  t = Stopwatch();
  {
    std::unique_lock lock(app.mu);
    if (matchingInputFingerprint(app.state) != inputs) fmt::print("inputs changed!\n");
    commitMatchResults(app.state, snapshot);
    app.state.MatchingPopulationHash = snapshot.MatchingPopulationHash;
    app.state.LastScoringRun = snapshot.LastScoringRun;
    recordMatchingBaselineLocked(app.state);
    app.state.MatchingPending = false;
  }
  phases.push_back(phaseOf("commit", t));
  t = Stopwatch();
  if (matching_run::saveCommitted(app)) fmt::print("save failed\n");
  phases.push_back(phaseOf("save", t));
  printPhases("Full run", phases);

  const double cores = static_cast<double>(orvanta::availableProcessors());
  const double oppPairs = static_cast<double>(stats.Scored) * people;
  const double newsPairs = static_cast<double>(stats.NewsScored) * people;
  std::size_t kept = 0;
  for (const Opportunity& o : app.state.Opportunities) kept += o.Matches.size();
  fmt::print(
      "  scored {} opportunities, {} signals; {:.0f} pairs/s/core (opportunities), "
      "{:.0f} (signals) on {} cores\n",
      stats.Scored, stats.NewsScored, oppPairs / opportunityPool / cores,
      newsPairs / signalPool / cores, cores);
  if (std::getenv("ORVANTA_BENCH_SHOW")) {
    for (const Opportunity& o : app.state.Opportunities) {
      if (o.Matches.empty()) continue;
      fmt::print("{} matches\n{}\n", o.Matches.size(), json::encodeJSON(o.Matches.back()));
      break;
    }
  }
  fmt::print("  kept matches per opportunity: {:.1f}\n",
             static_cast<double>(kept) / app.state.Opportunities.size());
  fmt::print("  state file after: {:.1f} MB\n", std::filesystem::file_size(app.statePath) / 1e6);
  printPeakMemory("peak resident memory after the full run");
}

// One person's research edited, then the targeted run through the program's
// own entry.
void targetedRun(App& app, std::size_t person, const char* title) {
  {
    std::unique_lock lock(app.mu);
    Faculty& f = app.state.Faculty[person];
    f.Research += " quantum sensing networks";
    f.UpdatedAt = "2026-03-04T09:05:00-06:00";
    app.state.MatchingPending = true;
  }
  {
    std::lock_guard lock(app.saveMu);
    app.saveRefusal = "saves are timed apart";
  }
  Stopwatch t;
  MatchingPassResult r = recomputePendingMatchingWork(app, "bench", {}, {});
  const Phase run = phaseOf("own work (saves refused)", t);
  {
    std::lock_guard lock(app.saveMu);
    app.saveRefusal.clear();
  }
  t = Stopwatch();
  if (matching_run::saveCommitted(app)) fmt::print("save failed\n");
  const Phase saved = phaseOf("save", t);
  std::string status;
  {
    std::shared_lock lock(app.mu);
    status = app.state.MatchingStatus;
  }
  fmt::print("{}\n  {} (ran: {})\n", title, status, r.ran);
  printPhase(run);
  printPhase(saved);
}

// The steps a targeted run takes before scoring, alone and warm.
void targetedRunParts(App& app) {
  Stopwatch t;
  State snapshot = matchingSnapshot(app);
  printPhase(phaseOf("  of which snapshot", t));
  t = Stopwatch();
  const MatchDataFingerprints fingerprints = matchDataFingerprints(snapshot);
  printPhase(phaseOf("  of which fingerprints", t));
  t = Stopwatch();
  matchingDeltaFromBaseline(snapshot, fingerprints);
  printPhase(phaseOf("  of which delta", t));
  t = Stopwatch();
  buildScoringContextWithAwardsCached(enabledFacultyRefs(snapshot), snapshot.FundedProjects,
                                      enabledFacultyFingerprints(snapshot, fingerprints),
                                      fingerprints.projects);
  printPhase(phaseOf("  of which context (memo hit)", t));
  t = Stopwatch();
  matchingPopulationFingerprint(snapshot, fingerprints);
  printPhase(phaseOf("  of which population fingerprint", t));
  t = Stopwatch();
  matchingInputFingerprint(snapshot);
  printPhase(phaseOf("  of which input fingerprint", t));
  t = Stopwatch();
  {
    std::unique_lock lock(app.mu);
    recordMatchingBaselineLocked(app.state, snapshot, fingerprints);
  }
  printPhase(phaseOf("  of which baseline (at commit)", t));
}

}  // namespace

int main(int, char** argv) {
  platform::configureAllocator(argv);
  char folder[] = "/tmp/orvanta-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  App app;
  app.dataDir = folder;
  app.statePath = std::string(folder) + "/state.json";
  app.state = syntheticState();
  fmt::print("population: {} people, {} opportunities, {} signals, {} awards; {} workers\n",
             kPeople, kOpportunities, kSignals, kAwards, matchingWorkers(0));
  if (std::getenv("ORVANTA_BENCH_TARGETED_ONLY")) {
    // The targeted run at full size without the long full pass before it: the
    // baseline is recorded over unscored records, so every record is a work
    // item for the edited person, as after a committed run.
    clearScoringContextMemo();
    buildScoringContextWithAwardsCached(enabledFaculty(app.state), app.state.FundedProjects);
    recordMatchingBaselineLocked(app.state);
  } else {
    fullRun(app);
  }
  // The first targeted run after a full run finds the award links the full
  // run shared; after TARGETED_ONLY's start it computes them.
  targetedRun(app, 17, "Targeted run (one person's research edited)");
  targetedRun(app, 18, "Second targeted run (another person edited; award links shared)");
  targetedRunParts(app);
  printPeakMemory("peak resident memory");
  std::filesystem::remove_all(folder);
  return 0;
}
