/*
 * Compares boot clock times without keeping state; a zero time point makes either answer false.
 */
#include "core/browser_lifecycle.hpp"

namespace orvanta {

bool browserCloseShutdownDue(bool stopWithBrowser, BootClock::time_point closeRequestedAt,
                             BootClock::time_point now) {
  return stopWithBrowser && closeRequestedAt != BootClock::time_point{} &&
         now - closeRequestedAt >= kBrowserCloseGrace;
}

bool browserLifecycleLooksResumed(BootClock::time_point lastTick, BootClock::time_point now) {
  // Strictly greater: a gap of exactly 10 seconds is no resume.
  return lastTick != BootClock::time_point{} && now - lastTick > kResumeGap;
}

}  // namespace orvanta
