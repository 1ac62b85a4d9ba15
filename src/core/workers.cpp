/*
 * Hands out indexes through one shared counter, so a slow task holds up its own thread alone.
 */
#include "core/workers.hpp"

namespace orvanta {

void forEachOnWorkers(std::size_t count, std::size_t maxWorkers,
                      const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < count;) task(i);
  };
  // Declared last, so the threads join before next and work are destroyed.
  std::vector<std::jthread> workers;
  for (std::size_t k = 0; k < std::min(maxWorkers, count); ++k) workers.emplace_back(work);
}

}  // namespace orvanta
