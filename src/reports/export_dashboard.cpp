/*
 * Builds the six sheets of the dashboard workbook from the stored state. The open opportunities
 * are picked once, and that list of pointers feeds the summary, the two opportunity lists, the
 * sponsor mix and the department coverage; the source health sheet reads the state directly. The
 * pointers lead into state.Opportunities, so that vector must not change while the sheets are
 * being built. The summary and the department coverage share one strong-match threshold but apply
 * it to different scores.
 */
#include <algorithm>
#include <map>
#include <set>

#include "core/closed_record.hpp"
#include "core/dates.hpp"
#include "reports/export_columns.hpp"
#include "reports/export_datasets.hpp"
#include "reports/export_lookup.hpp"
#include "reports/export_sheets.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {

namespace {

using Opportunities = std::vector<const Opportunity*>;

// A stored threshold below 1 means the threshold was never chosen.
std::int64_t dashboardThreshold(const State& state) {
  // A stored 0 gives 60, while a stored 75 is used as it is.
  return state.StrongMatchThreshold < 1 ? 60 : state.StrongMatchThreshold;
}

// A team score of 72 and a match score of 55 give 72, so an opportunity can be strong through its
// team alone.
std::int64_t bestFit(const Opportunity& o) { return maxInt(o.TeamScore, o.MatchScore); }

Opportunities openOpportunities(const State& state) {
  Opportunities open;
  for (const Opportunity& o : state.Opportunities) {
    if (!opportunityIsClosedRecord(o)) open.push_back(&o);
  }
  return open;
}

// The due counts are nested, not separate bands: whatever is in due5 is also in due10, due30 and
// due365, so they must not be added up.
struct DashboardCounts {
  std::int64_t open = 0;
  std::int64_t strong = 0;
  std::int64_t priority = 0;
  std::int64_t due5 = 0;
  std::int64_t due10 = 0;
  std::int64_t due30 = 0;
  std::int64_t due365 = 0;
  std::int64_t knownFunding = 0;
};

DashboardCounts countOpen(const Opportunities& open, std::int64_t threshold) {
  DashboardCounts c;
  for (const Opportunity* o : open) {
    ++c.open;
    if (bestFit(*o) >= threshold) ++c.strong;
    if (o->Priority) ++c.priority;
    // A missing date reads as 99999 days away and counts nowhere.
    long long days = o->Rolling ? -1 : daysUntil(o->NextActionDate);
    // Rolling calls were given -1 above and passed dates are negative, so both are left out, while
    // a date of today, at 0 days, counts in every window.
    if (days >= 0) {
      // Each comparison adds 0 or 1. A call due in 8 days adds nothing to due5 and one to each of
      // the other three.
      c.due5 += days <= 5;
      c.due10 += days <= 10;
      c.due30 += days <= 30;
      c.due365 += days <= 365;
    }
    // This sum lies outside the date test, so rolling, undated and overdue calls add their value
    // too.
    c.knownFunding += opportunityExportValue(*o);
  }
  return c;
}

xlsxSheetData summarySheet(const State& state, const Opportunities& open, const std::string& meta) {
  // The threshold is also printed as a row of its own, so a reader can tell what the strong count
  // was measured against.
  std::int64_t threshold = dashboardThreshold(state);
  DashboardCounts c = countOpen(open, threshold);
  auto n = [](std::int64_t v) { return std::to_string(v); };
  return metricSheet("Dashboard Summary", "ORVANTA Funding Intelligence Dashboard", meta,
                     {"Metric", xlsxText, 34}, {"Value", xlsxText, 24},
                     {
                         {"Open/current opportunities", n(c.open)},
                         {"Strong-match opportunities", n(c.strong)},
                         {"Strong-match threshold", n(threshold)},
                         {"Priority opportunities", n(c.priority)},
                         {"Due within 5 days", n(c.due5)},
                         {"Due within 10 days", n(c.due10)},
                         {"Due within 30 days", n(c.due30)},
                         {"Due within 1 year", n(c.due365)},
                         {"Known opportunity funding/value", "$" + commaInt(c.knownFunding)},
                         {"Enabled faculty/researchers",
                          n(static_cast<std::int64_t>(enabledFacultyIndices(state).size()))},
                         {"Matching status", state.MatchingStatus},
                         {"Matching pending", yesNo(state.MatchingPending)},
                         {"Matching pending reason", state.MatchingPendingReason},
                         {"Last scoring run", state.LastScoringRun},
                         {"Last opportunity refresh", state.LastOpportunityRefresh},
                         {"Last funded-project refresh", state.LastFundedProjectRefresh},
                         {"Last faculty refresh", state.LastFacultyRefresh},
                         {"Last scholarly refresh", state.LastExpertiseRefresh},
                     });
}

// Best fit first; among equals the earlier next-action date (the empty one
// first), then stored order.
Opportunities topOpportunities(Opportunities open) {
  // The Priority mark plays no part in this order. Dates are compared as text, which is date order
  // only when they are written year first. Fits of 90 (dated), 90 (undated) and 95 come out as 95,
  // 90 undated, 90 dated.
  std::stable_sort(open.begin(), open.end(), [](const Opportunity* a, const Opportunity* b) {
    if (bestFit(*a) != bestFit(*b)) return bestFit(*a) > bestFit(*b);
    return a->NextActionDate < b->NextActionDate;
  });
  // The cut comes after the sort so that the best 50 remain. The list was taken by value, so the
  // caller's list keeps its length and order.
  if (open.size() > 50) open.resize(50);
  return open;
}

// Undated ones count as far away, are kept, and sort first as the empty text.
Opportunities upcomingDeadlines(const Opportunities& open) {
  Opportunities upcoming;
  for (const Opportunity* o : open) {
    // A call due today is kept, since only negative day counts are dropped; rolling calls have no
    // deadline to list.
    if (!o->Rolling && daysUntil(o->NextActionDate) >= 0) upcoming.push_back(o);
  }
  std::stable_sort(upcoming.begin(), upcoming.end(),
                   [](const Opportunity* a, const Opportunity* b) {
                     return a->NextActionDate < b->NextActionDate;
                   });
  return upcoming;
}

struct KeyCount {
  std::string key;
  std::int64_t count;
};

// Highest count first; equal counts in byte order of the key, so a workbook
// repeats byte for byte.
std::vector<KeyCount> rankedCounts(const std::map<std::string, std::int64_t>& counts) {
  std::vector<KeyCount> ranked;
  ranked.reserve(counts.size());
  // The map yields its keys in byte order and the stable sort keeps that order among equal counts;
  // a plain sort would not promise it. Counts A 2, B 5 and C 2 come out as B, A, C.
  for (const auto& [key, count] : counts) ranked.push_back({key, count});
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const KeyCount& a, const KeyCount& b) { return a.count > b.count; });
  return ranked;
}

