/*
 * Turns the page's query values into the records an export keeps and into the text that names the
 * filters. exportQueryValue and exportQueryValues read the query, parseExportInt makes numbers of
 * its text, and SearchText gathers a record's texts for the word search. The people and signal
 * filters walk the stored lists in order and return pointers into the state, so the state must
 * outlive their result and stay unchanged meanwhile.
 */
#include "reports/export_filters.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/search_terms.hpp"
#include "core/text.hpp"

namespace orvanta {

namespace {

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The Faculty tab's search text: the person's own texts, the names of their
// department, college and institution, their profile's summary, the topics
// not deleted and the publications.
bool personMatchesSearch(const Faculty& f, const ExportLookup& lookup,
                         const std::vector<std::string>& terms) {
  // Without search words everyone is kept, and no text needs to be put together.
  if (terms.empty()) return true;
  SearchText text;
  text.add(f.Name).add(f.Title).add(f.RoleClass).add(f.Research);
  const Department* department = lookup.department(f.DepartmentID);
  const College* college = lookup.college(f.CollegeID);
  // The institution is reached through the college, so a person whose college is unknown cannot be
  // found by an institution's name.
  const Institution* institution = college ? lookup.institution(college->InstitutionID) : nullptr;
  if (department) text.add(department->Name);
  if (college) text.add(college->Name);
  if (institution) text.add(institution->Name);
  const ExpertiseProfile& x = f.Expertise;
  text.add(x.Summary);
  for (const ExpertiseTopic& t : x.Topics) {
    if (!t.Deleted) text.add(t.Name).add(t.Subfield).add(t.Field).add(t.Domain);
  }
  for (const PublicationEvidence& p : x.Publications) {
    text.add(p.Title).add(p.Venue).add(p.Abstract).addJoined(p.TopicNames);
  }
  return text.containsAll(terms);
}

// The comparisons are case-sensitive, and an empty or unknown filter value falls through to the
// end and keeps the signal.
bool signalPassesFilter(const NewsItem& n, std::string_view filter) {
  if (filter == "QRU") return has(n.Source, "QRU");
  if (filter == "NSF") return has(n.Source, "NSF") || has(n.Category, "NSF");
  // The limit is inclusive: a strength of 70 is kept, 69 is not.
  if (filter == "funding") return n.SignalStrength >= 70;
  if (filter == "priority") return n.Priority;
  if (filter == "Forecasted opportunity") return n.Category == "Forecasted opportunity";
  return true;
}

bool signalMatchesSearch(const NewsItem& n, const std::vector<std::string>& terms) {
  if (terms.empty()) return true;
  SearchText text;
  text.add(n.Title).add(n.Source).add(n.Category).add(n.Summary).addJoined(n.Tags);
  for (const FacultyMatch& m : n.FacultyMatches) text.add(m.Name);
  return text.containsAll(terms);
}

// The picked institutions and departments together; any other key its first
// value.
std::string shownFilterValue(const ExportQuery& query, std::string_view key) {
  if (key != "institution" && key != "dept") return trimSpace(exportQueryValue(query, key));
  std::string shown;
  for (const std::string& value : exportQueryValues(query, key)) {
    // The values arrive without blank ones, so no empty place shows between commas: " a " and "b"
    // give "a, b".
    shown += (shown.empty() ? "" : ", ") + trimSpace(value);
  }
  return shown;
}

}  // namespace

// The blank keeps a word from matching across two texts: "ab" and "cd" are stored as "ab cd", in
// which "bc" is not found. An empty text adds no blank.
SearchText& SearchText::add(std::string_view text) {
  if (text.empty()) return *this;
  if (!text_.empty()) text_ += ' ';
  text_ += text;
  return *this;
}

bool SearchText::containsAll(const std::vector<std::string>& terms) const {
  // Only the gathered text is lowered here; the terms are passed on as given.
  return terms.empty() || containsEveryTerm(toLowerUnicode(text_), terms);
}

std::string exportQueryValue(const ExportQuery& query, std::string_view key) {
  // lower_bound, not find: of repeated keys the first one sent counts.
  auto it = query.lower_bound(std::string(key));
  // For an absent key lower_bound stops at the next greater key or the end, hence the comparison
  // of the key itself.
  return it == query.end() || it->first != key ? std::string() : it->second;
}

std::vector<std::string> exportQueryValues(const ExportQuery& query, std::string_view key) {
  std::vector<std::string> values;
  auto [first, last] = query.equal_range(std::string(key));
  for (auto it = first; it != last; ++it) {
    // Blank values are dropped so that callers can read an empty list as "no filter"; the kept
    // ones are not trimmed.
    if (!isBlank(it->second)) values.push_back(it->second);
  }
  return values;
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
    // The loop goes on after saturation so that a stray character late in a long number still
    // makes the whole text unreadable and gives 0.
    if (c < '0' || c > '9') return 0;
    int digit = c - '0';
    // Tests before multiplying, as signed overflow is undefined. With value at
    // -922337203685477580, a digit 8 still fits and gives exactly the minimum, while a 9
    // saturates.
    if (value < (kMin + digit) / 10) saturated = true;
    if (!saturated) value = value * 10 - digit;
  }
  if (saturated) return negative ? kMin : kMax;
  if (negative) return value;
  // The text 9223372036854775808 accumulates to the minimum, which has no positive counterpart, so
  // the maximum is returned instead of negating it.
  return value == kMin ? kMax : -value;
}

std::vector<const Faculty*> filterFacultyForExport(const State& state, const ExportQuery& query,
                                                   const ExportLookup& lookup) {
  std::vector<std::string> terms = searchTerms(exportQueryValue(query, "q"));
  std::vector<const Faculty*> kept;
  for (const Faculty& f : state.Faculty) {
    if (personMatchesSearch(f, lookup, terms)) kept.push_back(&f);
  }
  return kept;
}

std::vector<const NewsItem*> filterSignalsForExport(const State& state, const ExportQuery& query) {
  std::vector<std::string> terms = searchTerms(exportQueryValue(query, "q"));
  std::string filter = exportQueryValue(query, "filter");
  std::vector<const NewsItem*> kept;
  for (const NewsItem& n : state.News) {
    // Both tests must hold; the cheap filter comes first and spares the rejected signals the text
    // search.
    if (signalPassesFilter(n, filter) && signalMatchesSearch(n, terms)) kept.push_back(&n);
  }
  return kept;
}

std::string metaWithFilter(const std::string& meta, const ExportQuery& query) {
  static constexpr std::array<std::string_view, 20> kKeys = {
      "q",     "sponsor",   "sourceClass", "institution", "college",  "dept",   "due",
      "award", "fit",       "prelim",      "tag",         "priority", "closed", "sort",
      "year",  "minAmount", "source",      "faculty",     "status",   "filter"};
  std::string parts;
  // The parts follow the order of kKeys, not that of the query: year=2024 and q=" ai " give "q=ai
  // · year=2024".
  for (std::string_view key : kKeys) {
    std::string value = shownFilterValue(query, key);
    if (value.empty()) continue;
    parts += (parts.empty() ? "" : " · ") + std::string(key) + "=" + value;
  }
  return parts.empty() ? meta : meta + " · Filters: " + parts;
}

}  // namespace orvanta
