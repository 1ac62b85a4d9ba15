/*
 * Checks one person against OpenAlex, Crossref or both, as a background job. The job works on a
 * snapshot: the providers are asked without a lock and their evidence goes into a working copy,
 * while the raw results are kept. Under the write lock those results are then applied again to the
 * live profile, together with the roster's task lists and status texts, and the state is saved.
 * Matching is marked pending when the person's matching data changed. The job's end then reads the
 * stored outcomes back for the log.
 */
#include "expertise/author_validation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/app.hpp"
#include "core/dates.hpp"
#include "core/jobs.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "expertise/crossref_profile.hpp"
#include "expertise/openalex_evidence.hpp"
#include "expertise/profile_topics.hpp"
#include "expertise/provider_outcomes.hpp"
#include "expertise/scholarly_context.hpp"
#include "expertise/scholarly_snapshot.hpp"
#include "matching/fingerprints.hpp"
#include "matching/matching_pending.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

constexpr std::string_view kStage = "Validate author";

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  return fmt::format("{}", fmt::join(parts, separator));
}

// One provider step as it ran, kept so that its outcome can be applied again
// to the live profile.
struct ProviderStep {
  std::string provider;
  // Kept as the provider returned it, evidence or error, because publishLocked feeds it to
  // applyProviderOutcome a second time.
  Result<ExpertiseProfile> evidence;
};

// What the provider steps found, for the note, the task lists and the detail.
struct IndividualOutcomes {
  std::vector<ProviderStep> steps;
  std::vector<std::string> matched;
  std::vector<std::string> matchSummaries;
  std::vector<std::string> noMatch;
  std::vector<std::string> failures;

  // Sorts a step by its outcome. Matched and NoMatch keep the provider's name, Failed keeps just
  // the message, from which updateTaskListsLocked takes the name again. The step is moved last
  // because its provider is read before.
  void add(ProviderStep step, const ProviderOutcome& outcome) {
    switch (outcome.kind) {
      case ProviderOutcomeKind::Matched:
        matched.push_back(step.provider);
        matchSummaries.push_back(outcome.message);
        break;
      case ProviderOutcomeKind::NoMatch:
        noMatch.push_back(step.provider);
        break;
      case ProviderOutcomeKind::Failed:
        failures.push_back(outcome.message);
        break;
    }
    steps.push_back(std::move(step));
  }
};

// The long form stored on the profile, with the providers' own messages. When neither of two
// providers finds the person, it reads "Individual verification: OpenAlex + Crossref no match".
std::string validationNote(const IndividualOutcomes& o) {
  std::vector<std::string> parts;
  if (!o.matchSummaries.empty()) parts.push_back(joined(o.matchSummaries, " | "));
  if (!o.noMatch.empty()) parts.push_back(joined(o.noMatch, " + ") + " no match");
  if (!o.failures.empty()) parts.push_back(joined(o.failures, "; "));
  return "Individual verification: " + joined(parts, " · ");
}

// The short form for the progress line: failures are counted here, and their texts go into the
// returned error instead.
std::string resultDetail(const IndividualOutcomes& o) {
  std::vector<std::string> parts;
  if (!o.matched.empty()) parts.push_back(joined(o.matched, " + ") + " matched");
  if (!o.noMatch.empty()) parts.push_back(joined(o.noMatch, " + ") + " no match");
  if (!o.failures.empty()) {
    parts.push_back(fmt::format("{} provider failure(s)", o.failures.size()));
  }
  return joined(parts, " · ");
}

// Drops every entry that, trimmed, equals the trimmed label ignoring case.
void removeTaskLabel(List<std::string>& list, std::string_view label) {
  const std::string key = toLowerUnicode(trimSpace(label));
  std::erase_if(list, [&](const std::string& e) { return toLowerUnicode(trimSpace(e)) == key; });
}

void addTaskLabel(List<std::string>& list, std::string label) {
  list.push_back(std::move(label));
  list = uniqueStrings(list);
}

// The roster-wide lists keep only the person's latest outcome per provider.
void updateTaskListsLocked(State& s, std::string_view name, const IndividualOutcomes& o) {
  // A provider's label ends up in one list at most: a match clears it from both, a no-match or a
  // failure moves it from one to the other. Labels of providers that were not asked this time stay
  // as they are.
  for (const std::string& provider : o.matched) {
    removeTaskLabel(s.ExpertiseRefreshFailedTasks, scholarlyTaskLabel(name, provider));
    removeTaskLabel(s.ExpertiseRefreshNoMatchTasks, scholarlyTaskLabel(name, provider));
  }
  for (const std::string& provider : o.noMatch) {
    removeTaskLabel(s.ExpertiseRefreshFailedTasks, scholarlyTaskLabel(name, provider));
    addTaskLabel(s.ExpertiseRefreshNoMatchTasks, scholarlyTaskLabel(name, provider));
  }
  for (const std::string& failure : o.failures) {
    // A failure message begins with its provider's name.
    const std::string provider = failure.substr(0, failure.find(' '));
    removeTaskLabel(s.ExpertiseRefreshNoMatchTasks, scholarlyTaskLabel(name, provider));
    addTaskLabel(s.ExpertiseRefreshFailedTasks, scholarlyTaskLabel(name, provider));
  }
}

