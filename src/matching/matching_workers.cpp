/*
 * Sizes the scoring pool from the usable processors and the job count, then runs indexed tasks on
 * it.
 */
#include "matching/matching_workers.hpp"

#include <algorithm>
#include <thread>

#include "core/workers.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

namespace orvanta {

std::size_t availableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
#endif
  // Also reached when the affinity call fails; hardware_concurrency may return 0, hence the floor.
  return std::max(1u, std::thread::hardware_concurrency());
}

// 16 processors give 15, then 12; 8 give 7; 1 gives 2. The job cap comes after the clamp, so it
// can go below 2, and zero jobs means no cap.
std::size_t matchingWorkersFor(std::size_t jobs, std::size_t processors) {
  std::size_t w = processors;
  if (w >= 6) --w;
  w = std::clamp<std::size_t>(w, 2, 12);
  if (jobs > 0 && jobs < w) w = jobs;
  return std::max<std::size_t>(w, 1);
}

std::size_t matchingWorkers(std::size_t jobs) {
  return matchingWorkersFor(jobs, availableProcessors());
}

void forEachOnMatchingWorkers(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 1) {
    task(0);
  } else if (count > 1) {
    forEachOnWorkers(count, matchingWorkers(count), task);
  }
}

}  // namespace orvanta
