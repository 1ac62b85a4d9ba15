/*
 * Reads CLOCK_BOOTTIME where the platform defines it and otherwise falls back to steady_clock,
 * whose behaviour during a suspend depends on the platform.
 */
#include "core/boot_clock.hpp"

#include <ctime>

namespace orvanta {

BootClock::time_point BootClock::now() noexcept {
#ifdef CLOCK_BOOTTIME
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
#else
  return time_point(
      std::chrono::duration_cast<duration>(std::chrono::steady_clock::now().time_since_epoch()));
#endif
}

}  // namespace orvanta
