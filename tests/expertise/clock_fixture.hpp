#pragma once

// Pins the program's clock to 2026-06-15 12:00 in the tests' zone
// (America/Chicago, UTC-5 in June) for the length of a test.

#include <gtest/gtest.h>

#include <chrono>

#include "core/clock.hpp"

namespace orvanta::test_support {

inline constexpr const char* kPinnedNowISO = "2026-06-15T12:00:00-05:00";

class PinnedClock : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace std::chrono;
    clock::setFixed(sys_days{year{2026} / June / 15} + hours{17});
  }
  void TearDown() override { clock::clearFixed(); }
};

}  // namespace orvanta::test_support
