#include "app/load_app.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/defaults.hpp"
#include "core/ids.hpp"
#include "core/state_store.hpp"
#include "core/stored_lists.hpp"
#include "core/text.hpp"
#include "expertise/profile_topics.hpp"
#include "funding/funded_sources.hpp"
#include "funding/ledger_scope.hpp"
#include "funding/spa_dataset.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/matching_pending.hpp"
#include "matching/matching_status.hpp"
#include "refresh/source_health.hpp"
#include "roster/enabled_faculty.hpp"
#include "roster/roster_repairs.hpp"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

// Upgrades decided from the stored state before anything changes it.
struct UpgradeFlags {
  bool matchingModel = false;   // saved matches predate Evidence Fit v7
  bool fundedIdentity = false;  // a state of the 1.x line
};

UpgradeFlags upgradeFlagsOf(const State& stored) {
  return {
      .matchingModel = !stored.Opportunities.empty() &&
                       stored.ScoringModel.find("Evidence Fit v7") == std::string::npos,
      .fundedIdentity = !stored.Version.starts_with("2."),
  };
}

template <class Keep>
std::int64_t removeFundedProjectsUnless(State& state, Keep keep) {
  auto& list = state.FundedProjects;
  auto before = static_cast<std::int64_t>(list.size());
  std::erase_if(list, [&](const FundedProject& p) { return !keep(p); });
  return before - static_cast<std::int64_t>(list.size());
}

bool automatic(const FundedProject& p) { return !p.Manual && !p.UserEdited; }

void setUpDataFolder(App& app, const DataDirectory& where) {
  app.dataDir = where.dataDir;
  app.exePath = where.exePath;
  app.dataWarning = where.warning;
  (void)makeFolders((fs::path(app.dataDir) / "reports").string());
  app.statePath = (fs::path(app.dataDir) / "state.json").string();
  app.instanceID = instanceIDFor(where);
}

// The stored state, when usable, and whether the load may write state.json.
struct StoredState {
  std::optional<State> state;
  bool mayOverwrite = true;
};

// The numbers of a dotted version; a part without leading digits counts as 0.
std::vector<std::uint64_t> versionNumbers(std::string_view version) {
  std::vector<std::uint64_t> numbers;
  std::string_view rest = trimSpaceView(version);
  while (!rest.empty()) {
    std::size_t dot = std::min(rest.find('.'), rest.size());
    std::uint64_t n = 0;
    for (char c : rest.substr(0, dot)) {
      if (c < '0' || c > '9') break;
      n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), 1'000'000'000);
    }
    numbers.push_back(n);
    rest.remove_prefix(std::min(dot + 1, rest.size()));
  }
  while (!numbers.empty() && numbers.back() == 0) numbers.pop_back();
  return numbers;
}

bool versionIsNewer(std::string_view version, std::string_view than) {
  return versionNumbers(version) > versionNumbers(than);
}

// Saving a state written by a newer version drops the members this version
// does not know, so a copy is kept beside it first. When the copy cannot be
// made, nothing may be saved over the file. False in that case.
bool keepCopyOfNewerState(App& app, const std::string& version) {
  if (!versionIsNewer(version, kStateVersion)) return true;
  auto copy = keepStateFileCopy(app.statePath, trimSpace(version));
  if (copy) {
    appendDataWarning(app.dataWarning,
                      fmt::format("Saved state was written by ORVANTA {}, newer than this version "
                                  "{}; it was copied to {} before this version saves it",
                                  version, kStateVersion, *copy));
    return true;
  }
  appendDataWarning(app.dataWarning,
                    fmt::format("Saved state was written by ORVANTA {}, newer than this version "
                                "{}, and could not be copied aside ({}); nothing is saved over it",
                                version, kStateVersion, copy.error().text()));
  app.saveRefusal = fmt::format(
      "{} was written by ORVANTA {} and could not be copied aside; nothing is saved over it until "
      "it is moved away",
      app.statePath, version);
  return false;
}

