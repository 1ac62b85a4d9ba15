/*
 * Verifies the roster's scholarly evidence with OpenAlex and Crossref, as a job or by a direct
 * call. A run copies the people out of the app's state, picks who needs which provider, checks
 * those providers and makes one pass for each, OpenAlex first. Workers only fetch; the run's own
 * thread applies each result to its copy and, under the state lock, to the live person, saving now
 * and then. A cancel is a flag read between steps, and outcomes already applied are kept. The
 * tally then decides the stored status, from which the job's end takes its stage.
 */
#include "expertise/expertise_refresh.hpp"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "core/api_keys.hpp"
#include "core/app.hpp"
#include "core/dates.hpp"
#include "core/defaults.hpp"
#include "core/jobs.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "core/workers.hpp"
#include "expertise/coverage.hpp"
#include "expertise/crossref_client.hpp"
#include "expertise/crossref_profile.hpp"
#include "expertise/institution_label.hpp"
#include "expertise/openalex_evidence.hpp"
#include "expertise/openalex_key.hpp"
#include "expertise/provider_outcomes.hpp"
#include "expertise/scholarly_context.hpp"
#include "expertise/scholarly_snapshot.hpp"
#include "matching/fingerprints.hpp"
#include "matching/matching_pending.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {

// Gives positions in people, not copies, so they hold only while that list keeps its order. People
// with a blank id or name are left out.
std::vector<std::size_t> scholarlyVerificationRoster(std::span<const Faculty> people) {
  std::vector<std::size_t> roster;
  for (std::size_t i = 0; i < people.size(); ++i) {
    if (!trimSpace(people[i].ID).empty() && !trimSpace(people[i].Name).empty()) {
      roster.push_back(i);
    }
  }
  return roster;
}

// The last task is due whatever the interval. With 10 tasks, saves can fall after 3, 6 and 9 if
// enough time has passed, and one falls after 10.
bool checkpointSaveDue(std::int64_t done, std::int64_t total,
                       std::optional<std::chrono::steady_clock::duration> sinceLast) {
  if (done == total) return true;
  return done % 3 == 0 && (!sinceLast || *sinceLast >= kCheckpointSaveInterval);
}

std::string expertiseTallyCounts(const ExpertiseRefreshTally& t) {
  return fmt::format("{}/{} provider tasks · {} matched · {} no match · {} failed", t.done, t.total,
                     t.matched, t.noMatch, t.failed);
}

// Writes one of three ends into the state: complete, complete with warnings, or partial. It takes
// no lock itself, so the caller must hold the one guarding a shared state; a null state gives an
// end with nothing set.
ExpertiseRefreshEnd finalizeExpertiseRefreshStateDetailed(State* state,
                                                          const ExpertiseRefreshTally& t,
                                                          bool cancelled) {
  if (!state) return {};
  State& s = *state;
  // Provider failures and failed tasks go into one list without duplicates. The warning message
  // counts this list: one provider down and two failed tasks with different labels make 3, though
  // t.failed is 2.
  std::vector<std::string> failures = t.providerFailures;
  failures.insert(failures.end(), t.failedTaskLabels.begin(), t.failedTaskLabels.end());
  failures = uniqueStrings(failures);
  s.ExpertiseRefreshNoMatchTasks = uniqueStrings(t.noMatchTaskLabels);

  // A run without tasks passes this test too, as 0 equals 0; the check on t.total further down
  // keeps it from ending as complete with warnings.
  const bool allDone = !cancelled && t.done == t.total;
  if (allDone && t.failed == 0 && t.providerFailures.empty()) {
    s.LastExpertiseRefresh = nowISO();
    s.ExpertiseRefreshStatus = "COMPLETE";
    s.ExpertiseRefreshMessage =
        fmt::format("Scholarly verification complete: {} matched · {} no match · {} failed",
                    t.matched, t.noMatch, t.failed);
    s.ExpertiseRefreshFailedTasks = List<std::string>::emptyValue();
    s.FacultyVerificationNeedsScholarlyRefresh = false;
    return {.complete = true};
  }
  s.ExpertiseRefreshStatus = "PARTIAL";
  s.ExpertiseRefreshFailedTasks = failures;
  if (allDone && t.total >= 1) {
    s.LastExpertiseRefresh = nowISO();
    s.ExpertiseRefreshMessage = fmt::format(
        "Scholarly verification complete with warnings: {} matched · {} no match · {} failed; "
        "failed provider checks can be retried later",
        t.matched, t.noMatch, failures.size());
    // Finishing with warnings clears the flag as well; a cancelled or unusable run leaves it as it
    // was.
    s.FacultyVerificationNeedsScholarlyRefresh = false;
    return {.completedWithWarnings = true};
  }
  s.ExpertiseRefreshMessage =
      cancelled ? fmt::format(
                      "Scholarly verification cancelled after {}/{} provider tasks; "
                      "completed outcomes were saved",
                      t.done, t.total)
                : "Scholarly verification did not complete a usable roster baseline";
  return {};
}

