#pragma once

// Digests that tell whether stored match results still fit. They are stored in
// the state file, so their parts and the order of the parts are a format.

#include <string>
#include <string_view>

#include "core/state.hpp"
#include "refresh/opportunity_records.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

inline constexpr std::string_view kScoringVersionTag =
    "ORVANTA Evidence Fit v7.4 complete-past-recipient-linker";

// A float as fingerprints write it: the shortest text that reads back as the
// same value, in exponent form (1e-05, 1.5e+06) below 1e-4 or from 1e6 on.
std::string fingerprintFloat(double v);
// Everything matching reads of one person.
std::string facultyMatchDataFingerprint(const Faculty& person);
// The content of a signal that scoring reads: title, summary, source,
// category, related opportunity.
std::string newsMatchingMaterialFingerprint(const NewsItem& item);
// The fingerprint a signal's matches were computed under.
std::string newsMatchFingerprint(std::string_view populationFingerprint, const NewsItem& item);
// The fingerprint an opportunity's matches were computed under.
std::string opportunityMatchFingerprint(std::string_view populationFingerprint,
                                        const Opportunity& o);
// The digest of the scoring version and the matching data of every enabled
// person in state order. Funded projects join once their match-data
// fingerprint exists.
std::string matchingPopulationFingerprint(const State& state);

}  // namespace orvanta
