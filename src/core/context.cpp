/*
 * Sleeps by waiting on a private condition variable, which ends at the time limit or a stop
 * request.
 */
#include "core/context.hpp"

#include <condition_variable>
#include <mutex>

namespace orvanta {

bool sleepFor(const Context& ctx, std::chrono::steady_clock::duration d) {
  auto until = std::chrono::steady_clock::now() + d;
  bool cutByDeadline = false;
  if (auto dl = ctx.deadline(); dl && *dl < until) {
    until = *dl;
    cutByDeadline = true;
  }
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  std::stop_token token = ctx.token();
  // The predicate stays false, so a spurious wake-up resumes the wait.
  cv.wait_until(lock, token, until, [] { return false; });
  if (token.stop_requested()) return false;
  return !cutByDeadline;
}

}  // namespace orvanta
