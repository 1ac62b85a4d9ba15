// The opportunities of the current-view export, kept and ordered by the
// rules of the page's list, so that the workbook holds what the list shows.
// The page sends the filters it applies: the matching filters only while
// matching is current, and the sort it falls back to when not.

#include <algorithm>
#include <limits>
#include <optional>

#include "core/closed_record.hpp"
#include "core/dates.hpp"
#include "core/page_date.hpp"
#include "core/search_terms.hpp"
#include "core/text.hpp"
#include "reports/export_filters.hpp"

namespace orvanta {

namespace {

// The words may be spread over different fields, such as one in the title and another in a tag.
bool opportunityMatchesSearch(const Opportunity& o, const std::vector<std::string>& terms) {
  if (terms.empty()) return true;
  SearchText text;
  text.add(o.Title).add(o.Sponsor).add(o.Agency).add(o.Directorate).add(o.Synopsis).add(o.Number);
  text.add(o.OpportunityType).add(o.SourceClass).add(o.HistoricalQueryTerms).addJoined(o.Tags);
  for (const SourceRef& ref : o.SourceRefs) text.add(ref.Source).add(ref.ExternalID);
  return text.containsAll(terms);
}

// Compares whole tags, not parts of them. Only the record's tags are lowered here, so the caller
// must pass the tag in lower case.
bool hasTagLowered(const Opportunity& o, std::string_view loweredTag) {
  return std::ranges::any_of(o.Tags,
                             [&](const std::string& t) { return toLowerUnicode(t) == loweredTag; });
}

bool listed(const std::vector<std::string>& chosen, std::string_view value) {
  return std::ranges::find(chosen, value) != chosen.end();
}

// The institution of a person's college; empty when unknown.
std::string_view institutionOfPerson(const ExportLookup& lookup, std::string_view personID) {
  const Faculty* f = lookup.person(personID);
  const College* c = f ? lookup.college(f->CollegeID) : nullptr;
  // The view points into the college's record in the state, not into a copy, so it stays valid
  // while the state does.
  return c ? std::string_view(c->InstitutionID) : std::string_view();
}

template <class Record>
bool notDisabled(const Record* record) {
  // A missing record counts as not disabled, so a person whose department is unknown is not
  // dropped for that.
  return !record || record->Enabled;
}

// A past recipient who is on the roster and enabled, in a department,
// college and institution that are not disabled.
bool recipientListed(const ExportLookup& lookup, const PastAwardRecipient& r) {
  const Faculty* f = lookup.person(r.FacultyID);
  if (!f || !f->Enabled) return false;
  return notDisabled(lookup.department(f->DepartmentID)) &&
         notDisabled(lookup.college(f->CollegeID)) &&
         notDisabled(lookup.institution(institutionOfPerson(lookup, f->ID)));
}

// The date the dashboard counts down to: none when rolling; else the nearest
// of the next action, preliminary and full dates that is today or later;
// else the first readable of the next action, full and preliminary dates.
std::optional<CivilDate> dashboardDeadline(const Opportunity& o, const CivilDate& today) {
  if (o.Rolling) return std::nullopt;
  std::optional<CivilDate> nearest;
  // With today 2025-03-10, a next action on 2025-03-01, a preliminary date of 2025-04-01 and a
  // full one of 2025-05-01, the first is past and 2025-04-01 is the nearest.
  for (const std::string* text : {&o.NextActionDate, &o.PreliminaryDeadline, &o.FullDeadline}) {
    auto d = parsePageDate(*text);
    if (d && *d >= today && (!nearest || *d < *nearest)) nearest = d;
  }
  if (nearest) return nearest;
  // Reached when no readable date is today or later. The order differs from the loop above: of a
  // past full and a past preliminary date, the full one is taken.
  for (const std::string* text : {&o.NextActionDate, &o.FullDeadline, &o.PreliminaryDeadline}) {
    if (auto d = parsePageDate(*text)) return d;
  }
  return std::nullopt;
}

// The opportunity filter values of one request, read once.
struct OpportunityFilter {
  const ExportLookup& lookup;
  // Read once per request, so that the due filter and the sort count from the same day even when
  // midnight passes in between.
  CivilDate today;
  std::string closed;
  std::vector<std::string> q;
  std::string sponsor, sourceClass, prelim, due, tag, priority, college;
  std::vector<std::string> institutions, departments;
  std::int64_t award = 0, fit = 0, dueDays = 0;
  bool pastRecipient = false;

