#pragma once

#include <chrono>

namespace orvanta {

using TimePoint = std::chrono::system_clock::time_point;

// The one wall clock every "now" of the program reads. Tests may pin it to a
// fixed instant; durations and time-outs use std::chrono::steady_clock instead.
namespace clock {
TimePoint now();
// Pins now() to the given instant until cleared (tests only).
void setFixed(TimePoint t);
// Moves a pinned clock forward (tests only).
void advance(std::chrono::system_clock::duration d);
void clearFixed();
}  // namespace clock

}  // namespace orvanta
