/*
 * Reduces a state to one fingerprint per person, opportunity and signal, and finds what changed by
 * comparing two such sets. A snapshot builds three maps; the delta functions first check that the
 * stored baseline is usable, then walk each stored map against its current one. Overloads that
 * take precomputed fingerprints or a finished baseline save hashing the same records again. The
 * dirty counts take another path: they compare the match fingerprint kept on each record with a
 * fresh one and do not read the baseline.
 */
#include "matching/matching_baseline.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <unordered_set>

#include "core/closed_record.hpp"
#include "core/ids.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {

namespace {

// An empty map passes, a null one does not: a baseline recorded from a state without news is still
// usable, while one whose news map was never recorded forces a full delta.
bool usable(const MatchingBaseline& b) {
  return b.Version == kMatchingBaselineVersion && !b.Faculty.isNull() &&
         !b.Opportunities.isNull() && !b.News.isNull();
}

}  // namespace

namespace {

// The faculty map with each enabled person's fingerprint from fingerprintOf(i).
template <class FingerprintOf>
FingerprintMap facultyMap(const State& state, const FingerprintMap& funding,
                          FingerprintOf fingerprintOf) {
  // Built once before the loop, so that each person costs one set lookup.
  std::unordered_set<std::string> enabled = enabledFacultyIDSet(state);
  FingerprintMap out;
  for (std::size_t i = 0; i < state.Faculty.size(); ++i) {
    const Faculty& person = state.Faculty[i];
    if (!enabled.contains(person.ID)) {
      // A disabled person gets the same fixed value whatever their data, so editing them while
      // disabled makes no delta; enabling or disabling them does.
      out[person.ID] = stableID({"inactive"});
      continue;
    }
    auto evidence = funding.find(person.ID);
    // fingerprintOf may return a temporary string. The view of it stays valid because stableID
    // runs within the same full expression; storing the view in a variable first would leave it
    // dangling. A person without funding evidence contributes an empty text.
    out[person.ID] = stableID({std::string_view("active"), std::string_view(fingerprintOf(i)),
                               evidence == funding.end() ? std::string() : evidence->second});
  }
  return out;
}

}  // namespace

FingerprintMap matchingBaselineFacultyMap(const State& state) {
  return facultyMap(state, fundedProjectFingerprintMapByFaculty(state.FundedProjects),
                    [&](std::size_t i) { return facultyMatchDataFingerprint(state.Faculty[i]); });
}

// fingerprints.faculty is read by position, so it must come from this state's Faculty list in the
// same order and be at least as long.
FingerprintMap matchingBaselineFacultyMap(const State& state,
                                          const MatchDataFingerprints& fingerprints) {
  return facultyMap(
      state, fundedProjectFingerprintMapByFaculty(state.FundedProjects, fingerprints.projects),
      [&](std::size_t i) -> const std::string& { return fingerprints.faculty[i]; });
}

FingerprintMap matchingBaselineOpportunityMap(const State& state) {
  FingerprintMap out;
  for (const Opportunity& o : state.Opportunities) {
    // The closed flag is hashed beside the material, so closing or reopening an opportunity
    // changes its entry even when the material fingerprint stays equal. When two records share a
    // key, the later one wins.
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

namespace {

// Only the people's map differs between the two snapshot overloads, so it is passed in and the
// other two are built here.
MatchingBaseline baselineWith(const State& state, FingerprintMap faculty) {
  MatchingBaseline b{.Version = kMatchingBaselineVersion};
  b.Faculty = std::move(faculty);
  b.Opportunities = matchingBaselineOpportunityMap(state);
  b.News = matchingBaselineNewsMap(state);
  return b;
}

matchingDelta deltaTo(const MatchingBaseline& stored, const MatchingBaseline& current) {
  // The comparison works on any two fingerprint maps, so it serves opportunities and signals too,
  // despite its name.
  return {
      .FacultyIDs = changedFacultyFingerprintIDs(stored.Faculty, current.Faculty),
      .OpportunityIDs = changedFacultyFingerprintIDs(stored.Opportunities, current.Opportunities),
      .NewsIDs = changedFacultyFingerprintIDs(stored.News, current.News),
  };
}

}  // namespace

MatchingBaseline snapshotMatchingBaseline(const State& state) {
  return baselineWith(state, matchingBaselineFacultyMap(state));
}

MatchingBaseline snapshotMatchingBaseline(const State& state,
                                          const MatchDataFingerprints& fingerprints) {
  return baselineWith(state, matchingBaselineFacultyMap(state, fingerprints));
}

// For example, a = {p1: x, p2: y} and b = {p2: y, p3: z} give p1 (x against empty text) and p3
// (empty text against z); p2 is equal on both sides and is left out.
std::vector<std::string> changedFacultyFingerprintIDs(const FingerprintMap& a,
                                                      const FingerprintMap& b) {
  std::vector<std::string> changed;
  auto ia = a.begin();
  auto ib = b.begin();
  static const std::string none;
  // Both maps are in key order: one merged walk yields the keys sorted.
  while (ia != a.end() || ib != b.end()) {
    // The smaller key is taken; on equal keys both flags are true and both iterators advance. At
    // least one flag is true in each round, so the walk ends, and the end checks come first so
    // that no end iterator is read.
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
  // Full is returned with empty id lists and before any fingerprint is computed, so callers must
  // look at Full before they read the lists.
  if (!usable(state.MatchingBaseline)) return {.Full = true};
  return deltaTo(state.MatchingBaseline, snapshotMatchingBaseline(state));
}

matchingDelta matchingDeltaFromBaseline(const State& state,
                                        const MatchDataFingerprints& fingerprints) {
  if (!usable(state.MatchingBaseline)) return {.Full = true};
  return deltaTo(state.MatchingBaseline, snapshotMatchingBaseline(state, fingerprints));
}

// current must describe this same state; only the stored baseline's version and maps are checked
// here.
matchingDelta matchingDeltaFromBaseline(const State& state, const MatchingBaseline& current) {
  if (!usable(state.MatchingBaseline)) return {.Full = true};
  return deltaTo(state.MatchingBaseline, current);
}

// Parts with a zero count are left out: two people and one signal give "2 faculty/researcher(s) ·
// 1 funding signal(s)".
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
  return matchingDirtyCounts(state, matchingPopulationFingerprint(state));
}

MatchingDirtyCounts matchingDirtyCounts(const State& state, const std::string& population) {
  MatchingDirtyCounts counts;
  for (const Opportunity& o : state.Opportunities) {
    // Skipped before either counter moves, so staleOpportunities cannot exceed openOpportunities.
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