  // Members are initialized in the order they are declared, not as listed here. dueDays is parsed
  // from the member due, so due must stay declared before it.
  OpportunityFilter(const ExportQuery& query, const ExportLookup& lookup)
      : lookup(lookup),
        today(orvanta::today()),
        closed(exportQueryValue(query, "closed")),
        q(searchTerms(exportQueryValue(query, "q"))),
        sponsor(exportQueryValue(query, "sponsor")),
        sourceClass(exportQueryValue(query, "sourceClass")),
        prelim(exportQueryValue(query, "prelim")),
        due(exportQueryValue(query, "due")),
        tag(toLowerUnicode(exportQueryValue(query, "tag"))),
        priority(exportQueryValue(query, "priority")),
        college(exportQueryValue(query, "college")),
        institutions(exportQueryValues(query, "institution")),
        departments(exportQueryValues(query, "dept")),
        award(parseExportInt(exportQueryValue(query, "award"))),
        fit(parseExportInt(exportQueryValue(query, "fit"))),
        dueDays(parseExportInt(due)),
        pastRecipient(exportQueryValue(query, "pastRecipient") == "1") {
    // Without a value only open records are kept; a value other than "open" and "closed" matches
    // neither test in keepsState and keeps both kinds.
    if (closed.empty()) closed = "open";
  }

  // Each test rejects only for the value it names, so an empty or unknown prelim or priority value
  // filters nothing.
  bool keepsState(const Opportunity& o) const {
    bool isClosed = opportunityIsClosedRecord(o);
    if (closed == "open" && isClosed) return false;
    if (closed == "closed" && !isClosed) return false;
    if (prelim == "yes" && !o.PreliminaryRequired) return false;
    if (prelim == "no" && o.PreliminaryRequired) return false;
    if (prelim == "dup" && o.DuplicateCount < 2) return false;
    if (priority == "priority" && !o.Priority) return false;
    return priority != "not-priority" || !o.Priority;
  }

  // An open, dated opportunity whose dashboard deadline is within the window.
  bool keepsDue(const Opportunity& o) const {
    if (due.empty()) return true;
    // Comes before the next test, which rejects rolling records. Closed rolling ones pass here and
    // are left to keepsState.
    if (due == "rolling") return o.Rolling;
    if (o.Rolling || opportunityIsClosedRecord(o)) return false;
    auto deadline = dashboardDeadline(o, today);
    if (!deadline) return false;
    long long days = daysBetween(today, *deadline);
    // dashboardDeadline may fall back to a past date, which the lower bound removes. With due "30"
    // a deadline 30 days ahead is kept and one 31 days ahead is not; an unreadable due counts as 0
    // and keeps only deadlines of today.
    return days >= 0 && days <= dueDays;
  }

  // Each filter looks for a match of its own, so the institution, college and department filters
  // may be satisfied by three different people.
  bool keepsMatches(const Opportunity& o) const {
    if (fit >= 1 && o.MatchScore < fit) return false;
    auto any = [&](auto test) { return std::ranges::any_of(o.Matches, test); };
    if (!institutions.empty() && !any([&](const FacultyMatch& m) {
          // The institution comes from the person's record, while college and department are read
          // from the match itself. A person not on record gives an empty institution, which cannot
          // be among the chosen ones because blank values were dropped.
          return listed(institutions, institutionOfPerson(lookup, m.FacultyID));
        })) {
      return false;
    }
    if (!college.empty() && !any([&](const FacultyMatch& m) { return m.CollegeID == college; })) {
      return false;
    }
    if (!departments.empty() &&
        !any([&](const FacultyMatch& m) { return listed(departments, m.DepartmentID); })) {
      return false;
    }
    return !pastRecipient ||
           std::ranges::any_of(o.PastRecipients, [&](const PastAwardRecipient& r) {
             return recipientListed(lookup, r);
           });
  }

