#pragma once

#include <chrono>
#include <optional>
#include <stop_token>

#include "core/error.hpp"

namespace orvanta {

// A cancellable context: the job's stop token plus an optional deadline.
// Copies share the stop token; withTimeout() narrows the deadline only.
class Context {
 public:
  using Steady = std::chrono::steady_clock;

  Context() = default;
  explicit Context(std::stop_token token) : token_(std::move(token)) {}

  // A context that is never cancelled and has no deadline.
  static Context background() { return Context(); }

  Context withTimeout(Steady::duration d) const { return withDeadline(Steady::now() + d); }
  Context withDeadline(Steady::time_point t) const {
    Context c = *this;
    if (!c.deadline_ || t < *c.deadline_) c.deadline_ = t;
    return c;
  }

  const std::stop_token& token() const { return token_; }
  std::optional<Steady::time_point> deadline() const { return deadline_; }
  bool cancelled() const { return token_.stop_requested(); }
  bool expired() const { return deadline_ && Steady::now() >= *deadline_; }

  // The error that ends work under this context, if any: cancellation first.
  std::optional<Error> err() const {
    if (cancelled()) return Error::cancelled();
    if (expired()) return Error::deadline();
    return std::nullopt;
  }

 private:
  std::stop_token token_;
  std::optional<Steady::time_point> deadline_;
};

// Sleeps for d, waking early when the context is cancelled or its deadline
// passes. Returns false when it woke early for that reason.
bool sleepFor(const Context& ctx, std::chrono::steady_clock::duration d);

}  // namespace orvanta