namespace {

constexpr std::size_t kOpenAlexWorkers = 6;
constexpr std::size_t kCrossrefWorkers = 4;

// The institution key of a context: its institution id, else its name's label.
std::string institutionKey(const scholarlyInstitutionContext& context) {
  if (!context.OrvantaInstitutionID.empty()) return context.OrvantaInstitutionID;
  return normalizeInstitutionLabel(context.Name);
}

// Looks at the first mode only. Without one, the choice hangs on whether an OpenAlex key is
// configured.
std::string runMode(const std::vector<std::string>& modes) {
  if (modes.empty() || trimSpace(modes.front()).empty()) {
    return configuredOpenAlexKey().empty() ? "crossref" : "openalex";
  }
  return normalizeAuthorValidationMode(modes.front());
}

// Takes the lock itself, so code already holding the state lock must read the flag directly, as
// beginPasses and finishRun do.
bool expertiseCancelRaised(App& app) {
  std::shared_lock lock(app.mu);
  return app.expertiseCancelRequested;
}

// One person handed to a worker: a copy, so the run's own copy can change
// under the checkpoints meanwhile.
struct PassTask {
  Faculty person;
  scholarlyInstitutionContext context;
};

// What a worker hands back for one person and one provider.
struct PassResult {
  std::string id;
  std::string name;
  std::string provider;
  Result<ExpertiseProfile> evidence;
};

// Whether each needed provider answers, and why not.
struct ProviderChecks {
  bool hasOA = false;
  bool hasCR = false;
  std::optional<std::string> oaError;
  std::optional<std::string> crError;
};

// One verification from snapshot to final save. The members build up along the way, so an object
// serves for one call of run().
class ScholarlyRun {
 public:
  ScholarlyRun(App& app, Fetcher& fetcher, bool force, std::string mode)
      : app_(app), fetcher_(fetcher), force_(force), mode_(std::move(mode)) {}

  const ExpertiseRefreshTally& tally() const { return tally_; }

  Status run() {
    const bool oaRequested = modeIncludesOpenAlex(mode_);
    takeSnapshot();
    // Fails before touching the state; in a job, finishRefreshLocked then replaces the "RUNNING"
    // status.
    if (oaRequested && trimSpace(fetcher_.openAlexKey()).empty()) {
      return fail("OpenAlex was selected but no validated OpenAlex API key is configured");
    }
    selectTasks();
    if (needOA_.empty() && needCR_.empty()) return finishNothingToDo();
    checks_ = checkProviders();
    // Stops only when no provider with work to do can be reached. If one of two answers, the run
    // goes on and the other stays recorded as failed.
    if ((needOA_.empty() || !checks_.hasOA) && (needCR_.empty() || !checks_.hasCR)) {
      return stopUnreachable();
    }
    if (beginPasses()) {
      if (checks_.hasOA) runPass(std::string(kOpenAlex), needOA_, kOpenAlexWorkers);
      if (checks_.hasCR && !expertiseCancelRaised(app_)) {
        runPass(std::string(kCrossref), needCR_, kCrossrefWorkers);
      }
    }
    // Reached after a cancel too, so that the status and the finished outcomes are saved.
    return finishRun();
  }

 private:
  // Step: copies of the people and the hierarchy, the roster and contexts.
  void takeSnapshot() {
    ScholarlySnapshot snapshot = takeScholarlySnapshot(app_);
    hierarchy_ = std::move(snapshot.hierarchy);
    people_ = std::move(snapshot.people);
    roster_ = scholarlyVerificationRoster(people_);
    // Indexes all people, not just the roster, because results find their person by id.
    for (std::size_t i = 0; i < people_.size(); ++i) indexByID_[people_[i].ID] = i;
  }

