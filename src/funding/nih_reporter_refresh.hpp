#pragma once

// The NIH half of the funded-project refresh: one name search per person of
// a loaded institution, which also learns RePORTER profile ids, then one
// search for every learned profile id, aggregated into records scoped to
// each person's own institution.

#include <optional>
#include <vector>

#include "core/state.hpp"
#include "funding/nih_reporter_api.hpp"

namespace orvanta {

struct nihRefreshStats {
  int FacultyQueries = 0;        // people searched by name
  int ProfileQueries = 0;        // 1 when the profile search was made
  int InstitutionsCovered = 0;   // distinct institutions of the people searched
  int FacultyWithProfiles = 0;   // profile ids in the profile search
  int RejectedWrongOrgRows = 0;  // results whose recipient is not the person's institution
};

struct NIHRefreshResult {
  std::vector<FundedProject> records;
  nihRefreshStats stats;
  // With records: a warning, the records are still verified. A cancellation
  // comes without records.
  std::optional<Error> error;
};

// people: the roster of the refresh; priorLedger: the whole stored ledger,
// whose NIH links carry the profile ids learned before; state: the
// institutions, colleges and current people the records are scoped to.
NIHRefreshResult fetchNIHFundedProjectsWithStats(Fetcher& fetcher,
                                                 const std::vector<Faculty>& people,
                                                 const std::vector<FundedProject>& priorLedger,
                                                 const NIHProgress& progress, const State& state);

}  // namespace orvanta
