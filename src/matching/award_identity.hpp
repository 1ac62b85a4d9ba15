#pragma once

// Identity rules of ledger awards that the matching fingerprints hash.

#include <set>
#include <string>
#include <string_view>

#include "funding/funding_records.hpp"

namespace orvanta {

// The solicitation numbers of a text ("NSF 24-567" and "24-567" both give
// "24-567"), in byte order.
std::set<std::string> solicitationNumbers(std::string_view text);
// The solicitation numbers joined with "," in byte order; empty when none.
std::string solicitationNumberFingerprint(std::string_view text);

// Whether an award counts as funded evidence: no proposal, pending, declined
// or withdrawn status, and either an outside id or award number, or else a
// project number or a positive amount.
bool fundedProjectEligibleForAwardEvidence(const FundedProject& project);

}  // namespace orvanta
