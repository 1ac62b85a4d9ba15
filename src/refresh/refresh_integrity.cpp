#include "refresh/refresh_integrity.hpp"

namespace orvanta {

// Joins with the source-health rules; until then an empty status stays empty.
void inferLegacyRefreshIntegrity(State&) {}

}  // namespace orvanta
