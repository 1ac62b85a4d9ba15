/*
 * Spreads work items over threads while the calling thread waits and reports progress. Workers
 * claim indices from one atomic counter, run the item, then count it as done. They signal at
 * progress steps and when they end, and the caller returns after the last one has ended.
 */
#include "matching/item_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvanta {
namespace {

// What workers share with the reporting thread. Workers touch the mutex only
// at a progress step and when they end, never per item.
struct PoolShared {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::mutex mu;
  std::condition_variable wake;
  // A counter, not a flag, so the waiting thread can tell new signals from those it has seen.
  std::size_t signals = 0;  // mu
  std::size_t ended = 0;    // mu
};

void signal(PoolShared& s, bool workerEnded) {
  {
    std::lock_guard lock(s.mu);
    ++s.signals;
    if (workerEnded) ++s.ended;
  }
  s.wake.notify_one();
}

// A cancel is noticed between items, so an item already taken is finished and counted. isStep is
// also called here, on several threads at once.
void workerLoop(const ItemPool& pool, PoolShared& s) {
  while (!(pool.cancelled && pool.cancelled())) {
    const std::size_t i = s.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= pool.items) break;
    pool.work(i);
    const std::size_t count = s.done.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (pool.isStep && pool.isStep(count)) signal(s, false);
  }
  signal(s, true);
}

// Reports every step in (from, to], in order.
std::size_t reportSteps(const ItemPool& pool, std::size_t from, std::size_t to) {
  if (!pool.isStep || !pool.report) return to;
  for (std::size_t c = from + 1; c <= to; ++c) {
    if (pool.isStep(c)) pool.report(c);
  }
  return to;
}

}  // namespace

std::size_t runItemPool(const ItemPool& pool) {
  if (pool.items == 0) return 0;
  PoolShared s;
  // With 8 workers and 3 items this gives 3 threads; a request for 0 gives 1.
  const std::size_t workers = std::clamp<std::size_t>(pool.workers, 1, pool.items);
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&pool, &s] { workerLoop(pool, s); });
  }
  std::size_t reported = 0;
  std::size_t seenSignals = 0;
  std::unique_lock lock(s.mu);
  while (true) {
    s.wake.wait(lock, [&] { return s.signals != seenSignals; });
    seenSignals = s.signals;
    // Read before `done` is loaded: once all have ended the count is final, so the last report
    // misses no step.
    const bool allEnded = s.ended == workers;
    // Reports run unlocked, so a slow one does not block workers that signal.
    lock.unlock();
    reported = reportSteps(pool, reported, s.done.load(std::memory_order_acquire));
    if (allEnded) break;
    lock.lock();
  }
  threads.clear();  // joins
  return s.done.load();
}

}  // namespace orvanta
