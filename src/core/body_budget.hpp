#pragma once

// The memory that the request bodies a server holds may take together:
// clients that each announce a large upload and then stall must not be able
// to make the program take more than this, however many they are.

#include <atomic>
#include <cstdint>

namespace orvanta {

class BodyBudget {
 public:
  explicit BodyBudget(std::uint64_t total) : total_(total) {}

  // Takes n bytes; false, taking none, when they do not fit.
  bool take(std::uint64_t n) {
    std::uint64_t used = used_.load();
    do {
      if (n > total_ - used) return false;
    } while (!used_.compare_exchange_weak(used, used + n));
    return true;
  }
  void give(std::uint64_t n) { used_.fetch_sub(n); }
  std::uint64_t inUse() const { return used_.load(); }

 private:
  const std::uint64_t total_;
  std::atomic<std::uint64_t> used_{0};
};

// One request body's part of a budget, given back when the body is freed.
class BodyShare {
 public:
  BodyShare() = default;
  ~BodyShare() { release(); }
  BodyShare(const BodyShare&) = delete;
  BodyShare& operator=(const BodyShare&) = delete;

  // Grows the part to n bytes in all; false, leaving it as it was, when the
  // budget has no room for the rest.
  bool growTo(BodyBudget& budget, std::uint64_t n) {
    if (n <= held_) return true;
    if (!budget.take(n - held_)) return false;
    budget_ = &budget;
    held_ = n;
    return true;
  }
  void release() {
    if (budget_) budget_->give(held_);
    budget_ = nullptr;
    held_ = 0;
  }

 private:
  BodyBudget* budget_ = nullptr;
  std::uint64_t held_ = 0;
};

}  // namespace orvanta
