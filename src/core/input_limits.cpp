/*
 * Checks texts and amounts against fixed limits and words the refusals. Each check returns the
 * message of the first rule broken, or nullopt when the value passes, and changes nothing itself.
 */
#include "core/input_limits.hpp"

#include <fmt/format.h>

#include <cmath>

#include "core/text.hpp"

namespace orvanta {
namespace {

struct TextRule {
  std::size_t maxChars;
  bool plainName;  // control and bidirectional characters refused
};

// Indexed by TextKind.
constexpr TextRule kTextRules[] = {
    {kShortTextMaxChars, false},  // Line
    {kShortTextMaxChars, true},   // Name
    {kLongTextMaxChars, false},   // Long
};

// A limit as the messages write it: 2,000 and 20,000.
std::string groupedDigits(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right, so the places still to come do not shift: "20000" gets its comma at 2
  // and becomes "20,000", then the loop ends.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace

std::optional<std::string> textProblem(TextKind kind, std::string_view field,
                                       std::string_view value) {
  // The kind's value is the row number: the table must keep the order of TextKind and have a row
  // for every kind.
  const TextRule& rule = kTextRules[static_cast<std::size_t>(kind)];
  // Most texts are far shorter than the limit in bytes already.
  if (value.size() > rule.maxChars && countChars(value) > rule.maxChars) {
    return fmt::format("{} is too long ({} character maximum)", field,
                       groupedDigits(rule.maxChars));
  }
  if (rule.plainName && hasControlOrBidiChar(value)) {
    return fmt::format("{} must not contain control characters", field);
  }
  return std::nullopt;
}

std::optional<std::string> firstTextProblem(std::initializer_list<CheckedText> texts) {
  for (const CheckedText& text : texts) {
    if (auto problem = textProblem(text.kind, text.field, text.value)) return problem;
  }
  return std::nullopt;
}

std::optional<std::string> moneyProblem(std::string_view field, double dollars, bool whole) {
  // Must come first: NaN compares false with the bound and would pass that check.
  if (!std::isfinite(dollars)) return notANumberProblem(field);
  if (std::fabs(dollars) > kMaxMoneyDollars) {
    const std::string bound = groupedDigits(static_cast<std::uint64_t>(kMaxMoneyDollars));
    return fmt::format("{} must be between -{} and {} dollars", field, bound, bound);
  }
  // trunc drops the fraction towards zero, so -2.5 differs from -2 and is refused, while -3.0
  // passes.
  if (whole && dollars != std::trunc(dollars)) {
    return fmt::format("{} must be a whole number of dollars", field);
  }
  return std::nullopt;
}

std::string notANumberProblem(std::string_view field) {
  return fmt::format("{} is not a number", field);
}

std::string missingRecordProblem(std::string_view field, std::string_view record) {
  return fmt::format("{}: no {}; reload the page", field, record);
}

}  // namespace orvanta
