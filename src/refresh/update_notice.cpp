/*
 * Measures how many open records need matching again, judges whether that is a major change, and
 * words the result. The functions share no state: updateNotice takes the major flag from its
 * caller and does not check it against the counts.
 */
#include "refresh/update_notice.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/closed_record.hpp"
#include "matching/fingerprints.hpp"

namespace orvanta {

StaleMatches countStaleMatches(std::string_view populationFingerprint,
                               std::span<const Opportunity> records) {
  StaleMatches stale;
  for (const Opportunity& o : records) {
    if (opportunityIsClosedRecord(o)) continue;
    // Counted before the fingerprint test, so dirty can never exceed active.
    ++stale.active;
    if (opportunityMatchFingerprint(populationFingerprint, o) != o.MatchFingerprint) ++stale.dirty;
  }
  return stale;
}

bool isMajorUpdate(std::int64_t dirty, std::int64_t active) {
  // Cross-multiplying keeps the 15% test in integers: 30 of 200 gives 3000 >= 3000 and is major,
  // while 30 of 201 gives 3000 < 3015 and is not.
  return dirty >= 100 || (dirty >= 25 && 100 * dirty >= 15 * std::max<std::int64_t>(active, 1));
}

std::string updateNotice(const UpdateCounts& c, bool major) {
  std::string notice = fmt::format(
      "SourceFusion: {} raw current records \u2192 {} current canonical opportunities \u00b7 {} "
      "duplicate/cross-source merges \u00b7 {} prior current opportunities preserved because "
      "source coverage was unconfirmed \u00b7 {} sponsor-confirmed closed/archive records added "
      "\u00b7 {} older historical records retained ({} total records). ",
      c.raw, c.canonical, std::max<std::int64_t>(0, c.raw - c.canonical), c.preserved,
      c.addedOfficial, c.retained, c.total);
  if (major) {
    notice += fmt::format(
        "Major source update: {} of {} current opportunities require matching; unchanged matches "
        "are still reused.",
        c.dirty, c.active);
  } else {
    // With 200 active and 30 dirty, 170 are reported as reused; the clamp keeps inconsistent
    // counts from printing a negative number.
    notice += fmt::format(
        "{} changed/new current opportunities require matching; {} current matches reused.",
        c.dirty, std::max<std::int64_t>(0, c.active - c.dirty));
  }
  return notice;
}

}  // namespace orvanta
