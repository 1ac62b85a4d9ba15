#pragma once

// In-memory rows of the retained sponsored-projects workbook and their search
// index. Placeholders: the workbook import fills in their members.

#include <string>

namespace orvanta {

// One validated award-credit row of the workbook.
struct spaWorkbookRow {};

// One row of the workbook's search index.
struct spaSearchEntry {
  spaWorkbookRow Row{};
  std::string Haystack{};
  std::string SponsorNorm{};
};

}  // namespace orvanta
