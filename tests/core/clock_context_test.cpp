/*
 * Covers the two time tools that other code waits on: a clock that can be pinned, advanced and
 * released, and a context whose sleep ends early on cancellation or at its deadline. The pinned
 * clock is global state, so a test must clear it when done.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "core/clock.hpp"
#include "core/context.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

TEST(Clock, PinnedAdvancedAndCleared) {
  TimePoint pinned{std::chrono::seconds(1'000'000'000)};  // 2001-09-09
  clock::setFixed(pinned);
  EXPECT_EQ(clock::now(), pinned);
  clock::advance(90s);
  EXPECT_EQ(clock::now(), pinned + 90s);
  clock::clearFixed();
  // Twenty years after the pinned 2001 date falls in 2021, which the real clock has passed.
  EXPECT_GT(clock::now(), pinned + 24h * 365 * 20);  // the real clock again
}

TEST(Context, SleepWakesOnCancellation) {
  std::stop_source source;
  Context ctx(source.get_token());
  std::jthread canceller([&] {
    std::this_thread::sleep_for(20ms);
    source.request_stop();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleepFor(ctx, 60s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_TRUE(ctx.cancelled());
  ASSERT_TRUE(ctx.err().has_value());
  EXPECT_TRUE(ctx.err()->isCancelled());
  // Adding text to an error must keep its kind, or callers could no longer tell a cancellation.
  EXPECT_TRUE(ctx.err()->wrap("fetch page").isCancelled());
}

TEST(Context, DeadlineEndsSleepAndNarrowsOnly) {
  Context ctx = Context::background().withTimeout(10ms);
  EXPECT_FALSE(sleepFor(ctx, 60s));
  EXPECT_TRUE(ctx.expired());
  ASSERT_TRUE(ctx.err().has_value());
  EXPECT_TRUE(ctx.err()->isDeadline());

  Context wide = ctx.withTimeout(1h);
  // Asking for an hour cannot extend the 10 ms deadline already set.
  EXPECT_EQ(wide.deadline(), ctx.deadline());

  EXPECT_TRUE(sleepFor(Context::background(), 1ms));
  EXPECT_FALSE(Context::background().err().has_value());
}

}  // namespace
}  // namespace orvanta
