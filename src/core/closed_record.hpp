#pragma once

#include <string_view>

namespace orvanta {

// Whether an opportunity is closed: historical; a status naming a closed
// state ("closed", "expired", "withdrawn"...; "not closed" counts too); or,
// unless rolling, a readable full deadline or next action date before today.
bool opportunityIsClosedRecord(bool historical, std::string_view status, bool rolling,
                               std::string_view fullDeadline, std::string_view nextActionDate);

template <class Opp>
bool opportunityIsClosedRecord(const Opp& o) {
  return opportunityIsClosedRecord(o.Historical, o.Status, o.Rolling, o.FullDeadline,
                                   o.NextActionDate);
}

}  // namespace orvanta
