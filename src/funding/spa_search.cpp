/*
 * Answers the row search from an in-memory index of retained workbook rows, each entry holding the
 * row, its lower-cased search text and its normalized sponsor. A request is parsed into a filter,
 * takes a shared pointer to the index under the state lock, and scans it after the lock is
 * released. When a workbook is imported but no index is loaded, the index is rebuilt first from
 * the rows in memory or from the retained dataset. Paging limits only the rows returned; the count
 * and dollar sums cover every match.
 */
#include "funding/spa_search.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <shared_mutex>

#include "core/search_terms.hpp"
#include "core/text.hpp"
#include "core/write_json.hpp"
#include "funding/spa_dataset.hpp"
#include "funding/spa_summary.hpp"

namespace orvanta {

namespace {

// Used when the limit is absent, unreadable, zero or negative.
constexpr std::int64_t kDefaultLimit = 100;
constexpr std::int64_t kMaxLimit = 250;

// Unreadable, partly numeric or overflowing text yields 0, so callers treat 0 as "not given":
// "+25" gives 25, "25x" gives 0. The plus sign is removed first because from_chars does not accept
// it.
std::int64_t queryInt(std::string_view text) {
  std::int64_t v = 0;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc{} && end == text.data() + text.size() ? v : 0;
}

// Conditions are joined by AND, and a blank text or a year of 0 or less switches its condition
// off. An unreadable fy therefore searches all years. The department may name either a unit ID or
// a department ID, compared exactly; the sponsor must equal the whole normalized name.
struct SearchFilter {
  std::vector<std::string> terms;
  std::int64_t fiscalYear = 0;
  std::string department;
  std::string sponsor;

  bool matches(const spaSearchEntry& e) const {
    return (fiscalYear <= 0 || e.Row.FiscalYear == fiscalYear) &&
           (department.empty() || department == e.Row.SPAUnitID ||
            department == e.Row.DepartmentID) &&
           (sponsor.empty() || sponsor == e.SponsorNorm) &&
           spaSearchHaystackMatchesTerms(e.Haystack, terms);
  }
};

using SearchIndex = std::shared_ptr<const std::vector<spaSearchEntry>>;

// The index, built from the loaded rows or read from the retained dataset
// when it is missing. The file is read without the lock; the result is
// installed only when no other search installed one meanwhile.
SearchIndex ensureSearchIndex(App& app) {
  std::string digest, datasetFile;
  {
    StateWriteLock lock(app);
    // Checked again under the write lock, since another request may have installed the index after
    // the handler released its shared lock.
    if (app.spaSearchIndex && !app.spaSearchIndex->empty()) return app.spaSearchIndex;
    if (app.spaRows && !app.spaRows->empty()) {
      app.spaSearchIndex =
          std::make_shared<const std::vector<spaSearchEntry>>(buildSPASearchIndex(*app.spaRows));
      return app.spaSearchIndex;
    }
    digest = trimSpace(app.state.SPAWorkbook.SHA256);
    datasetFile = app.state.SPAWorkbook.DatasetFile;
    // A dataset that failed to load is not read again for the same digest, which spares each later
    // search the file read.
    if (app.spaLoadFailedFor == digest) return nullptr;
  }
  auto loaded = readRetainedSPADataset(app.dataDir, datasetFile, digest);
  StateWriteLock lock(app);
  if (app.spaSearchIndex && !app.spaSearchIndex->empty()) return app.spaSearchIndex;
  // The lock was free during the read, so the state may now describe another workbook; installing
  // these rows would pair them with the wrong summary.
  if (trimSpace(app.state.SPAWorkbook.SHA256) != digest) return nullptr;  // a new import won
  if (!loaded) {
    app.spaLoadFailedFor = digest;
    return nullptr;
  }
  installRetainedSPADataset(app, std::move(*loaded));
  return app.spaSearchIndex;
}

}  // namespace

std::string spaSearchHaystack(const spaWorkbookRow& r) {
  const std::string* values[] = {
      &r.AwardName,    &r.Investigator, nullptr,      &r.Email,        &r.Sponsor,
      &r.PrimeSponsor, &r.SponsorType,  &r.AwardID,   &r.GrantID,      &r.ProposalID,
      &r.GGRecord,     &r.Task,         &r.CFDA,      &r.CostCenterID, &r.CostCenter,
      &r.Hierarchy,    &r.QRUID,        &r.WorkdayID, &r.SPAUnitID,    &r.DepartmentDisplay,
      &r.FiscalLabel,  &r.Month,        &r.BudgetDate};
  // Fills the null slot in the list, so "Doe, Jane" is also found as "Jane Doe".
  const std::string displayName = spaInvestigatorDisplayName(r.Investigator);
  std::string text;
  for (const std::string* value : values) {
    // Every value but the first gets a blank before it, even when it is empty, so neighbouring
    // values never run together.
    if (!text.empty() || value != values[0]) text += ' ';
    text += value ? *value : displayName;
  }
  return toLowerUnicode(text);
}

bool spaSearchHaystackMatchesTerms(std::string_view haystack,
                                   const std::vector<std::string>& terms) {
  return containsEveryTerm(haystack, terms);
}

std::vector<spaSearchEntry> buildSPASearchIndex(const std::vector<spaWorkbookRow>& rows) {
  std::vector<spaSearchEntry> entries;
  entries.reserve(rows.size());
  for (const spaWorkbookRow& row : rows) {
    // The sponsor gets the same trimming and lower-casing as the sponsor query value, which lets
    // the filter compare by plain equality.
    entries.push_back({row, spaSearchHaystack(row), toLowerUnicode(trimSpace(row.Sponsor))});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
    const spaWorkbookRow &a = x.Row, &b = y.Row;
    if (a.FiscalYear != b.FiscalYear) return a.FiscalYear > b.FiscalYear;
    if (a.BudgetDate != b.BudgetDate) return a.BudgetDate > b.BudgetDate;
    if (a.AwardID != b.AwardID) return a.AwardID < b.AwardID;
    return a.Investigator < b.Investigator;
  });
  return entries;
}