// The same outcomes applied to the live profile, so that topic edits made
// while the providers were asked survive (the merge re-applies the live
// overrides). False when the person is gone or is someone else now.
bool publishLocked(State& s, const Faculty& snapshot, const ExpertiseProfile& working,
                   const IndividualOutcomes& o) {
  // The person is looked up again because the roster may have changed while no lock was held. On
  // false nothing of the profile has been touched.
  Faculty* live = livePersonForResult(s, snapshot);
  if (!live) return false;
  ExpertiseProfile& profile = live->Expertise;
  ensureProfileTopicMetadata(profile);
  for (const ProviderStep& step : o.steps) {
    applyProviderOutcome(profile, step.provider, step.evidence);
  }
  // The time and the note come from the working copy, since they describe the whole run and are
  // not produced by a single step.
  profile.ValidatedAt = working.ValidatedAt;
  profile.ValidationNote = working.ValidationNote;
  return true;
}

void updateRosterStatusLocked(State& s, bool matchingChanged) {
  // One person's check can complete the roster status only when no failed task is left and a
  // roster-wide refresh has been recorded before; otherwise the status stays.
  if (s.ExpertiseRefreshFailedTasks.empty() && !trimSpace(s.LastExpertiseRefresh).empty()) {
    s.ExpertiseRefreshStatus = "COMPLETE";
    s.ExpertiseRefreshMessage =
        "Scholarly verification baseline is complete; individual outcomes are current";
  }
  if (s.Opportunities.empty()) {
    s.MatchingStatus = "Waiting for opportunities";
  } else if (matchingChanged) {
    // The order matters: without opportunities there is nothing to match, and a change outranks
    // the "Current" text. If matching is already pending for another reason, that status text is
    // kept.
    s.MatchingStatus = "Pending — individual author evidence changed";
  } else if (!s.MatchingPending) {
    s.MatchingStatus = "Current — author verification completed; matching evidence unchanged";
  }
}

// The pointer leads into the given vector, so it holds as long as that vector is alive and
// unchanged.
const Faculty* findPerson(const std::vector<Faculty>& people, std::string_view id) {
  auto it = std::ranges::find(people, id, &Faculty::ID);
  return it == people.end() ? nullptr : &*it;
}

// The provider steps on the working copy, without any lock.
IndividualOutcomes runProviderSteps(App& app, Fetcher& fetcher, Faculty& working,
                                    scholarlyInstitutionContext context, std::string_view mode) {
  IndividualOutcomes outcomes;
  auto step = [&](std::string_view provider, Result<ExpertiseProfile> evidence) {
    // The outcome is applied before the evidence is moved into the record. The next provider
    // therefore sees a working copy that already has this one's evidence.
    ProviderOutcome outcome = applyProviderOutcome(working.Expertise, provider, evidence);
    outcomes.add({std::string(provider), std::move(evidence)}, outcome);
  };
  if (modeIncludesOpenAlex(mode)) {
    setProgress(
        app, kStage,
        "OpenAlex · resolving identity and topics for " + working.Name + " at " + context.Name, 28);
    // The context is a copy, so it can be replaced by the resolved institution, which the Crossref
    // step then uses too. If it cannot be resolved, the search goes on with the context as it
    // came.
    if (auto resolved = resolveOpenAlexInstitution(fetcher, context)) context = *resolved;
    step(kOpenAlex, openAlexEvidenceForFacultyAtInstitution(fetcher, working, context));
  }
  if (modeIncludesCrossref(mode)) {
    setProgress(app, kStage,
                "Crossref · retrieving independently attributable publication evidence for " +
                    working.Name + " at " + context.Name,
                55);
    step(kCrossref, crossrefEvidenceForFacultyAtInstitution(fetcher, working, context));
  }
  return outcomes;
}

// Under the write lock: the profile, the task lists and the statuses; then
// the save. Returns whether matching changed, and the save's error.
std::pair<bool, Status> publishOutcomes(App& app, const Faculty& person, const Faculty& working,
                                        const IndividualOutcomes& outcomes, bool changed) {
  {
    // The block ends the write lock before the save and the log line below.
    StateWriteLock lock(app);
    State& s = app.state;
    const bool published = publishLocked(s, person, working.Expertise, outcomes);
    // If the person is gone, nothing was published and matching has no reason to run again, even
    // if the working copy differs. The roster status is brought up to date in both cases.
    changed = changed && published;
    if (published) updateTaskListsLocked(s, person.Name, outcomes);
    updateRosterStatusLocked(s, changed);
  }
  Status saved = save(app);
  if (!saved) ORV_LOG("author validation: save failed: {}", saved.error().text());
  return {changed, saved};
}

