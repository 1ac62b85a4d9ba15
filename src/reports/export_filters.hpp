#pragma once

// The filters and orders of the current-view exports, read from the query
// values the page sends for its view, and the meta suffix naming them.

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
// A signed base-10 whole number; unreadable text gives 0 and a number
// beyond 64 bits the nearest limit.
std::int64_t parseExportInt(std::string_view text);

// The kept opportunities of the snapshot, sorted; pointers into state.
std::vector<const Opportunity*> filterOpportunitiesForExport(const State& state,
                                                             const ExportQuery& query);
// The kept awards of the snapshot, latest start first; pointers into state.
std::vector<const FundedProject*> filterFundedProjectsForExport(const State& state,
                                                                const ExportQuery& query,
                                                                const ExportLookup& lookup);
// The people the search `q` finds, enabled or not, in stored order.
std::vector<const Faculty*> filterFacultyForExport(const State& state, const ExportQuery& query,
                                                   const ExportLookup& lookup);
// The funding signals kept by `q` and `filter`, in stored order.
std::vector<const NewsItem*> filterSignalsForExport(const State& state, const ExportQuery& query);

enum class FundedStatusClass { Active, Inactive, Unknown };
FundedStatusClass fundedProjectStatusClass(std::string_view status);

// meta + " · Filters: key=value · ..." for the filter keys present.
std::string metaWithFilter(const std::string& meta, const ExportQuery& query);

}  // namespace orvanta