// Reads the stored state; a file that exists but gives no usable state is
// moved aside first, so that the defaults written by this load never
// replace it. When it cannot be moved, the load leaves it in place.
StoredState readStoredState(App& app) {
  StateFileRead read = readStateFile(app.statePath);
  if (read.outcome == StateFileRead::Outcome::Usable) {
    bool kept = keepCopyOfNewerState(app, read.state.Version);
    return {std::move(read.state), kept};
  }
  if (read.outcome == StateFileRead::Outcome::Missing) return {};
  auto aside = keepStateFileAside(app.statePath);
  if (!aside) {
    appendDataWarning(app.dataWarning,
                      fmt::format("Saved state could not be used ({}) and could not be kept aside "
                                  "({}); ORVANTA started from the defaults without saving them",
                                  read.problem, aside.error().text()));
    app.saveRefusal = fmt::format(
        "{} could not be read and could not be kept aside; nothing is saved over it until it is "
        "moved away",
        app.statePath);
    return {std::nullopt, false};
  }
  appendDataWarning(app.dataWarning,
                    fmt::format("Saved state could not be used ({}); it was kept as {} and "
                                "ORVANTA started from the defaults",
                                read.problem, *aside));
  return {};
}

// Each load step below returns whether it changed the state, so that a start
// rewrites state.json only when the file no longer says what is loaded.

bool adoptStoredState(App& app, State stored) {
  app.state = std::move(stored);
  bool cleaned = dropEmptyStoredElements(app.state);
  // Before anything that finds a record by its id.
  cleaned |= separateSharedRecordIDs(app.state);
  bool repaired = repairV2251ScholarlyReadiness(app.state);
  if (repaired) {
    appendDataWarning(app.dataWarning,
                      "Repaired v2.2.51 Faculty readiness: completed scholarly provider failures "
                      "are warnings and no longer keep Faculty Red");
  }
  bool upgraded = app.state.Version != kStateVersion;
  app.state.Version = kStateVersion;
  bool changed = cleaned | repaired | upgraded;
  changed |= normalizeInstitutionHierarchy(app.state);
  changed |= mergeBuiltIns(app.state);
  changed |= mergeSeedFaculty(app.state);
  changed |= rebaseBuiltInURLs(app.state);
  changed |= placePeopleInTheirDepartmentsCollege(app.state);
  return changed;
}

bool matchedBefore(const State& s) {
  return !s.Opportunities.empty() || !isBlank(s.LastScoringRun);
}

struct ScopeWording {
  const char* changed;
  const char* removed;
  const char* ending;
  const char* reason;
};

bool reportScopeRepair(App& app, LedgerScopeRepair counts, const ScopeWording& words) {
  if (counts.reattributed <= 0 && counts.removed <= 0) return false;
  std::vector<std::string> parts;
  if (counts.reattributed > 0)
    parts.push_back(fmt::format(fmt::runtime(words.changed), counts.reattributed));
  if (counts.removed > 0) parts.push_back(fmt::format(fmt::runtime(words.removed), counts.removed));
  appendDataWarning(app.dataWarning, fmt::format("{}{}", fmt::join(parts, "; "), words.ending));
  if (matchedBefore(app.state)) markMatchingPendingLocked(app.state, words.reason);
  return true;
}

bool repairLedgerScope(App& app) {
  bool nsf = reportScopeRepair(
      app, repairStoredNSFInstitutionScope(app.state),
      {"re-attributed {} saved NSF award(s) from the official NSF recipient",
       "removed {} saved NSF award(s) whose official recipient is not a currently loaded ORVANTA "
       "institution",
       "; refresh NSF funding to rebuild the strict institution-scoped ledger",
       "NSF funding institution-scope integrity migration"});
  bool nih = reportScopeRepair(
      app, repairStoredNIHInstitutionScope(app.state),
      {"re-attributed {} saved NIH project(s) to the faculty member's current loaded institution",
       "removed {} saved NIH project(s) that failed faculty + recipient-institution validation",
       "; refresh NIH funding to rebuild the faculty/institution-scoped ledger",
       "NIH faculty/institution scope integrity migration"});
  return nsf || nih;
}

