#include "reports/export_filters.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/closed_record.hpp"
#include "core/dates.hpp"
#include "core/search_terms.hpp"
#include "core/text.hpp"
#include "funding/ledger_merge.hpp"

namespace orvanta {

namespace {

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The words of the first value, lower-cased: a record matches when its search
// text holds every one, in any order, as the page's search boxes match.
std::vector<std::string> searchKey(const ExportQuery& query) {
  return searchTerms(exportQueryValue(query, "q"));
}

// Texts joined by blanks, then lower-cased, to be searched for the key's words.
class SearchText {
 public:
  SearchText& add(std::string_view text) {
    if (!first_) text_ += ' ';
    first_ = false;
    text_ += text;
    return *this;
  }
  // The entries joined by blanks, as one part (an empty list still adds its
  // separating blank).
  template <class List>
  SearchText& addJoined(const List& list) {
    add("");
    bool first = true;
    for (const auto& entry : list) {
      if (!first) text_ += ' ';
      first = false;
      text_ += entry;
    }
    return *this;
  }
  bool containsAll(const std::vector<std::string>& terms) const {
    return terms.empty() || containsEveryTerm(toLowerUnicode(text_), terms);
  }

 private:
  std::string text_;
  bool first_ = true;
};

bool opportunityMatchesSearch(const Opportunity& o, const std::vector<std::string>& key) {
  if (key.empty()) return true;
  return SearchText()
      .add(o.Title)
      .add(o.Sponsor)
      .add(o.Synopsis)
      .add(o.Number)
      .add(o.HistoricalQueryTerms)
      .addJoined(o.Tags)
      .containsAll(key);
}

bool hasTagFolded(const Opportunity& o, std::string_view foldedTag) {
  return std::ranges::any_of(o.Tags,
                             [&](const std::string& t) { return foldCaseUnicode(t) == foldedTag; });
}

template <class Field>
bool anyMatch(const Opportunity& o, Field field, std::string_view value) {
  return std::ranges::any_of(o.Matches, [&](const FacultyMatch& m) { return m.*field == value; });
}

// The opportunity filter values of one request, read once.
struct OpportunityFilter {
  std::string closed;
  std::vector<std::string> q;
  std::string sponsor, sourceClass, prelim, due, tag, priority, college, dept;
  std::int64_t award = 0, fit = 0, dueDays = 0;
  bool pastRecipient = false;

  explicit OpportunityFilter(const ExportQuery& query)
      : closed(exportQueryValue(query, "closed")),
        q(searchKey(query)),
        sponsor(exportQueryValue(query, "sponsor")),
        sourceClass(exportQueryValue(query, "sourceClass")),
        prelim(exportQueryValue(query, "prelim")),
        due(exportQueryValue(query, "due")),
        tag(foldCaseUnicode(exportQueryValue(query, "tag"))),
        priority(exportQueryValue(query, "priority")),
        college(exportQueryValue(query, "college")),
        dept(exportQueryValue(query, "dept")),
        award(parseExportInt(exportQueryValue(query, "award"))),
        fit(parseExportInt(exportQueryValue(query, "fit"))),
        dueDays(parseExportInt(due)),
        pastRecipient(exportQueryValue(query, "pastRecipient") == "1") {
    if (closed.empty()) closed = "open";
  }

  bool keepsState(const Opportunity& o) const {
    if (closed == "open" && opportunityIsClosedRecord(o)) return false;
    if (closed == "closed" && !opportunityIsClosedRecord(o)) return false;
    if (prelim == "yes" && !o.PreliminaryRequired) return false;
    if (prelim == "no" && o.PreliminaryRequired) return false;
    if (prelim == "dup" && o.DuplicateCount < 2) return false;
    if (priority == "priority" && !o.Priority) return false;
    if (priority == "not-priority" && o.Priority) return false;
    return !pastRecipient || !o.PastRecipients.empty();
  }

  bool keepsDue(const Opportunity& o) const {
    if (due.empty()) return true;
    if (due == "rolling") return o.Rolling;
    long long days = daysUntil(o.NextActionDate);
    return days >= 0 && days <= dueDays;
  }

