/*
 * Digests the matching inputs into one fingerprint and decides whether a run may start, with a
 * text for the answer. The manual gate starts with the basic one, then checks that the needed
 * refreshes have happened, then the pending mark, and compares with the stored baseline last. The
 * first failing check supplies the text, so the order of the checks decides what the user is told.
 */
#include "matching/matching_readiness.hpp"

#include <algorithm>
#include <vector>

#include "core/closed_record.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "matching/fingerprints.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/matching_status.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {
namespace {

const char* flag(bool b) { return b ? "true" : "false"; }

bool blank(std::string_view text) { return trimSpaceView(text).empty(); }

bool hasOpenOpportunity(const State& state) {
  return std::ranges::any_of(state.Opportunities,
                             [](const Opportunity& o) { return !opportunityIsClosedRecord(o); });
}

// A cancelled run may be retried even when the baseline says nothing changed.
bool lastRunCancelled(const State& state) {
  // Matches the fragment in any letter case and form, so "Cancelled", "canceled" and
  // "cancellation" all count. A new status or reason text that contains it would allow a retry as
  // well.
  auto mentionsCancel = [](std::string_view text) {
    return toLowerUnicode(text).find("cancel") != std::string::npos;
  };
  return mentionsCancel(state.MatchingPendingReason) || mentionsCancel(state.MatchingStatus);
}

}  // namespace

std::string matchingInputFingerprint(const State& s) {
  // The parts follow the order of the lists, so moving a record changes the input of the digest
  // just as editing it does.
  std::vector<std::string> parts = {
      s.LastOpportunityRefresh,         s.LastFacultyRefresh,
      s.LastExpertiseRefresh,           s.LastNewsRefresh,
      s.LastFundedProjectRefresh,       std::to_string(s.Opportunities.size()),
      std::to_string(s.Faculty.size()), std::to_string(s.FundedProjects.size()),
  };
  // Each factor is the number of strings that the matching loop below adds per record, for example
  // 6 for a person. A wrong factor affects only the allocation, not the digest.
  parts.reserve(parts.size() + 2 * s.Institutions.size() + 3 * s.Colleges.size() +
                3 * s.Departments.size() + 6 * s.Faculty.size() + 4 * s.FundedProjects.size() +
                3 * s.Opportunities.size() + 2 * s.News.size());
  for (const Institution& i : s.Institutions) parts.insert(parts.end(), {i.ID, flag(i.Enabled)});
  for (const College& c : s.Colleges) {
    parts.insert(parts.end(), {c.ID, c.InstitutionID, flag(c.Enabled)});
  }
  // The college too: a department moved under another college can change who is enabled.
  for (const Department& d : s.Departments) {
    parts.insert(parts.end(), {d.ID, d.CollegeID, flag(d.Enabled)});
  }
  for (const Faculty& f : s.Faculty) {
    // Name, department and the enabled flag are read directly; other profile edits show here only
    // through the two times.
    parts.insert(parts.end(), {f.ID, f.DepartmentID, f.Name, flag(f.Enabled), f.UpdatedAt,
                               f.Expertise.UpdatedAt});
  }
  for (const FundedProject& p : s.FundedProjects) {
    parts.insert(parts.end(), {p.ID, p.AwardNumber, std::to_string(p.AwardAmount), p.UpdatedAt});
  }
  for (const Opportunity& o : s.Opportunities) {
    // Material fingerprints are used instead of an edit time, so an edit outside the material does
    // not disturb a run in progress.
    parts.insert(parts.end(), {matchingOpportunityKey(o), opportunityMatchingMaterialFingerprint(o),
                               flag(opportunityIsClosedRecord(o))});
  }
  for (const NewsItem& n : s.News) {
    parts.insert(parts.end(), {matchingNewsKey(n), newsMatchingMaterialFingerprint(n)});
  }
  return stableID(parts);
}

MatchingReadiness matchingReady(const State& state) {
  if (state.Opportunities.empty()) return {false, kWaitingForOpportunities};
  if (enabledFacultyIndices(state).empty()) return {false, kWaitingForEnabledFaculty};
  return {true, kMatchingReadyText};
}

MatchingReadiness manualMatchingReady(const State& state) {
  if (MatchingReadiness base = matchingReady(state); !base.ready) return base;
  // Stricter than the basic gate: a state with three closed opportunities and no open one passes
  // matchingReady but stops here.
  if (blank(state.LastOpportunityRefresh) || !hasOpenOpportunity(state)) {
    return {false, kRefreshOpportunitiesFirst};
  }
  if (blank(state.LastExpertiseRefresh)) return {false, kRunScholarlyRefreshFirst};
  if (blank(state.LastFundedProjectRefresh)) return {false, kRefreshFundingFirst};
  // Without the mark the answer is "current" and no comparison is made, so a changed input must be
  // reported through a pending mark before a user can start a run.
  if (!state.MatchingPending) return {false, kMatchingAlreadyCurrent};
  matchingDelta delta = matchingDeltaFromBaseline(state);
  if (!delta.hasWork()) {
    // Pending with an empty delta is refused, except after a cancelled run.
    if (lastRunCancelled(state)) return {true, kReadyToRetryMatching};
    return {false, kMatchingAlreadyCurrent};
  }
  // With an unusable baseline the delta is Full, and the text ends in "full matching baseline
  // update".
  return {true, kReadyToMatchPrefix + matchingDeltaSummary(delta)};
}

}  // namespace orvanta
