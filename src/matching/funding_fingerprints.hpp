#pragma once

// Fingerprints of the funding evidence a funded-project refresh may change:
// the funded-project refreshes compare them before and after a refresh to
// tell whose evidence changed.

#include <string>
#include <vector>

#include "funding/funding_records.hpp"
#include "matching/fingerprints.hpp"
#include "matching/text_model.hpp"

namespace orvanta {

// The digest of "term=count" for every term of the counts, in byte order of
// the terms, counts in the fingerprint float form.
std::string tokenFrequencyFingerprint(const TermMap& counts);

// What the award evidence of matching reads of one award: the term counts of
// its identity and content texts, the sponsor key, the programme labels,
// evidence eligibility and solicitation numbers.
std::string fundedProjectRefreshMaterialFingerprint(const FundedProject& project);

// Trimmed person id -> digest of the sorted refresh-material fingerprints of
// the person's awards (one per source key, the first kept), then the number
// of underlying awards and their summed amount. People without an attributed
// award have no entry.
FingerprintMap fundedProjectRefreshFingerprintMapByFaculty(
    const std::vector<FundedProject>& projects);

// The sorted ids of the people whose funding evidence differs between the
// ledger before and after a refresh.
std::vector<std::string> changedFundedProjectFacultyIDs(const std::vector<FundedProject>& before,
                                                        const std::vector<FundedProject>& after);

}  // namespace orvanta
