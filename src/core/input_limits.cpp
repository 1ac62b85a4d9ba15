#include "core/input_limits.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace orvanta {
namespace {

// The limit as the messages write it: 2,000 and 20,000.
std::string groupedDigits(std::size_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::optional<std::string> lengthProblem(std::string_view field, std::string_view value,
                                         std::size_t maxChars) {
  // Most texts are far shorter than the limit in bytes already.
  if (value.size() <= maxChars || countChars(value) <= maxChars) return std::nullopt;
  return fmt::format("{} is too long ({} character maximum)", field, groupedDigits(maxChars));
}

}  // namespace

std::optional<std::string> shortTextProblem(std::string_view field, std::string_view value) {
  return lengthProblem(field, value, kShortTextMaxChars);
}

std::optional<std::string> nameTextProblem(std::string_view field, std::string_view value) {
  if (auto problem = shortTextProblem(field, value)) return problem;
  if (hasControlChar(value)) return fmt::format("{} must not contain control characters", field);
  return std::nullopt;
}

std::optional<std::string> longTextProblem(std::string_view field, std::string_view value) {
  return lengthProblem(field, value, kLongTextMaxChars);
}

}  // namespace orvanta
