#pragma once

// From validated workbook rows to the state's summary and one ledger award
// record per award, with people linked to the roster by strict identity.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "funding/funding_records.hpp"
#include "funding/spa_dataset_records.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

inline constexpr const char* kSPAWorkbookSource = "QRU SPA Workbook";

struct spaFacultyIndexes {
  std::map<std::string, const Faculty*> byEmail;              // trimmed, lower-case e-mail
  std::map<std::string, std::vector<const Faculty*>> byName;  // normPersonName
};

// Indexes every roster person, enabled or not. The roster must outlive it.
spaFacultyIndexes spaFacultyIndex(const std::vector<Faculty>& roster);
// The people link of a row: by e-mail, else by a name only one person has.
std::optional<FundedProjectFacultyRole> spaMatchFaculty(const spaFacultyIndexes& index,
                                                        const spaWorkbookRow& row);
// "PI", "Co-PI" or "Investigator".
std::string spaRole(std::string_view investigatorType);
// "Last, Given" turned into "Given Last".
std::string spaInvestigatorDisplayName(std::string_view investigator);
// The non-blank key with the highest count, the first in byte order on ties.
std::string mostFrequentString(const std::map<std::string, int>& counts);

std::pair<SPAWorkbookSummary, std::vector<FundedProject>> summarizeSPAWorkbook(
    const std::vector<spaWorkbookRow>& rows, std::string_view fileName,
    const std::vector<Faculty>& roster);

}  // namespace orvanta
