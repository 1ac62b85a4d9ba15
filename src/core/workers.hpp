#pragma once

// Fixed pools of worker threads for fan-out work: each item runs on one of at
// most maxWorkers threads, which share nothing but what the task itself shares.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvanta {

// Runs task(i) for every i below count on min(count, maxWorkers) threads and
// returns when all are done. Tasks must not throw.
void forEachOnWorkers(std::size_t count, std::size_t maxWorkers,
                      const std::function<void(std::size_t)>& task);

// Runs produce(i) for every i below count on min(count, maxWorkers) threads
// and hands each result to consume on the calling thread, one at a time, in
// the order they finish. An exception of produce is rethrown here once every
// worker has stopped.
template <class T>
void collectOnWorkers(std::size_t count, std::size_t maxWorkers,
                      const std::function<T(std::size_t)>& produce,
                      const std::function<void(T)>& consume) {
  std::mutex mu;
  std::condition_variable ready;
  std::deque<std::optional<T>> results;
  std::exception_ptr failure;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < count;) {
      std::optional<T> result;
      try {
        result.emplace(produce(i));
      } catch (...) {
        std::lock_guard lock(mu);
        if (!failure) failure = std::current_exception();
      }
      std::lock_guard lock(mu);
      results.push_back(std::move(result));
      ready.notify_one();
    }
  };
  {
    std::vector<std::jthread> workers;
    for (std::size_t k = 0; k < std::min(maxWorkers, count); ++k) workers.emplace_back(work);
    for (std::size_t taken = 0; taken < count; ++taken) {
      std::unique_lock lock(mu);
      ready.wait(lock, [&] { return !results.empty(); });
      std::optional<T> result = std::move(results.front());
      results.pop_front();
      lock.unlock();
      if (result && !failure) consume(std::move(*result));
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace orvanta
