#pragma once

// The row search over the retained workbook rows.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "core/http.hpp"
#include "funding/spa_dataset_records.hpp"

namespace orvanta {

// The row's 23 searchable values joined by blanks, lower-cased.
std::string spaSearchHaystack(const spaWorkbookRow& row);
bool spaSearchHaystackMatchesTerms(std::string_view haystack,
                                   const std::vector<std::string>& terms);
// Entries newest fiscal year first, then budget date (as written) descending,
// award id and investigator ascending.
std::vector<spaSearchEntry> buildSPASearchIndex(const std::vector<spaWorkbookRow>& rows);

// GET /api/qru-spa-search.
void handleQRUSPASearch(App& app, const Request& req, Reply& reply);

}  // namespace orvanta
