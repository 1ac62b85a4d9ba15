/*
 * Compares roundHalfAway with std::round through one helper, first on chosen edge values and then
 * on 200,000 random ones.
 */
#include "core/rounding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace orvanta {
namespace {

// The inline rounding must be std::round bit for bit, sign of zero included.
TEST(RoundHalfAway, IsStdRoundBitForBit) {
  // NaN never equals itself, so it is handled first. The sign bits are compared because == treats
  // 0.0 and -0.0 as equal.
  auto same = [](double x) {
    const double got = roundHalfAway(x), want = std::round(x);
    if (std::isnan(want)) return std::isnan(got);
    return got == want && std::signbit(got) == std::signbit(want);
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Adding 0.5 to 0.49999999999999994 gives 1.0 in doubles, so a plain floor(x + 0.5) would fail
  // here. From 0x1p52 on, doubles have no fraction left to round.
  for (double x : {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994,
                   -0.49999999999999994, 0.3, -0.3, 99.5, 100.49999999999999, 1e-300, -1e-300,
                   4503599627370495.5, -4503599627370495.5, 0x1p52, 0x1p52 + 1, 0x1p53 + 2, 1e300,
                   -1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::denorm_min()}) {
    EXPECT_TRUE(same(x)) << std::hexfloat << x;
  }
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> scores(-200.0, 200.0);
  for (int i = 0; i < 200'000; ++i) {
    const double x = scores(random);
    ASSERT_TRUE(same(x)) << std::hexfloat << x;
    const double half = std::floor(x) + 0.5;  // the ties and their neighbours
    ASSERT_TRUE(same(half) && same(std::nextafter(half, 0.0)) && same(std::nextafter(half, 300.0)))
        << std::hexfloat << half;
  }
}

}  // namespace
}  // namespace orvanta