  bool keeps(const Opportunity& o) const {
    if (!keepsState(o) || !keepsDue(o)) return false;
    if (!sponsor.empty() && o.Sponsor != sponsor) return false;
    if (!sourceClass.empty() && o.SourceClass != sourceClass) return false;
    if (award >= 1 && o.AwardCeiling < award) return false;
    if (fit >= 1 && o.MatchScore < fit) return false;
    if (!tag.empty() && !hasTagFolded(o, tag)) return false;
    if (!college.empty() && !anyMatch(o, &FacultyMatch::CollegeID, college)) return false;
    if (!dept.empty() && !anyMatch(o, &FacultyMatch::DepartmentID, dept)) return false;
    return opportunityMatchesSearch(o, q);
  }
};

void sortOpportunities(std::vector<const Opportunity*>& list, std::string_view sort) {
  auto by = [&](auto key, auto before) {
    std::ranges::stable_sort(
        list, [&](const Opportunity* a, const Opportunity* b) { return before(key(*a), key(*b)); });
  };
  auto greater = std::ranges::greater{};
  if (sort == "fit") return by([](const Opportunity& o) { return o.MatchScore; }, greater);
  if (sort == "new") {
    return by([](const Opportunity& o) -> std::string_view { return o.PostedDate; }, greater);
  }
  if (sort == "team") return by([](const Opportunity& o) { return o.TeamScore; }, greater);
  if (sort == "amount") return by([](const Opportunity& o) { return o.AwardCeiling; }, greater);
  // Keys computed once: sortDateKey builds a text.
  std::vector<std::pair<std::string, const Opportunity*>> keyed;
  keyed.reserve(list.size());
  for (const Opportunity* o : list) keyed.emplace_back(sortDateKey(o->NextActionDate), o);
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, const Opportunity*>::first);
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = keyed[i].second;
}

bool fundedMatchesSearch(const FundedProject& p, const std::vector<std::string>& key) {
  if (key.empty()) return true;
  SearchText text;
  text.add(p.Title).add(p.Sponsor).add(p.Agency).add(p.Program).add(p.AwardNumber);
  text.add(p.ProjectNumber).add(p.Organization).add(p.Notes).add(p.Source);
  for (const FundedProjectFacultyRole& role : p.Faculty) text.add(role.FacultyName).add(role.Role);
  return text.containsAll(key);
}

struct FundedFilter {
  std::int64_t year, minAmount;
  std::string source, sponsor, faculty, dept, status;
  std::vector<std::string> q;

  explicit FundedFilter(const ExportQuery& query)
      : year(parseExportInt(exportQueryValue(query, "year"))),
        minAmount(parseExportInt(exportQueryValue(query, "minAmount"))),
        source(exportQueryValue(query, "source")),
        sponsor(exportQueryValue(query, "sponsor")),
        faculty(exportQueryValue(query, "faculty")),
        dept(exportQueryValue(query, "dept")),
        status(exportQueryValue(query, "status")),
        q(searchKey(query)) {}

  bool keepsStatus(const FundedProject& p) const {
    FundedStatusClass cls = fundedProjectStatusClass(p.Status);
    if (status == "active") return cls == FundedStatusClass::Active;
    if (status == "inactive") return cls == FundedStatusClass::Inactive;
    if (status == "unknown") return cls == FundedStatusClass::Unknown;
    return true;
  }

  bool keepsPeople(const FundedProject& p, const ExportLookup& lookup) const {
    auto hasFaculty = [&](const FundedProjectFacultyRole& r) { return r.FacultyID == faculty; };
    auto inDept = [&](const FundedProjectFacultyRole& r) {
      const Faculty* person = lookup.person(r.FacultyID);
      return person && person->DepartmentID == dept;
    };
    if (!faculty.empty() && !std::ranges::any_of(p.Faculty, hasFaculty)) return false;
    return dept.empty() || std::ranges::any_of(p.Faculty, inDept);
  }

  bool keeps(const FundedProject& p, const ExportLookup& lookup) const {
    if (year > 0 && !fundedProjectHasYear(p, year)) return false;
    if (minAmount >= 1 && fundedProjectExportAmount(p) < minAmount) return false;
    if (!source.empty() && p.Source != source) return false;
    if (!sponsor.empty() && p.Sponsor != sponsor && p.Agency != sponsor) return false;
    return keepsStatus(p) && keepsPeople(p, lookup) && fundedMatchesSearch(p, q);
  }
};

bool signalPassesFilter(const NewsItem& n, std::string_view filter) {
  if (filter == "QRU") return has(n.Source, "QRU");
  if (filter == "NSF") return has(n.Source, "NSF") || has(n.Category, "NSF");
  if (filter == "funding") return n.SignalStrength >= 70;
  if (filter == "priority") return n.Priority;
  if (filter == "Forecasted opportunity") return n.Category == "Forecasted opportunity";
  return true;
}

bool signalMatchesSearch(const NewsItem& n, const std::vector<std::string>& key) {
  if (key.empty()) return true;
  SearchText text;
  text.add(n.Title).add(n.Source).add(n.Category).add(n.Summary).addJoined(n.Tags);
  for (const FacultyMatch& m : n.FacultyMatches) text.add(m.Name);
  return text.containsAll(key);
}

}  // namespace

