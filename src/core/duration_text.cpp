/*
 * Turns a signed nanosecond count into short text by splitting off the sign, then using a single
 * unit below one second and hours, minutes and seconds from there up.
 */
#include "core/duration_text.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>

namespace orvanta {

namespace {

// whole.fraction with the fraction's trailing zeros and a bare point removed.
std::string decimal(std::uint64_t value, std::uint64_t unit, int digits) {
  std::string text = std::to_string(value / unit);
  // Padding keeps the fraction's place value: 1050 over 1000 leaves 50, padded to "050", so the
  // text is "1.05" and not "1.5".
  std::string fraction = fmt::format("{:0{}}", value % unit, digits);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

}  // namespace

std::string formatDuration(std::chrono::nanoseconds d) {
  const std::int64_t count = d.count();
  if (count == 0) return "0s";
  const std::string sign = count < 0 ? "-" : "";
  // Negating as unsigned also handles the smallest int64 count, whose positive value does not fit
  // the signed type.
  const std::uint64_t ns =
      count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  constexpr std::uint64_t kMicro = 1000, kMilli = 1000000, kSecond = 1000000000;
  if (ns < kMicro) return sign + std::to_string(ns) + "ns";
  if (ns < kMilli) return sign + decimal(ns, kMicro, 3) + "µs";
  if (ns < kSecond) return sign + decimal(ns, kMilli, 6) + "ms";
  const std::uint64_t hours = ns / (3600 * kSecond);
  const std::uint64_t minutes = ns / (60 * kSecond) % 60;
  const std::string seconds = decimal(ns % (60 * kSecond), kSecond, 9) + "s";
  if (hours > 0)
    return sign + std::to_string(hours) + "h" + std::to_string(minutes) + "m" + seconds;
  if (minutes > 0) return sign + std::to_string(minutes) + "m" + seconds;
  return sign + seconds;
}

}  // namespace orvanta
