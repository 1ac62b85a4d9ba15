#pragma once

// The store step of a funded refresh. The ledger may have changed while the
// sources were read (edits, deletions, rejections, manual additions, a
// workbook import), so the fetched lists are merged with the ledger, the
// tombstones and the rejections as they stand when the result is stored.

#include <string>
#include <vector>

#include "core/state.hpp"

namespace orvanta {

struct App;

// What a refresh brings to the ledger.
struct FundedLedgerUpdate {
  std::vector<std::string> sources;    // names of the refreshed sources
  std::vector<FundedProject> fetched;  // their records, warnings already handled
  // A one-source refresh: the other automatic sources pass through as they
  // stand; a full refresh keeps their records only with durable identity.
  bool keepOtherSources = false;
};

// The new ledger from the current one (handed over by move), under the
// state's tombstones and rejections, sorted into the ledger order. Workbook
// records are taken as they stand and stay out of the merge, which would
// drop them: they have no durable identity of their own.
std::vector<FundedProject> reconcileFundedLedger(std::vector<FundedProject> current,
                                                 const State& state, FundedLedgerUpdate update);

// Stores the reconciled ledger, stamps the refresh and recomputes the
// completeness in one write-locked section, then saves. An award edit whose
// save fails meanwhile takes back its own record, found by id. Returns the ids of the people whose
// award evidence differs between the prior ledger the refresh started from and the stored one
// (edits made meanwhile are reported by their own routes). The caller holds no lock.
std::vector<std::string> storeFundedRefresh(App& app, const std::vector<FundedProject>& prior,
                                            FundedLedgerUpdate update);

}  // namespace orvanta
