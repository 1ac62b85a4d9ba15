#pragma once

// Digests that tell whether stored match results still fit. They are stored in
// the state file, so their parts and the order of the parts are a format.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.hpp"
#include "funding/funding_records.hpp"
#include "refresh/opportunity_records.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

inline constexpr std::string_view kScoringVersionTag =
    "ORVANTA Evidence Fit v7.4 complete-past-recipient-linker";

// Fingerprint text by entity key (person id, opportunity or signal key).
using FingerprintMap = std::map<std::string, std::string>;

// A float as fingerprints write it: the shortest text that reads back as the
// same value, in exponent form (1e-05, 1.5e+06) below 1e-4 or from 1e6 on.
std::string fingerprintFloat(double v);

// Everything matching reads of one person: identity, research text and the
// scholarly profile (topics, publications, co-authors in sorted copies).
std::string facultyMatchDataFingerprint(const Faculty& person);
// Everything matching reads of one award: identity key, texts, amounts,
// evidence eligibility, solicitation numbers and the attributed people.
std::string fundedProjectMatchDataFingerprint(const FundedProject& project);
// Person id -> digest of the sorted match-data fingerprints of the awards
// attributed to that person (once per attribution). People without an
// attributed award have no entry.
FingerprintMap fundedProjectFingerprintMapByFaculty(const std::vector<FundedProject>& projects);
// The same with the projects' fingerprints, position by position.
FingerprintMap fundedProjectFingerprintMapByFaculty(const std::vector<FundedProject>& projects,
                                                    const std::vector<std::string>& fingerprints);

// The match-data fingerprints of every person and every funded project of a
// state, by position. A run computes them once and hands them to each digest
// that reads them (delta, context, population, baseline).
struct MatchDataFingerprints {
  std::vector<std::string> faculty;
  std::vector<std::string> projects;
};
MatchDataFingerprints matchDataFingerprints(const State& state);
// The fingerprint already computed for a person equal to this one, or null.
using KnownFacultyFingerprint = std::function<const std::string*(const Faculty&)>;
// Those of a state, taken from `known` for every person it knows. Projects
// are cheap to digest and are computed afresh.
MatchDataFingerprints matchDataFingerprintsReusing(const State& state,
                                                   const KnownFacultyFingerprint& known);
// The fingerprints of the enabled people, in the order enabledFaculty lists them.
std::vector<std::string> enabledFacultyFingerprints(const State& state,
                                                    const MatchDataFingerprints& fingerprints);

// The content of an opportunity that scoring reads: title, number, synopsis,
// directorate, sponsor, agency and type.
std::string opportunityMatchingMaterialFingerprint(const Opportunity& o);
// The content of a signal that scoring reads: title, summary, source,
// category, related opportunity.
std::string newsMatchingMaterialFingerprint(const NewsItem& item);

// The keys of opportunities and signals in the matching baseline: the stored
// id, or for a record without one a digest of its identifying fields.
std::string matchingOpportunityKey(const Opportunity& o);
std::string matchingNewsKey(const NewsItem& item);

// The digest of the scoring version, the matching data of every enabled
// person in state order and the sorted match data of every funded project.
// Compute it once per pass and hand it to the per-record fingerprints below.
std::string matchingPopulationFingerprint(const State& state);
std::string matchingPopulationFingerprint(const State& state,
                                          const MatchDataFingerprints& fingerprints);
// The fingerprints a record's matches were computed under.
std::string opportunityMatchFingerprint(std::string_view populationFingerprint,
                                        const Opportunity& o);
std::string newsMatchFingerprint(std::string_view populationFingerprint, const NewsItem& item);

}  // namespace orvanta
