#include "matching/matching_baseline.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <unordered_set>

#include "core/closed_record.hpp"
#include "core/ids.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {

namespace {

bool usable(const MatchingBaseline& b) {
  return b.Version == kMatchingBaselineVersion && !b.Faculty.isNull() &&
         !b.Opportunities.isNull() && !b.News.isNull();
}

}  // namespace

FingerprintMap matchingBaselineFacultyMap(const State& state) {
  std::unordered_set<std::string> enabled = enabledFacultyIDSet(state);
  FingerprintMap funding = fundedProjectFingerprintMapByFaculty(state.FundedProjects);
  FingerprintMap out;
  for (const Faculty& person : state.Faculty) {
    if (!enabled.contains(person.ID)) {
      out[person.ID] = stableID({"inactive"});
      continue;
    }
    auto evidence = funding.find(person.ID);
    out[person.ID] = stableID({std::string_view("active"), facultyMatchDataFingerprint(person),
                               evidence == funding.end() ? std::string() : evidence->second});
  }
  return out;
}

FingerprintMap matchingBaselineOpportunityMap(const State& state) {
  FingerprintMap out;
  for (const Opportunity& o : state.Opportunities) {
    out[matchingOpportunityKey(o)] = stableID({opportunityMatchingMaterialFingerprint(o),
                                               opportunityIsClosedRecord(o) ? "true" : "false"});
  }
  return out;
}

FingerprintMap matchingBaselineNewsMap(const State& state) {
  FingerprintMap out;
  for (const NewsItem& item : state.News) {
    out[matchingNewsKey(item)] = newsMatchingMaterialFingerprint(item);
  }
  return out;
}

MatchingBaseline snapshotMatchingBaseline(const State& state) {
  MatchingBaseline b{.Version = kMatchingBaselineVersion};
  b.Faculty = matchingBaselineFacultyMap(state);
  b.Opportunities = matchingBaselineOpportunityMap(state);
  b.News = matchingBaselineNewsMap(state);
  return b;
}

std::vector<std::string> changedFacultyFingerprintIDs(const FingerprintMap& a,
                                                      const FingerprintMap& b) {
  std::vector<std::string> changed;
  auto ia = a.begin();
  auto ib = b.begin();
  static const std::string none;
  // Both maps are in key order: one merged walk yields the keys sorted.
  while (ia != a.end() || ib != b.end()) {
    bool takeA = ib == b.end() || (ia != a.end() && ia->first <= ib->first);
    bool takeB = ia == a.end() || (ib != b.end() && ib->first <= ia->first);
    const std::string& key = takeA ? ia->first : ib->first;
    const std::string& va = takeA ? ia->second : none;
    const std::string& vb = takeB ? ib->second : none;
    if (va != vb) changed.push_back(key);
    if (takeA) ++ia;
    if (takeB) ++ib;
  }
  return changed;
}

matchingDelta matchingDeltaFromBaseline(const State& state) {
  const MatchingBaseline& stored = state.MatchingBaseline;
  if (!usable(stored)) return {.Full = true};
  return {
      .FacultyIDs = changedFacultyFingerprintIDs(stored.Faculty, matchingBaselineFacultyMap(state)),
      .OpportunityIDs =
          changedFacultyFingerprintIDs(stored.Opportunities, matchingBaselineOpportunityMap(state)),
      .NewsIDs = changedFacultyFingerprintIDs(stored.News, matchingBaselineNewsMap(state)),
  };
}

std::string matchingDeltaSummary(const matchingDelta& delta) {
  if (delta.Full) return "full matching baseline update";
  std::vector<std::string> parts;
  if (!delta.FacultyIDs.empty()) {
    parts.push_back(fmt::format("{} faculty/researcher(s)", delta.FacultyIDs.size()));
  }
  if (!delta.OpportunityIDs.empty()) {
    parts.push_back(fmt::format("{} opportunity record(s)", delta.OpportunityIDs.size()));
  }
  if (!delta.NewsIDs.empty()) {
    parts.push_back(fmt::format("{} funding signal(s)", delta.NewsIDs.size()));
  }
  if (parts.empty()) return "no matching-relevant changes";
  return fmt::format("{}", fmt::join(parts, " · "));
}

MatchingDirtyCounts matchingDirtyCounts(const State& state) {
  const std::string population = matchingPopulationFingerprint(state);
  MatchingDirtyCounts counts;
  for (const Opportunity& o : state.Opportunities) {
    if (opportunityIsClosedRecord(o)) continue;
    ++counts.openOpportunities;
    if (o.MatchFingerprint != opportunityMatchFingerprint(population, o)) {
      ++counts.staleOpportunities;
    }
  }
  for (const NewsItem& item : state.News) {
    if (item.MatchFingerprint != newsMatchFingerprint(population, item)) ++counts.staleSignals;
  }
  return counts;
}

}  // namespace orvanta
