#pragma once

#include <chrono>

namespace orvanta {

// A monotonic clock that keeps running while the machine sleeps, so the
// browser-lifecycle monitor can tell a suspend from a quiet page.
struct BootClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<BootClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

}  // namespace orvanta
