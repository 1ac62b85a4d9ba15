#pragma once

#include <chrono>
#include <functional>
#include <mutex>

#include "core/context.hpp"

namespace orvanta {

// The wait between a client's attempts, which tests may replace so that
// back-offs run without sleeping. Safe to use and replace from any thread.
class ReplaceableWait {
 public:
  // Returns false when the wait ended early.
  using Fn = std::function<bool(const Context&, std::chrono::nanoseconds)>;

  // sleepFor, or the replacement when one is set.
  bool operator()(const Context& ctx, std::chrono::nanoseconds d) const {
    Fn fn;
    {
      std::lock_guard lock(mu_);
      fn = fn_;
    }
    return fn ? fn(ctx, d) : sleepFor(ctx, d);
  }
  // An empty function restores sleepFor.
  void replace(Fn fn) {
    std::lock_guard lock(mu_);
    fn_ = std::move(fn);
  }

 private:
  mutable std::mutex mu_;
  Fn fn_;
};

}  // namespace orvanta
