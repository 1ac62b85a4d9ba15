#pragma once

// The notice a refresh leaves above the dashboard: what fusion made of the
// raw records and how much of matching it made stale.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "refresh/opportunity_records.hpp"

namespace orvanta {

struct UpdateCounts {
  std::int64_t raw = 0;            // raw current records of the pass
  std::int64_t canonical = 0;      // canonical records fusion made of them
  std::int64_t preserved = 0;      // prior records kept for unconfirmed sources
  std::int64_t addedOfficial = 0;  // sponsor-confirmed closed or archived records added
  std::int64_t retained = 0;       // older historical records kept
  std::int64_t total = 0;          // records of the merged list
  std::int64_t dirty = 0;          // open records whose matches no longer fit
  std::int64_t active = 0;         // open records
};

struct StaleMatches {
  std::int64_t dirty = 0;
  std::int64_t active = 0;
};

// Counts the open records and those whose stored match fingerprint differs
// from a fresh one under the population fingerprint.
StaleMatches countStaleMatches(std::string_view populationFingerprint,
                               std::span<const Opportunity> records);

// 100 stale records, or 25 that make at least 15% of the open ones.
bool isMajorUpdate(std::int64_t dirty, std::int64_t active);

std::string updateNotice(const UpdateCounts& counts, bool major);

}  // namespace orvanta