  scholarlyInstitutionContext contextOf(const Faculty& person) const {
    return facultyScholarlyContext(hierarchy_, person);
  }

  // Step: who needs which provider; fresh outcomes are skipped unless forced.
  void selectTasks() {
    // A person can land in both lists and then makes two tasks: 10 people needing both providers
    // give 20.
    for (std::size_t pos : roster_) {
      const Faculty& person = people_[pos];
      auto needs = [&](std::string_view provider) {
        return force_ || !providerAttemptCompleteFresh(provider, person);
      };
      if (modeIncludesOpenAlex(mode_) && needs(kOpenAlex)) needOA_.push_back(pos);
      if (modeIncludesCrossref(mode_) && needs(kCrossref)) needCR_.push_back(pos);
    }
  }

  // Counts as a completed refresh: the time is stamped and the pending flag cleared though nothing
  // was fetched.
  Status finishNothingToDo() {
    {
      StateWriteLock lock(app_);
      State& s = app_.state;
      s.LastExpertiseRefresh = nowISO();
      s.ExpertiseRefreshStatus = "COMPLETE";
      s.ExpertiseRefreshMessage =
          "Every roster faculty/researcher already has a recent completed scholarly-provider "
          "outcome";
      s.ExpertiseRefreshFailedTasks = List<std::string>::emptyValue();
      s.FacultyVerificationNeedsScholarlyRefresh = false;
    }
    Status saved = save(app_);
    setScholarlyJobDetail(app_, "Scholarly verification is already current for the full roster",
                          96);
    return saved;
  }

  // Sends requests only for providers that have tasks, and looks up institutions only once the
  // OpenAlex key has passed.
  ProviderChecks checkProviders() {
    ProviderChecks checks;
    if (!needOA_.empty()) {
      setScholarlyJobDetail(app_, "Checking OpenAlex access and resolving faculty institutions",
                            14);
      if (Status key = validateOpenAlexKey(fetcher_, fetcher_.openAlexKey()); key) {
        checks.hasOA = true;
        resolveInstitutions();
      } else {
        checks.oaError = key.error().text();
      }
    }
    if (!needCR_.empty()) {
      setScholarlyJobDetail(app_, "Checking Crossref public metadata access", 18);
      Result<bool> available = crossrefProviderAvailable(fetcher_);
      // Crossref can also answer with false; it then counts as failed but has no error text.
      checks.hasCR = available && *available;
      if (!available) checks.crError = available.error().text();
    }
    // An entry here keeps the run from ending as "COMPLETE", even if all tasks of the other
    // provider succeed.
    if (!needOA_.empty() && !checks.hasOA) {
      tally_.providerFailures.push_back("OpenAlex provider failed");
    }
    if (!needCR_.empty() && !checks.hasCR) {
      tally_.providerFailures.push_back("Crossref provider failed");
    }
    return checks;
  }

  // Each institution once per run; one that cannot be resolved leaves its
  // people with their unresolved context.
  void resolveInstitutions() {
    std::set<std::string> seen;
    for (std::size_t pos : needOA_) {
      const scholarlyInstitutionContext context = contextOf(people_[pos]);
      const std::string key = institutionKey(context);
      // The key is noted before the lookup, so an institution that failed is not asked for again
      // in this run.
      if (!seen.insert(key).second) continue;
      if (auto resolved = resolveOpenAlexInstitution(fetcher_, context)) {
        resolvedByKey_[key] = std::move(*resolved);
      }
    }
  }

  // Records the failure in the state and saves it, but leaves the people's evidence untouched.
  Status stopUnreachable() {
    std::string message =
        "No selected scholarly provider is currently reachable; prior evidence was retained";
    if (checks_.oaError) message += "; OpenAlex: " + *checks_.oaError;
    if (checks_.crError) message += "; Crossref: " + *checks_.crError;
    {
      StateWriteLock lock(app_);
      State& s = app_.state;
      s.ExpertiseRefreshStatus = "PARTIAL";
      s.ExpertiseRefreshMessage = message;
      s.ExpertiseRefreshFailedTasks = uniqueStrings(tally_.providerFailures);
    }
    saveOrLog(app_, "the unreachable scholarly providers");
    return fail(message);
  }