void handleQRUSPASearch(App& app, const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  SearchFilter filter{searchTerms(req.queryValue("q")),
                      queryInt(trimSpace(req.queryValue("fy"))),
                      trimSpace(req.queryValue("department")),
                      toLowerUnicode(trimSpace(req.queryValue("sponsor")))};
  spaSearchResponse out;
  out.Offset = std::max<std::int64_t>(queryInt(req.queryValue("offset")), 0);
  out.Limit = queryInt(req.queryValue("limit"));
  if (out.Limit <= 0) out.Limit = kDefaultLimit;
  out.Limit = std::min(out.Limit, kMaxLimit);

  SearchIndex index;
  bool imported = false;
  {
    // Only the pointer and the flag are read here. The lock ends with this block, before
    // ensureSearchIndex takes the write lock itself, and the shared pointer keeps the entries
    // alive during the scan.
    std::shared_lock lock(app.mu);
    index = app.spaSearchIndex;
    imported = app.state.SPAWorkbook.Imported;
  }
  if (imported && (!index || index->empty())) index = ensureSearchIndex(app);
  if (imported && index) {
    for (const spaSearchEntry& entry : *index) {
      if (!filter.matches(entry)) continue;
      // Total still counts only the earlier matches here, so it is this match's zero-based
      // position: offset 100 with limit 50 returns positions 100 to 149.
      if (out.Total >= out.Offset && static_cast<std::int64_t>(out.Rows.size()) < out.Limit) {
        out.Rows.push_back(entry.Row);
      }
      out.Total++;
      out.MatchedNew += entry.Row.New;
      out.MatchedContinuing += entry.Row.Continuing;
      out.MatchedTotal += entry.Row.Cumulative;
    }
  }
  writeJSON(reply, out);
}

}  // namespace orvanta
