#pragma once

// Load-time integrity repairs of the stored award ledger.

#include <cstdint>

#include "core/state.hpp"

namespace orvanta {

struct LedgerScopeRepair {
  std::int64_t reattributed = 0;
  std::int64_t removed = 0;
};

// Applies the strict loaded-institution check to stored NSF records.
LedgerScopeRepair repairStoredNSFInstitutionScope(State& state);
// Applies the strict faculty-institution check to stored NIH records.
LedgerScopeRepair repairStoredNIHInstitutionScope(State& state);
// Removes automatic NSF/NIH records left by earlier name-only matching: no
// durable identity and no link made on the evidence the current writers use.
// Records the current writers make survive a restart unchanged.
std::int64_t purgeLegacyNameOnlyFundedProjects(State& state);

}  // namespace orvanta