  // False when a cancel raised during the provider checks stays in force:
  // then no pass starts.
  bool beginPasses() {
    // Counts tasks of reachable providers only, so done can reach total: with 10 for OpenAlex, 8
    // for Crossref and OpenAlex down, the total is 8.
    tally_.total = static_cast<std::int64_t>((checks_.hasOA ? needOA_.size() : 0) +
                                             (checks_.hasCR ? needCR_.size() : 0));
    StateWriteLock lock(app_);
    Progress& p = app_.progress;
    p.Total = tally_.total;
    p.Completed = 0;
    // Read under the same lock that then allows cancelling, so a cancel already raised is not
    // passed over.
    if (app_.expertiseCancelRequested) return false;
    p.CanCancel = true;
    p.Detail = fmt::format("{} full-roster verification · {} faculty/researchers",
                           providerModeLabel(mode_), roster_.size());
    return true;
  }

  void runPass(const std::string& provider, const std::vector<std::size_t>& positions,
               std::size_t workers) {
    if (positions.empty()) return;
    // Copies from the run's current copy, so Crossref sees what OpenAlex left.
    std::vector<PassTask> tasks;
    tasks.reserve(positions.size());
    for (std::size_t pos : positions) {
      tasks.push_back({people_[pos], contextOf(people_[pos])});
    }
    // Both callbacks use locals of this method by reference, so the call must last until the final
    // result is taken.
    collectOnWorkers<std::optional<PassResult>>(
        tasks.size(), std::max<std::size_t>(workers, 1),
        [&](std::size_t i) { return verifyOne(provider, tasks[i]); },
        [&](std::optional<PassResult> result) {
          if (result) checkpoint(*result);
        });
  }

  // On a worker: nothing once a cancel was raised, else the provider's step.
  std::optional<PassResult> verifyOne(const std::string& provider, const PassTask& task) const {
    // Looked at before the fetch, not during it. A skipped task gives no result and does not raise
    // done, which leaves a cancelled run short of its total.
    if (expertiseCancelRaised(app_)) return std::nullopt;
    scholarlyInstitutionContext context = task.context;
    // Read by several workers without a lock, which works because the map is filled before the
    // first pass and not changed after. Only the OpenAlex part is taken over.
    if (auto it = resolvedByKey_.find(institutionKey(context)); it != resolvedByKey_.end()) {
      context.OpenAlex = it->second.OpenAlex;
    }
    Result<ExpertiseProfile> evidence =
        provider == kOpenAlex
            ? openAlexEvidenceForFacultyAtInstitution(fetcher_, task.person, context)
            : crossrefEvidenceForFacultyAtInstitution(fetcher_, task.person, context);
    return PassResult{task.person.ID, task.person.Name, provider, std::move(evidence)};
  }

  // On the run's own thread, one result at a time.
  void checkpoint(const PassResult& result) {
    // Applies the outcome to the run's copy first, so that a later Crossref pass starts from it.
    auto found = indexByID_.find(result.id);
    if (found == indexByID_.end()) return;
    Faculty& person = people_[found->second];
    // Must be taken before the outcome is applied, as the comparison below tells whether matching
    // data changed.
    const std::string before = facultyMatchDataFingerprint(person);
    const ProviderOutcome outcome =
        applyProviderOutcome(person.Expertise, result.provider, result.evidence);
    count(result, outcome);
    if (facultyMatchDataFingerprint(person) != before) updated_.insert(result.id);
    // Raised before publishing and saving, since both read it.
    ++tally_.done;
    publish(person, result);
    saveCheckpointWhenDue();
  }

  void saveCheckpointWhenDue() {
    using Steady = std::chrono::steady_clock;
    std::optional<Steady::duration> sinceLast;
    // Stays empty until the first save, which checkpointSaveDue takes as enough time passed.
    if (lastCheckpointSave_) sinceLast = Steady::now() - *lastCheckpointSave_;
    if (!checkpointSaveDue(tally_.done, tally_.total, sinceLast)) return;
    saveOrLog(app_, "a scholarly checkpoint");
    // Read again after the save, so a slow save does not use up the next interval.
    lastCheckpointSave_ = Steady::now();
  }

