#pragma once

#include <cstddef>

namespace orvanta {

// The processors this process may run on (its affinity mask), at least 1.
std::size_t availableProcessors();

// The size of a scoring pool: the processors, one left free from six on,
// within 2..12, no more than a positive job count, at least 1.
std::size_t matchingWorkersFor(std::size_t jobs, std::size_t processors);
// matchingWorkersFor with availableProcessors.
std::size_t matchingWorkers(std::size_t jobs);

}  // namespace orvanta
