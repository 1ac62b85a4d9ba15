#include "core/clock.hpp"

#include <atomic>

namespace orvanta::clock {
namespace {
// Ticks since the epoch of the pinned instant; kUnpinned means the real clock.
constexpr long long kUnpinned = INT64_MIN;
std::atomic<long long> pinned{kUnpinned};
}  // namespace

TimePoint now() {
  long long p = pinned.load(std::memory_order_relaxed);
  if (p == kUnpinned) return std::chrono::system_clock::now();
  return TimePoint(std::chrono::system_clock::duration(p));
}

void setFixed(TimePoint t) { pinned.store(t.time_since_epoch().count()); }

void advance(std::chrono::system_clock::duration d) {
  long long p = pinned.load();
  if (p != kUnpinned) pinned.store(p + d.count());
}

void clearFixed() { pinned.store(kUnpinned); }

}  // namespace orvanta::clock