bool removeLegacySPARecords(App& app) {
  auto removed = removeFundedProjectsUnless(app.state, [](const FundedProject& p) {
    return p.Source != "QRU Sponsored Program Accounting" || !automatic(p);
  });
  if (removed > 0) {
    appendDataWarning(app.dataWarning,
                      fmt::format("Removed {} legacy web-scraped SPA award record(s). QRU SPA data "
                                  "is now accepted only from an explicitly uploaded retained "
                                  "workbook.",
                                  removed));
  }
  return removed > 0;
}

bool clampStrongMatchThreshold(State& state) {
  if (state.StrongMatchThreshold >= 40 && state.StrongMatchThreshold <= 80) return false;
  state.StrongMatchThreshold = kDefaultStrongMatchThreshold;
  return true;
}

bool experimentalLedgerSource(const std::string& source) {
  return source == "NSF Award Search" || source == "NIH RePORTER" ||
         source == "NIH RePORTER / ExPORTER" || source == "QRU / Partner Verified Award Evidence";
}

bool rebuildLedgerIdentity(App& app, const UpgradeFlags& flags) {
  if (flags.fundedIdentity) {
    auto removed = removeFundedProjectsUnless(app.state, [](const FundedProject& p) {
      return !automatic(p) || !experimentalLedgerSource(p.Source);
    });
    if (removed > 0) {
      appendDataWarning(
          app.dataWarning,
          fmt::format("Removed {} experimental automatic federal/institutional funded-project "
                      "records so v2.x can rebuild verified SPA, NSF and NIH award history under "
                      "the new identity rules; manual/user-edited records were preserved",
                      removed));
    }
    return removed > 0;
  }
  auto removed = purgeLegacyNameOnlyFundedProjects(app.state);
  if (removed > 0) {
    appendDataWarning(app.dataWarning,
                      fmt::format("Removed {} legacy name-only funded-project matches; refresh "
                                  "Funded Projects to rebuild verified NSF and NIH award history",
                                  removed));
    if (matchedBefore(app.state)) {
      markMatchingPendingLocked(app.state, "legacy name-only funded-project purge");
    }
  }
  return removed > 0;
}

bool repairRosterAndProfiles(State& state) {
  bool changed = ensureBuiltInRosterCoverage(state);
  changed |= repairNoisyFacultyResearch(state);
  for (auto& person : state.Faculty) changed |= ensureProfileTopicMetadata(person.Expertise);
  return changed;
}

constexpr std::string_view kMatchingModelNotice =
    "The saved matching model predates ORVANTA Evidence Fit v7. v7 changes scholarly-topic "
    "scoring to use the complete active authorship-topic profile. Matching is now user "
    "initiated; refresh the evidence sources you want, then click Perform Matching.";
constexpr std::string_view kMatchingModelPendingReason = "major matching model update";

// The upgrade is announced at every start until matching runs; a state that
// already shows the announcement keeps it as it is, time included, so that
// the start has nothing to save for it.
bool announcedMatchingModelUpgrade(const State& state) {
  return state.MajorUpdate && state.UpdateNotice == kMatchingModelNotice && state.MatchingPending &&
         state.MatchingPendingReason == kMatchingModelPendingReason;
}

// Returns whether the state changed.
bool announceMatchingModelUpgrade(State& state) {
  if (announcedMatchingModelUpgrade(state)) return false;
  state.MajorUpdate = true;
  state.UpdateNotice = kMatchingModelNotice;
  markMatchingPendingLocked(state, kMatchingModelPendingReason);
  return true;
}

bool upgradeMatchingBaseline(State& state) {
  if (state.MatchingBaseline.Version == kMatchingBaselineVersion) return false;
  bool scored = !isBlank(state.LastScoringRun);
  if (scored) {
    state.ScoringModel = kDefaultScoringModel;
    state.MajorUpdate = true;
    state.UpdateNotice =
        "Past Recipient now comes from verified award-to-opportunity program linkage (same "
        "sponsor + exact IDs, official aliases/renames, acronyms, normalized program fields, or "
        "strong award-program prefixes). Synopsis-only references still never qualify. Run "
        "Perform Matching once to rebuild saved recipient associations.";
  }
  MatchingDirtyCounts dirty = matchingDirtyCounts(state);
  if (!scored || dirty.staleOpportunities > 0 || dirty.staleSignals > 0 || state.MatchingPending) {
    if (!state.Opportunities.empty() && scored && !state.MatchingPending) {
      markMatchingPendingLocked(state,
                                "matching baseline upgrade; saved matching inputs are not fully "
                                "current");
      return true;
    }
    return scored;
  }
  state.MatchingBaseline = snapshotMatchingBaseline(state);
  return true;
}

