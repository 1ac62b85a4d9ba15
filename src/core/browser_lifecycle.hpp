#pragma once

#include "core/boot_clock.hpp"

namespace orvanta {

// How long a closing page may stay away before the program ends with it.
inline constexpr auto kBrowserCloseGrace = std::chrono::seconds(20);
// A gap between monitor ticks longer than this means the machine slept.
inline constexpr auto kResumeGap = std::chrono::seconds(10);

// The page reported its closing at least 20 seconds ago and the user wants
// the program to stop with the browser. A zero time means no close request.
bool browserCloseShutdownDue(bool stopWithBrowser, BootClock::time_point closeRequestedAt,
                             BootClock::time_point now);

// The monitor's last tick lies more than 10 seconds back: the machine was
// suspended (or the process stopped), not the page closed.
bool browserLifecycleLooksResumed(BootClock::time_point lastTick, BootClock::time_point now);

}  // namespace orvanta