  // Matched tasks only raise numbers; the other two kinds also leave a label, which the finalizer
  // stores in the state.
  void count(const PassResult& result, const ProviderOutcome& outcome) {
    const std::string label = scholarlyTaskLabel(result.name, result.provider);
    switch (outcome.kind) {
      case ProviderOutcomeKind::Matched:
        ++tally_.matched;
        ++providerMatched_[result.provider];
        break;
      case ProviderOutcomeKind::NoMatch:
        ++tally_.noMatch;
        ++providerNoMatch_[result.provider];
        tally_.noMatchTaskLabels.push_back(label);
        break;
      case ProviderOutcomeKind::Failed:
        ++tally_.failed;
        tally_.failedTaskLabels.push_back(label);
        break;
    }
  }

  // The same outcome applied to the live person (never a stale copy of the
  // run's), and the progress.
  void publish(const Faculty& person, const PassResult& result) {
    StateWriteLock lock(app_);
    // If no live person is found, the outcome stays in the run's copy and the tally, and the
    // progress still moves on.
    if (Faculty* live = livePersonForResult(app_.state, person)) {
      applyProviderOutcome(live->Expertise, result.provider, result.evidence);
    }
    Progress& p = app_.progress;
    p.Completed = tally_.done;
    p.Current = result.name;
    // Looking up a provider not yet counted adds it with 0, so both providers can be shown from
    // the first result.
    p.Detail = fmt::format(
        "{} · {}/{} tasks · OpenAlex {} matched / {} no match · Crossref {} matched / {} no match",
        providerModeLabel(mode_), tally_.done, tally_.total,
        providerMatched_[std::string(kOpenAlex)], providerNoMatch_[std::string(kOpenAlex)],
        providerMatched_[std::string(kCrossref)], providerNoMatch_[std::string(kCrossref)]);
    p.Percent = progressPercent(20, 70, tally_.done, tally_.total);
  }

  // Decides whether the stored message replaces the short summary as the job's last detail.
  bool warningStands() const {
    return (modeIncludesOpenAlex(mode_) && !checks_.hasOA && checks_.oaError) ||
           (modeIncludesCrossref(mode_) && !checks_.hasCR && checks_.crError) || tally_.failed > 0;
  }

  Status finishRun() {
    bool cancelled = false;
    {
      StateWriteLock lock(app_);
      State& s = app_.state;
      // Read once under the lock and reused below, so the stored status and the returned result
      // agree even if a cancel comes later.
      cancelled = app_.expertiseCancelRequested;
      finalizeExpertiseRefreshStateDetailed(&s, tally_, cancelled);
      s.ExpertiseModel = kVerifiedExpertiseModel;
      s.ScoringModel = kDefaultScoringModel;
      // Without opportunities the status says so, whether or not evidence changed; with some, an
      // unchanged run leaves it alone.
      if (s.Opportunities.empty()) {
        s.MatchingStatus = kWaitingForOpportunities;
      } else if (!updated_.empty()) {
        s.MatchingStatus = "Pending — scholarly evidence changed";
      }
      app_.progress.CanCancel = false;
    }
    Status saved = save(app_);
    if (!saved) ORV_LOG("scholarly verification: final save failed: {}", saved.error().text());
    reportChangedPeople();
    // A failed save is returned only after the changed people are reported, and goes before the
    // cancel message.
    if (!saved) return saved;
    if (cancelled) {
      // A cancelled run returns an error although its outcomes were kept. The status is already
      // "PARTIAL" by then, so the job's end keeps the message written above.
      return fail(fmt::format(
          "scholarly verification cancelled after {}/{} provider tasks; completed outcomes were "
          "saved",
          tally_.done, tally_.total));
    }
    if (warningStands()) {
      std::string message;
      {
        std::shared_lock lock(app_.mu);
        message = app_.state.ExpertiseRefreshMessage;
      }
      setScholarlyJobDetail(app_, message, 98);
    }
    return {};
  }

  void reportChangedPeople() {
    const std::string summary =
        fmt::format("Verification complete · {} matched · {} no match · {} failed", tally_.matched,
                    tally_.noMatch, tally_.failed);
    if (updated_.empty()) {
      setScholarlyJobDetail(app_, summary, 97);
      return;
    }
    // Counts people, not tasks: someone changed by both providers is in updated_ once.
    markMatchingPending(app_, fmt::format("scholarly evidence changed for {} faculty/researcher(s)",
                                          updated_.size()));
    setScholarlyJobDetail(app_,
                          fmt::format("{} · matching evidence changed for {} faculty/researcher(s)",
                                      summary, updated_.size()),
                          97);
  }

