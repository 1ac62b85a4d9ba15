#pragma once

// The sponsor comparison key of opportunities and ledger awards: sponsor and
// agency texts reduced to "nsf", "nih", "doe", ... or to their first words.

#include <string>
#include <string_view>

#include "funding/funding_records.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

// The sponsor key of a text: the first of eleven known sponsors it names,
// else its first six runs of ASCII lower-case letters and digits joined by
// blanks. Empty only for a text without an ASCII letter or digit.
std::string canonicalSponsor(std::string_view text);

// canonicalSponsor of the record's sponsor, a blank and its agency.
std::string opportunitySponsorKey(const Opportunity& opportunity);
std::string projectSponsorKey(const FundedProject& project);

}  // namespace orvanta