std::string exportQueryValue(const ExportQuery& query, std::string_view key) {
  // lower_bound, not find: of repeated keys the first one sent counts.
  auto it = query.lower_bound(std::string(key));
  return it == query.end() || it->first != key ? std::string() : it->second;
}

std::int64_t parseExportInt(std::string_view text) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  // Accumulated as a negative number, whose range reaches the minimum.
  std::int64_t value = 0;
  bool saturated = false;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    int digit = c - '0';
    if (value < (kMin + digit) / 10) saturated = true;
    if (!saturated) value = value * 10 - digit;
  }
  if (saturated) return negative ? kMin : kMax;
  if (negative) return value;
  return value == kMin ? kMax : -value;
}

std::vector<const Opportunity*> filterOpportunitiesForExport(const State& state,
                                                             const ExportQuery& query) {
  OpportunityFilter filter(query);
  std::vector<const Opportunity*> kept;
  for (const Opportunity& o : state.Opportunities) {
    if (filter.keeps(o)) kept.push_back(&o);
  }
  sortOpportunities(kept, exportQueryValue(query, "sort"));
  return kept;
}

FundedStatusClass fundedProjectStatusClass(std::string_view status) {
  std::string s = toLowerUnicode(trimSpaceView(status));
  // The inactive words come first: "inactive" contains "active".
  if (fundedProjectStatusDeniesActive(s) ||
      containsAny(s, {"complete", "closed", "expired", "ended"})) {
    return FundedStatusClass::Inactive;
  }
  if (containsAny(s, {"active", "current", "open"})) return FundedStatusClass::Active;
  return FundedStatusClass::Unknown;
}

std::vector<const FundedProject*> filterFundedProjectsForExport(const State& state,
                                                                const ExportQuery& query,
                                                                const ExportLookup& lookup) {
  FundedFilter filter(query);
  std::vector<const FundedProject*> kept;
  for (const FundedProject& p : state.FundedProjects) {
    if (filter.keeps(p, lookup)) kept.push_back(&p);
  }
  std::ranges::stable_sort(kept, std::ranges::greater{},
                           [](const FundedProject* p) -> std::string_view { return p->StartDate; });
  return kept;
}

std::vector<const Faculty*> filterFacultyForExport(const State& state, const ExportQuery& query,
                                                   const ExportLookup& lookup) {
  std::vector<std::string> key = searchKey(query);
  std::vector<const Faculty*> kept;
  for (const Faculty& f : state.Faculty) {
    bool found = key.empty() || SearchText()
                                    .add(f.Name)
                                    .add(f.Title)
                                    .add(f.Research)
                                    .add(lookup.institutionNameForCollegeExport(f.CollegeID))
                                    .add(lookup.collegeNameForExport(f.CollegeID))
                                    .add(lookup.departmentNameForExport(f.DepartmentID))
                                    .add(f.Expertise.Summary)
                                    .containsAll(key);
    if (found) kept.push_back(&f);
  }
  return kept;
}

std::vector<const NewsItem*> filterSignalsForExport(const State& state, const ExportQuery& query) {
  std::vector<std::string> key = searchKey(query);
  std::string filter = exportQueryValue(query, "filter");
  std::vector<const NewsItem*> kept;
  for (const NewsItem& n : state.News) {
    if (signalPassesFilter(n, filter) && signalMatchesSearch(n, key)) kept.push_back(&n);
  }
  return kept;
}

std::string metaWithFilter(const std::string& meta, const ExportQuery& query) {
  static constexpr std::array<std::string_view, 19> kKeys = {
      "q",         "sponsor", "sourceClass", "college",  "dept",   "due",  "award",
      "fit",       "prelim",  "tag",         "priority", "closed", "sort", "year",
      "minAmount", "source",  "faculty",     "status",   "filter"};
  std::string parts;
  for (std::string_view key : kKeys) {
    std::string value = trimSpace(exportQueryValue(query, key));
    if (value.empty()) continue;
    parts += (parts.empty() ? "" : " · ") + std::string(key) + "=" + value;
  }
  return parts.empty() ? meta : meta + " · Filters: " + parts;
}

}  // namespace orvanta