namespace sponsor {
using R = KeyCount;
const ExportColumn<R> kColumns[] = {
    {"Sponsor", xlsxText, 38, EXPORT_CELL(r.key)},
    {"Open opportunities", xlsxInteger, 18, EXPORT_CELL(r.count)},
};
}  // namespace sponsor

xlsxSheetData sponsorMixSheet(const Opportunities& open, const std::string& meta) {
  std::map<std::string, std::int64_t> counts;
  // Sponsors are grouped by their exact text, so two spellings make two rows and a blank sponsor
  // makes a row of its own. Every open opportunity counts once, so the column adds up to the
  // number of open ones.
  for (const Opportunity* o : open) ++counts[o->Sponsor];
  return listSheet("Sponsor Mix", "Sponsor Opportunity Mix", meta, sponsor::kColumns,
                   rankedCounts(counts));
}

namespace dashboard_department {
// The row view only borrows the count and the lookup, so both must live until its cells are made.
struct R {
  const KeyCount& c;
  const ExportLookup& lookup;
};
const ExportColumn<R> kColumns[] = {
    {"Department", xlsxText, 42, EXPORT_CELL(r.lookup.departmentNameForExport(r.c.key))},
    {"Strong-match opportunities", xlsxInteger, 22, EXPORT_CELL(r.c.count)},
};
}  // namespace dashboard_department

// Only the opportunity's own match score makes it strong here; each department
// counts once per opportunity however many strong matches it has there.
std::map<std::string, std::int64_t> strongDepartmentCounts(const Opportunities& open,
                                                           std::int64_t threshold) {
  std::map<std::string, std::int64_t> counts;
  for (const Opportunity* o : open) {
    // With a threshold of 60, an opportunity whose own score is 55 is skipped even if one of its
    // matches scores 90. The summary uses the better of team and own score, so it can count an
    // opportunity as strong that adds to no department here.
    if (o->MatchScore < threshold) continue;
    // The set holds views of ids stored in the opportunity's matches and removes repeats. At a
    // threshold of 60, matches of 80 and 65 in one department and 40 in another add one to the
    // first and nothing to the second.
    std::set<std::string_view> departments;
    for (const FacultyMatch& m : o->Matches) {
      if (m.Score >= threshold) departments.insert(m.DepartmentID);
    }
    for (std::string_view id : departments) ++counts[std::string(id)];
  }
  return counts;
}

xlsxSheetData departmentCoverageSheet(const State& state, const Opportunities& open,
                                      const std::string& meta) {
  ExportLookup lookup(state);
  // The ranked counts are a temporary and the lookup is a local. That is enough because listSheet
  // makes all cells before it returns; a streamed sheet would read them after they are gone.
  return listSheet("Department Coverage", "Department Opportunity Coverage", meta,
                   dashboard_department::kColumns,
                   rankedCounts(strongDepartmentCounts(open, dashboardThreshold(state))),
                   [&lookup](const KeyCount& c) {
                     return dashboard_department::R{c, lookup};
                   });
}

}  // namespace

// The export query is accepted but not used, so the dashboard covers all open opportunities
// whatever filter was asked for.
std::vector<xlsxSheetData> dashboardExportSheets(const State& state, const ExportQuery&,
                                                 const std::string& meta) {
  Opportunities open = openOpportunities(state);
  std::vector<xlsxSheetData> sheets;
  sheets.reserve(6);
  sheets.push_back(summarySheet(state, open, meta));
  // topOpportunities sorts its own copy, so open is still in stored order for the sheets that
  // follow.
  sheets.push_back(opportunityCoreSheet("Top Opportunities", "Highest-priority opportunities", meta,
                                        topOpportunities(open)));
  sheets.push_back(opportunityCoreSheet("Upcoming Deadlines", "Upcoming Opportunity Deadlines",
                                        meta, upcomingDeadlines(open)));
  sheets.push_back(sponsorMixSheet(open, meta));
  sheets.push_back(departmentCoverageSheet(state, open, meta));
  sheets.push_back(sourceHealthSheet(state, meta));
  return sheets;
}

}  // namespace orvanta
