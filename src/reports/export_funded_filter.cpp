// The awards of the current-view export: the NSF and NIH records the
// sponsor view lists, kept and ordered by its rules. The family, people,
// departments, institutions, years and activity of each award are those the
// state reply gives the page (funding/funded_view.hpp).

#include <algorithm>

#include "core/dates.hpp"
#include "core/search_terms.hpp"
#include "funding/funded_view.hpp"
#include "reports/export_filters.hpp"

namespace orvanta {

namespace {

bool sponsorSide(const FundedProjectView& view) {
  return view.Family == "nsf" || view.Family == "nih";
}

// The award amount, else the attributed amount, else the latest year's.
std::int64_t filterAmount(const FundedProject& p) {
  // An amount of 0 or less counts as not given. With 0 awarded, 40000 attributed and 90000 in the
  // latest year the result is 40000, so a minimum of 50000 drops the award.
  if (p.AwardAmount > 0) return p.AwardAmount;
  if (p.AttributedAmount > 0) return p.AttributedAmount;
  return p.LatestFYAmount;
}

bool fundedMatchesSearch(const FundedProject& p, const std::vector<std::string>& terms) {
  if (terms.empty()) return true;
  SearchText text;
  text.add(p.Title).add(p.Sponsor).add(p.Agency).add(p.Program).add(p.AwardNumber);
  text.add(p.ProjectNumber).add(p.Organization).add(p.Notes).add(p.Abstract).add(p.Source);
  for (const FundedProjectFacultyRole& role : p.Faculty) text.add(role.FacultyName).add(role.Role);
  return text.containsAll(terms);
}

// True when at least one chosen value is in the list. An empty choice gives false, so callers must
// test for "nothing chosen" first.
bool anyListed(const std::vector<std::string>& chosen, const List<std::string>& values) {
  return std::ranges::any_of(
      chosen, [&](const std::string& c) { return std::ranges::find(values, c) != values.end(); });
}

// Holds the filter values of one request, read once and then applied to each award. An empty text
// or list, or a number not above 0, switches its filter off. The lookup is held by reference and
// must outlive the filter.
struct FundedFilter {
  const ExportLookup& lookup;
  std::int64_t year, minAmount;
  std::string source, college, faculty, sponsor, status;
  std::vector<std::string> institutions, departments, q;

  FundedFilter(const ExportQuery& query, const ExportLookup& lookup)
      : lookup(lookup),
        year(parseExportInt(exportQueryValue(query, "year"))),
        minAmount(parseExportInt(exportQueryValue(query, "minAmount"))),
        source(exportQueryValue(query, "source")),
        college(exportQueryValue(query, "college")),
        faculty(exportQueryValue(query, "faculty")),
        sponsor(exportQueryValue(query, "sponsor")),
        status(exportQueryValue(query, "status")),
        institutions(exportQueryValues(query, "institution")),
        departments(exportQueryValues(query, "dept")),
        q(searchTerms(exportQueryValue(query, "q"))) {}

  // Each place filter is tested by itself against the award's lists, so different departments of
  // one award may satisfy the college and the department filter.
  bool keepsPlace(const FundedProjectView& v) const {
    if (!institutions.empty() && !anyListed(institutions, v.InstitutionIDs)) return false;
    auto inCollege = [&](const std::string& d) {
      const Department* department = lookup.department(d);
      // A department id without a record has no known college and cannot satisfy the college
      // filter.
      return department && department->CollegeID == college;
    };
    if (!college.empty() && !std::ranges::any_of(v.DepartmentIDs, inCollege)) return false;
    if (!departments.empty() && !anyListed(departments, v.DepartmentIDs)) return false;
    return faculty.empty() || std::ranges::find(v.FacultyIDs, faculty) != v.FacultyIDs.end();
  }

  // All filters must agree. The text search stands last because it puts the award's whole text
  // together.
  bool keeps(const FundedProject& p, const FundedProjectView& v) const {
    if (!sponsorSide(v)) return false;
    // The award's list of years is searched, so an award running over several years is found under
    // each one listed.
    if (year > 0 && std::ranges::find(v.Years, year) == v.Years.end()) return false;
    if (minAmount > 0 && filterAmount(p) < minAmount) return false;
    if (!source.empty() && p.Source != source) return false;
    if (!keepsPlace(v)) return false;
    // The agency stands in only when the sponsor is empty; an award with both is compared by its
    // sponsor alone.
    if (!sponsor.empty() && (p.Sponsor.empty() ? p.Agency : p.Sponsor) != sponsor) return false;
    if (!status.empty() && v.Activity != status) return false;
    return fundedMatchesSearch(p, q);
  }
};

}  // namespace

std::vector<const FundedProject*> filterFundedProjectsForExport(const State& state,
                                                                const ExportQuery& query,
                                                                const ExportLookup& lookup) {
  FundedFilter filter(query, lookup);
  // The loop below pairs views[i] with state.FundedProjects[i], so it relies on one view per
  // project in stored order.
  std::vector<FundedProjectView> views = fundedProjectViews(state, today());
  // The flag carries the view's activity along with the award, so that the sort need not find the
  // view again.
  std::vector<std::pair<bool, const FundedProject*>> kept;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const FundedProject& p = state.FundedProjects[i];
    if (filter.keeps(p, views[i])) kept.emplace_back(views[i].Activity == "active", &p);
  }
  // Active first, then the latest start.
  std::ranges::stable_sort(kept, [](const auto& a, const auto& b) {
    // Differing flags decide first: a.first is true only when a is the active one. Awards equal in
    // flag and start keep their stored order, as the sort is stable.
    if (a.first != b.first) return a.first;
    return a.second->StartDate > b.second->StartDate;
  });
  std::vector<const FundedProject*> out;
  out.reserve(kept.size());
  // Drops the flag, which served only the sort.
  for (const auto& [active, p] : kept) out.push_back(p);
  return out;
}

}  // namespace orvanta
