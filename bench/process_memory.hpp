#pragma once

// Resident memory of the benchmark's own process, from /proc/self/status.

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace bench_support {

// A "Vm...:" line of the status file in KiB; 0 when absent.
inline long statusKiB(std::string_view key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

// Resets the peak resident size (VmHWM) to the current one.
inline void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench_support
