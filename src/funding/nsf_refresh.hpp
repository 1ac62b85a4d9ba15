#pragma once

// The NSF half of the funded-project refresh: the home university's and the
// manual institutions' recipient histories, the per-person PI and co-PI
// queries (or their cache for large rosters), strictly attributed and
// scoped to loaded institutions.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "funding/nsf_awards_api.hpp"

namespace orvanta {

struct nsfRefreshStats {
  bool ExternalPICacheUsed = false;
  std::chrono::seconds ExternalPICacheAge{};
  int ExternalPIQueries = 0;
  int ExternalCoPIQueries = 0;
  bool QRUHistoryChecked = false;
  int ManualInstitutionsChecked = 0;
  // Awards any search returned (a recipient history, a PI or co-PI query)
  // that no loaded institution accepts, each once (orvanta.log names their
  // recipients).
  int UncreditedAwards = 0;
};

struct NSFRefreshResult {
  std::vector<FundedProject> records;
  nsfRefreshStats stats;
  // With records: a warning, the records are still verified. A cancellation
  // comes without records.
  std::optional<Error> error;
};

// state: the snapshot of institutions, colleges and people (null: the
// defaults); its empty people list is filled from people. dataDir holds the
// cache (empty: resolved afresh).
NSFRefreshResult fetchNSFFundedProjectsWithStats(Fetcher& fetcher,
                                                 const std::vector<Faculty>& people,
                                                 const std::vector<FundedProject>& workbook,
                                                 const NSFProgress& progress = nullptr,
                                                 const State* state = nullptr,
                                                 const std::string& dataDir = {});

// One record per source key, preferring more links, then a known
// institution, with the links of every record of the key (one per person).
std::vector<FundedProject> dedupeNSFRecords(std::vector<FundedProject> records);

}  // namespace orvanta
