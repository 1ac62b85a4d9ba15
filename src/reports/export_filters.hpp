#pragma once

// The filters and orders of the current-view exports, read from the query
// values the page sends for its view, and the meta suffix naming them. Each
// keeps and orders the records by the rules of the view it exports, so that
// a workbook holds what its view shows.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.hpp"
#include "reports/export_lookup.hpp"

namespace orvanta {

using ExportQuery = std::multimap<std::string, std::string>;

// The first value of a key, as sent; empty when absent.
std::string exportQueryValue(const ExportQuery& query, std::string_view key);
// Every non-blank value of a key, in the order sent (the pickers of the
// page send one per choice).
std::vector<std::string> exportQueryValues(const ExportQuery& query, std::string_view key);
// A signed base-10 whole number; unreadable text gives 0 and a number
// beyond 64 bits the nearest limit.
std::int64_t parseExportInt(std::string_view text);

// The Opportunities list: the kept opportunities, sorted; pointers into state.
std::vector<const Opportunity*> filterOpportunitiesForExport(const State& state,
                                                             const ExportQuery& query,
                                                             const ExportLookup& lookup);
// The sponsor view of Funded Projects: its NSF and NIH awards, active first,
// then the latest start; pointers into state.
std::vector<const FundedProject*> filterFundedProjectsForExport(const State& state,
                                                                const ExportQuery& query,
                                                                const ExportLookup& lookup);
// The people the Faculty search `q` finds, enabled or not, in stored order.
std::vector<const Faculty*> filterFacultyForExport(const State& state, const ExportQuery& query,
                                                   const ExportLookup& lookup);
// The funding signals kept by `q` and `filter`, in stored order.
std::vector<const NewsItem*> filterSignalsForExport(const State& state, const ExportQuery& query);

// meta + " · Filters: key=value · ..." for the filter keys present; the
// picked institutions and departments are named together, joined by ", ".
std::string metaWithFilter(const std::string& meta, const ExportQuery& query);

// A record's texts joined by blanks, lower-cased, to be searched for the
// words of a query as the page's search boxes do: every word, in any order.
class SearchText {
 public:
  SearchText& add(std::string_view text);
  template <class List>
  SearchText& addJoined(const List& list) {
    for (const auto& entry : list) add(entry);
    return *this;
  }
  bool containsAll(const std::vector<std::string>& terms) const;

 private:
  std::string text_;
};

}  // namespace orvanta
