#pragma once

#include <chrono>
#include <string>

namespace orvanta {

// A duration as messages and the log write it: "0s", "850ms", "1.234s",
// "1m2.345s", "2h0m1s"; below a second in the largest whole unit with up to
// three decimals ("1.5ms", "250µs", "12ns").
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace orvanta