  App& app_;
  Fetcher& fetcher_;
  const bool force_;
  const std::string mode_;

  // Used only to work out the people's contexts.
  State hierarchy_;
  // The run's own copies, changed by checkpoint alone. roster_, needOA_ and needCR_ hold positions
  // in it, so it must not be reordered once the snapshot is taken.
  std::vector<Faculty> people_;
  std::vector<std::size_t> roster_;
  std::unordered_map<std::string, std::size_t> indexByID_;  // a later duplicate id wins
  std::vector<std::size_t> needOA_;
  std::vector<std::size_t> needCR_;
  // Keyed by institutionKey, for storing and for looking up; an institution that could not be
  // resolved has no entry.
  std::map<std::string, scholarlyInstitutionContext> resolvedByKey_;
  ProviderChecks checks_;
  ExpertiseRefreshTally tally_;
  std::map<std::string, std::int64_t> providerMatched_;
  std::map<std::string, std::int64_t> providerNoMatch_;
  // Ids of people whose matching fingerprint changed in this run.
  std::set<std::string> updated_;
  std::optional<std::chrono::steady_clock::time_point> lastCheckpointSave_;
};

// The job's end: the stage from how the run ended. The status never stays
// "RUNNING" after the job.
void finishRefreshLocked(App& app, JobOutcome& outcome) {
  State& s = app.state;
  if (outcome.kind == JobOutcome::Kind::Failed) {
    outcome.stage = "Expertise refresh completed with warning";
    // Only a status still "RUNNING" is replaced, so a more exact message from the run survives. A
    // missing OpenAlex key is such a case: the run ends before writing any status.
    if (trimSpace(s.ExpertiseRefreshStatus) == "RUNNING") {
      s.ExpertiseRefreshStatus = "PARTIAL";
      s.ExpertiseRefreshMessage = outcome.error;
    }
    return;
  }
  // A run with one provider down returns success, so its warnings are found through the stored
  // status and failed tasks.
  if (toUpperUnicode(trimSpace(s.ExpertiseRefreshStatus)) == "PARTIAL" &&
      !s.ExpertiseRefreshFailedTasks.empty()) {
    outcome.stage = "Complete with provider warnings";
    outcome.detail = s.ExpertiseRefreshMessage;
    return;
  }
  outcome.stage = "Complete";
  outcome.detail = "Scholarly evidence updated; completed provider outcomes were saved";
}

}  // namespace

// Blocks until the run ends. The tally is handed over even when the run failed, and tally may be
// null.
Status refreshExpertise(App& app, Fetcher& fetcher, bool force,
                        const std::vector<std::string>& modes, ExpertiseRefreshTally* tally) {
  ScholarlyRun run(app, fetcher, force, runMode(modes));
  Status ran = run.run();
  if (tally) *tally = run.tally();
  return ran;
}

bool startExpertiseRefresh(App& app, bool force, std::string_view rawMode) {
  const std::string mode = normalizeAuthorValidationMode(rawMode);
  JobSpec job{
      .name = "scholarly verification",
      .start = {.stage = "Faculty expertise",
                .detail = "Preparing " + mode + " scholarly evidence refresh",
                .percent = 3},
      .prepareLocked =
          [](App& app, JobStart&) {
            // The cancel flags are lowered when the job's context is made.
            State& s = app.state;
            // Set before the body runs, with the last run's failed tasks cleared so they are not
            // read as this one's.
            s.ExpertiseRefreshStatus = "RUNNING";
            s.ExpertiseRefreshMessage = "Scholarly evidence refresh is running";
            s.ExpertiseRefreshFailedTasks = List<std::string>::emptyValue();
            return true;
          },
      .body =
          [&app, force, mode](const Context& ctx) {
            auto fetcher = newFetcher(ctx);
            ExpertiseRefreshTally tally;
            Status ran = refreshExpertise(app, *fetcher, force, {mode}, &tally);
            JobOutcome outcome = ran ? JobOutcome{} : JobOutcome::failed(ran.error());
            // Filled in for a failed or cancelled run too, so its partial counts are still
            // reported.
            outcome.counts = expertiseTallyCounts(tally);
            return outcome;
          },
      .finishLocked = finishRefreshLocked,
  };
  return startJob(app, std::move(job));
}

}  // namespace orvanta