  // All filters must agree; sponsor and source class have to equal the chosen value exactly. The
  // text search runs last, as it puts the record's texts together.
  bool keeps(const Opportunity& o) const {
    if (!keepsState(o) || !keepsDue(o)) return false;
    if (!sponsor.empty() && o.Sponsor != sponsor) return false;
    if (!sourceClass.empty() && o.SourceClass != sourceClass) return false;
    // An opportunity without a ceiling, stored as 0, fails any award filter of 1 or more.
    if (award >= 1 && o.AwardCeiling < award) return false;
    if (!tag.empty() && !hasTagLowered(o, tag)) return false;
    return keepsMatches(o) && opportunityMatchesSearch(o, q);
  }
};

// Computes each key once and sorts the pairs, so that a costly key such as the parsed deadline is
// not worked out again at every comparison. The sort is stable: records with equal keys keep their
// stored order.
template <class Key, class Before>
void sortBy(std::vector<const Opportunity*>& list, Key key, Before before) {
  // The call inside decltype is not evaluated; it only names the key's type.
  std::vector<std::pair<decltype(key(*list.front())), const Opportunity*>> keyed;
  keyed.reserve(list.size());
  for (const Opportunity* o : list) keyed.emplace_back(key(*o), o);
  std::ranges::stable_sort(keyed, before, [](const auto& k) { return k.first; });
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = keyed[i].second;
}

// Newest posting first; undated ones last.
bool postedBefore(std::string_view a, std::string_view b) {
  // Two undated records must compare false both ways, as the sort needs a strict ordering; only a
  // dated one against an undated one gives true.
  if (a.empty() || b.empty()) return !a.empty() && b.empty();
  return a > b;
}

void sortOpportunities(std::vector<const Opportunity*>& list, std::string_view sort,
                       const CivilDate& today) {
  if (list.empty()) return;
  auto greater = std::ranges::greater{};
  if (sort == "fit")
    return sortBy(
        list, [](const Opportunity& o) { return o.MatchScore; }, greater);
  if (sort == "team")
    return sortBy(
        list, [](const Opportunity& o) { return o.TeamScore; }, greater);
  if (sort == "amount") {
    return sortBy(
        list, [](const Opportunity& o) { return o.AwardCeiling; }, greater);
  }
  if (sort == "new") {
    // The key is a view into the record in the state, so no date text is copied.
    return sortBy(
        list, [](const Opportunity& o) -> std::string_view { return o.PostedDate; }, postedBefore);
  }
  // Days to the dashboard deadline, nearest first; rolling and undated last.
  sortBy(
      list,
      [&](const Opportunity& o) {
        auto deadline = dashboardDeadline(o, today);
        // The largest number stands for "no deadline" and puts those records last. A past deadline
        // gives a negative count, so -5 comes before 0 and 3.
        return deadline ? daysBetween(today, *deadline) : std::numeric_limits<long long>::max();
      },
      std::ranges::less{});
}

}  // namespace

std::vector<const Opportunity*> filterOpportunitiesForExport(const State& state,
                                                             const ExportQuery& query,
                                                             const ExportLookup& lookup) {
  OpportunityFilter filter(query, lookup);
  std::vector<const Opportunity*> kept;
  for (const Opportunity& o : state.Opportunities) {
    if (filter.keeps(o)) kept.push_back(&o);
  }
  // Takes the filter's own day, the one keepsDue counted from. A missing or unknown sort value
  // orders by deadline.
  sortOpportunities(kept, exportQueryValue(query, "sort"), filter.today);
  return kept;
}

}  // namespace orvanta