// No job runs at load: a scholarly refresh or a matching run the stored
// state calls running was stopped with the program that ran it, and reads
// as it would after failing.
bool settleInterruptedJobs(State& state) {
  bool changed = settleInterruptedRefreshes(state);
  if (statusIs(state.ExpertiseRefreshStatus, kRefreshRunning)) {
    state.ExpertiseRefreshStatus = kRefreshPartial;
    state.ExpertiseRefreshMessage = kInterruptedMessage;
    changed = true;
  }
  if (state.MatchingStatus.starts_with(kMatchingStartedPrefix) ||
      state.MatchingStatus == kMatchingInputsChangedStatus) {
    markMatchingPendingLocked(state, kMatchingNotCompletedReason);
    changed = true;
  }
  return changed;
}

bool settleMatchingStatus(State& state) {
  bool changed = false;
  if (isBlank(state.MatchingStatus)) {
    changed = true;
    if (state.Opportunities.empty()) {
      state.MatchingStatus = kWaitingForOpportunities;
    } else if (enabledFacultyIndices(state).empty()) {
      state.MatchingStatus = "Waiting for enabled faculty";
    } else if (!state.LastScoringRun.empty()) {
      state.MatchingStatus = "Current — loaded saved matches";
    } else {
      markMatchingPendingLocked(state,
                                "faculty and opportunities are available but have not been "
                                "matched");
    }
  }
  if (state.MatchingStatus.starts_with("Pending") && !state.MatchingPending) {
    markMatchingPendingLocked(state, "saved data changes require user-initiated matching");
    changed = true;
  }
  return changed;
}

}  // namespace

void appendDataWarning(std::string& warnings, std::string_view text) {
  if (!warnings.empty()) warnings += "; ";
  warnings += text;
}

// The steps run in this order: later steps read what earlier ones produced.
// No lock is taken: the App is not yet visible to any other task.
std::unique_ptr<App> loadAppFrom(const DataDirectory& where) {
  auto app = std::make_unique<App>();
  setUpDataFolder(*app, where);
  app->state = defaultState();
  UpgradeFlags flags;
  StoredState stored = readStoredState(*app);
  bool changed = !stored.state;  // the defaults reach the disk at once
  if (stored.state) {
    flags = upgradeFlagsOf(*stored.state);
    changed |= adoptStoredState(*app, std::move(*stored.state));
  }
  State& state = app->state;
  changed |= repairLedgerScope(*app);
  changed |= ensureFundedProjectSources(state);
  changed |= removeLegacySPARecords(*app);
  changed |= settleInterruptedJobs(state);
  changed |= inferLegacyRefreshIntegrity(state);
  changed |= clampStrongMatchThreshold(state);
  changed |= rebuildLedgerIdentity(*app, flags);
  changed |= repairRosterAndProfiles(state);
  if (flags.matchingModel) changed |= announceMatchingModelUpgrade(state);
  changed |= upgradeMatchingBaseline(state);
  changed |= settleMatchingStatus(state);
  loadRetainedSPADataset(*app);
  // An unchanged state file is left alone: rewriting it would cost a start as
  // long as the save of the whole state and change nothing.
  if (!stored.mayOverwrite || !changed) return app;
  // A folder that cannot be written loses every later change too: say so.
  if (Status saved = save(*app); !saved) {
    appendDataWarning(app->dataWarning,
                      fmt::format("The data folder {} cannot be written ({}); changes will not be "
                                  "saved until it can",
                                  app->dataDir, saved.error().text()));
  }
  return app;
}

std::unique_ptr<App> loadApp() { return loadAppFrom(resolveDataDirectory()); }

std::string instanceIDFor(const DataDirectory& where) {
  return stableID({std::string_view(where.exePath.empty() ? where.dataDir : where.exePath)});
}

}  // namespace orvanta
