#pragma once

// The full posted Grants.gov catalog: one detailed record per requested hit,
// with as few outside requests as possible. Stored records that still fit
// their hit are reused, the daily XML extract is read when it changed or
// reuse fell below 90 percent, and the detail service fills what is still
// missing, at most 200 records a run.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "refresh/opportunity_records.hpp"
#include "sources/grants_gov.hpp"

namespace orvanta {

struct App;
class Fetcher;

// The counters of one catalog build.
struct GrantsGovCatalogStats {
  std::int64_t Posted = 0;       // requested hits, repeats and empty ids included
  std::int64_t Detailed = 0;     // catalog records with a synopsis
  std::int64_t SummaryOnly = 0;  // the other catalog records
  std::int64_t Reused = 0;       // hits served by a stored record
  std::int64_t XMLRecords = 0;   // records the extract yielded; 0 when not read
  std::int64_t DetailFetch = 0;  // records the detail service returned
  std::string XMLSource;         // the extract read, else the newest known, else the previous
  bool XMLChanged = false;       // the newest extract differs from the previous one
};

// Receives a progress text and the job percentage it stands for.
using CatalogProgress = std::function<void(std::string_view text, int percent)>;

struct GrantsGovCatalog {
  std::vector<Opportunity> records;
  GrantsGovCatalogStats stats;
  std::optional<Error> error;  // returned together with the records
};

// Whether a stored record still describes the hit: same id, title, number and
// closed state, and the hit's dates where it has them.
bool grantsGovHitCompatible(const Opportunity& stored, const GgHit& hit);

// One record per trimmed hit id, in the order the ids first appear: the
// detailed record with that id when there is one (taking the hit's status and
// historical mark), else the hit's own summary record. Detailed records
// without a hit are dropped; the later hit or record for an id wins.
std::vector<Opportunity> mergeGrantsGovCatalog(std::span<const GgHit> hits,
                                               std::vector<Opportunity> detailed);

// Builds the catalog for the hits. previousSource is the extract address the
// last build read. Reads the state's opportunities under the read lock of mu
// only to copy them; never writes the state.
GrantsGovCatalog grantsGovFullPostedCatalog(App& app, Fetcher& f, std::span<const GgHit> hits,
                                            std::string_view previousSource,
                                            const CatalogProgress& progress);

}  // namespace orvanta