// The person's provider outcomes as stored, for the job's end line in the
// log: "OpenAlex MATCHED · Crossref NO MATCH".
std::string storedOutcomes(const State& s, std::string_view id, std::string_view mode) {
  const Faculty* person = findPerson(s.Faculty, id);
  // The person may have been removed by the time the job ends; the log line then carries no
  // outcomes.
  if (!person) return {};
  std::vector<std::string> parts;
  auto add = [&parts](std::string_view provider, const std::string& status) {
    parts.push_back(fmt::format("{} {}", provider, status.empty() ? "not checked" : status));
  };
  if (modeIncludesOpenAlex(mode)) add(kOpenAlex, person->Expertise.OpenAlexValidationStatus);
  if (modeIncludesCrossref(mode)) add(kCrossref, person->Expertise.CrossrefValidationStatus);
  return joined(parts, " · ");
}

}  // namespace

Status validateFacultyAuthor(App& app, Fetcher& fetcher, std::string_view personID,
                             std::string_view rawMode) {
  const std::string mode = normalizeAuthorValidationMode(rawMode);
  const ScholarlySnapshot snapshot = takeScholarlySnapshot(app);
  // found and person point into the snapshot, which has to live until the end of this function.
  const Faculty* found = findPerson(snapshot.people, personID);
  if (!found) return fail("faculty not found");
  const Faculty& person = *found;
  setProgress(app, kStage, "Preparing " + mode + " verification for " + person.Name, 12);

  // Taken before the working copy is touched and compared after the providers have run, so a check
  // that confirms the known matching data does not cause new matching.
  const std::string before = facultyMatchDataFingerprint(person);
  Faculty working = person;
  ensureProfileTopicMetadata(working.Expertise);
  const scholarlyInstitutionContext context = facultyScholarlyContext(snapshot.hierarchy, person);
  const IndividualOutcomes outcomes = runProviderSteps(app, fetcher, working, context, mode);
  working.Expertise.ValidatedAt = nowISO();
  working.Expertise.ValidationNote = validationNote(outcomes);
  const bool differs = facultyMatchDataFingerprint(working) != before;

  auto [changed, saved] = publishOutcomes(app, person, working, outcomes, differs);
  // Done before the save's error is returned, so a failed save does not keep the new evidence from
  // being matched.
  if (changed) markMatchingPending(app, "author evidence changed: " + person.Name);
  setProgress(app, kStage, resultDetail(outcomes), 96);
  // A save error outranks provider failures. A provider failure is returned as an error too, but
  // by then the other provider's outcome has been published.
  if (!saved) return saved;
  if (!outcomes.failures.empty()) {
    return fail("verification completed with provider failure: " + joined(outcomes.failures, "; "));
  }
  return {};
}

bool startValidateAuthor(App& app, std::string_view personID, std::string_view rawMode) {
  // Copied into strings because the job's functions run after this call, when the caller's views
  // may be gone.
  const std::string id(personID);
  const std::string mode = normalizeAuthorValidationMode(rawMode);
  JobSpec job{
      .name = "author validation",
      .start = {.stage = std::string(kStage), .percent = 3},
      .prepareLocked =
          [id, mode](App& app, JobStart& start) {
            auto it = std::ranges::find(app.state.Faculty, id, &Faculty::ID);
            // An unknown id does not stop the job here; the id stands in for the name, and the
            // body then fails with "faculty not found".
            const std::string name = it == app.state.Faculty.end() ? id : it->Name;
            start.detail = "Validating " + name + " with " + mode;
            return true;
          },
      .body =
          [&app, id, mode](const Context& ctx) {
            auto fetcher = newFetcher(ctx);
            Status done = validateFacultyAuthor(app, *fetcher, id, mode);
            return done ? JobOutcome{} : JobOutcome::failed(done.error());
          },
      .finishLocked =
          [id, mode](App& app, JobOutcome& outcome) {
            // Filled in before the failure branch returns, so a run with a warning also logs what
            // each provider stored.
            outcome.counts = storedOutcomes(app.state, id, mode);
            if (outcome.kind == JobOutcome::Kind::Failed) {
              outcome.stage = "Author validation completed with warning";
              outcome.detail = outcome.error;
              return;
            }
            const std::string detail = trimSpace(app.progress.Detail);
            // A detail that still begins with "Validating " is the one set at the start, and an
            // empty one says nothing; both give way to a closing text. Otherwise the summary that
            // validateFacultyAuthor set last, such as "OpenAlex matched · Crossref no match", is
            // left in place.
            if (detail.empty() || detail.starts_with("Validating ")) {
              outcome.detail = "Author verification completed with " + mode;
            }
          },
  };
  return startJob(app, std::move(job));
}

}  // namespace orvanta
