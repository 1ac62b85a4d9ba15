#pragma once

// Rounding half away from zero (std::round) inline. On the baseline x86-64
// the compiler makes every std::round a library call, and the scorer rounds
// a dozen times per pair.

#include <cmath>
#include <cstdint>

namespace orvanta {

inline double roundHalfAway(double x) {
  // From 2^52 on every double is whole; NaN and the infinities fail the test
  // and come back as they are, as from std::round.
  if (!(std::fabs(x) < 0x1p52)) return x;
  const double whole = static_cast<double>(static_cast<std::int64_t>(x));  // toward zero
  const double rest = x - whole;  // exact
  double rounded = whole;
  if (rest >= 0.5) rounded = whole + 1;
  else if (rest <= -0.5) rounded = whole - 1;
  return std::copysign(rounded, x);  // -0.3 rounds to -0, as std::round does
}

}  // namespace orvanta
