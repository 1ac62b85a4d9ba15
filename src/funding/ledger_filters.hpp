#pragma once

// Keys and filters of the award ledger: user rejections, tombstones, the
// records of one source, and what a source holds.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/state.hpp"
#include "funding/funding_records.hpp"

namespace orvanta {

using KeySet = std::unordered_set<std::string>;

// lower(trim(source)) "|" trim(externalId) "|" trim(facultyId).
std::string rejectedFundedMatchKey(std::string_view source, std::string_view externalId,
                                   std::string_view facultyId);
// The keys of the stored rejections whose three parts are all non-blank.
KeySet rejectedFundedMatchSet(const State& state);
// The trimmed, non-empty tombstones.
KeySet deletedProjectKeySet(const State& state);

// Drops every rejected link. A record that loses all its links leaves; one
// that had none stays.
std::vector<FundedProject> applyRejectedFundedMatches(std::vector<FundedProject> projects,
                                                      const KeySet& rejected);

// The record's trimmed source equals the trimmed name, ignoring case.
bool sourceMatches(std::string_view source, const FundedProject& project);
std::vector<FundedProject> projectsFromSource(const std::vector<FundedProject>& projects,
                                              std::string_view source);

// The fresh records, then the prior automatic records of the source that the
// fresh ones do not cover: a failed source keeps what it had.
std::vector<FundedProject> preservePriorSourceOnWarning(const std::vector<FundedProject>& prior,
                                                        std::vector<FundedProject> fresh,
                                                        std::string_view source);

struct SourceFundedStats {
  std::int64_t records = 0;
  std::int64_t people = 0;  // distinct non-blank person ids of the links
  std::int64_t amount = 0;  // sum of the award amounts
};
SourceFundedStats sourceFundedStats(const std::vector<FundedProject>& projects,
                                    std::string_view source);

}  // namespace orvanta
