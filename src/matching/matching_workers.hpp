#pragma once

#include <cstddef>
#include <functional>

namespace orvanta {

// The processors this process may run on (its affinity mask), at least 1.
std::size_t availableProcessors();

// The size of a scoring pool: the processors, one left free from six on,
// within 2..12, no more than a positive job count, at least 1.
std::size_t matchingWorkersFor(std::size_t jobs, std::size_t processors);
// matchingWorkersFor with availableProcessors.
std::size_t matchingWorkers(std::size_t jobs);

// Runs task(i) for every index below count: on the caller's thread for one,
// else on a pool of matchingWorkers(count) threads. Tasks must not throw.
void forEachOnMatchingWorkers(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace orvanta
