/*
 * Words the status of a committed pass; 12 rescored and 30 reused for reason "edit" give "Current
 * — edit · 12 rescored / 30 reused".
 */
#include "matching/matching_status.hpp"

#include <fmt/format.h>

namespace orvanta {

std::string fullPassCommitStatus(std::string_view reason, std::int64_t rescored,
                                 std::int64_t reused) {
  return fmt::format("Current — {} · {} rescored / {} reused", reason, rescored, reused);
}

std::string targetedCommitStatus(std::string_view deltaSummary, std::int64_t workItems,
                                 std::int64_t reused) {
  return fmt::format("Current — targeted matching · {} · {} opportunity work items / {} reused",
                     deltaSummary, workItems, reused);
}

}  // namespace orvanta
