#include "funding/ledger_scope.hpp"

namespace orvanta {

// These checks join with the ledger's own identity rules; until then they change nothing.
LedgerScopeRepair repairStoredNSFInstitutionScope(State&) { return {}; }
LedgerScopeRepair repairStoredNIHInstitutionScope(State&) { return {}; }
std::int64_t purgeLegacyNameOnlyFundedProjects(State&) { return 0; }

}  // namespace orvanta
