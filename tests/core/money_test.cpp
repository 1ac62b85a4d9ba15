/*
 * Table tests for reading money text into whole dollars and for printing whole dollars as a short
 * label. Text that parseMoney cannot read or fit gives 0, which moneyLabel prints as "Not stated".
 */
#include "core/money.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace orvanta {
namespace {

// The fraction is cut only after the suffix is applied, and the scaling must be exact: in doubles,
// 2.01 times 1,000,000 falls just below 2,010,000 and would be cut to 2,009,999.
TEST(ParseMoney, ReadsAmountsWithSuffixes) {
  struct Case {
    const char* name;
    std::string input;
    std::int64_t want;
  };
  const Case cases[] = {
      {"millions", "$1.5M", 1'500'000},
      {"thousands_separator", "2,500", 2'500},
      {"billions_lower_case", "$3.2b", 3'200'000'000},
      {"thousands_suffix", "12k", 12'000},
      {"word", "TBD", 0},
      {"cents_truncated", "1,234.99", 1'234},
      {"exact_scaling_millions", "$2.01M", 2'010'000},
      {"exact_scaling_thousands", "2.01k", 2'010},
      {"blank_before_suffix", " $ 4.5 M ", 4'500'000},
      {"exponent", "1.5e3", 1'500},
      {"negative_truncates_toward_zero", "-2.7", -2},
      {"leading_dot", ".5k", 500},
      {"only_one_suffix_letter", "1mk", 0},
      {"empty", "", 0},
      {"infinity_word", "inf", 0},
      {"nan_word", "NaN", 0},
      {"hex_float", "0x10", 0},
      {"trailing_text", "5 million", 0},
      {"largest_value", "9223372036854775807", INT64_MAX},
      {"smallest_value", "-9223372036854775808", INT64_MIN},
      {"overflow", "9223372036854775808", 0},
      {"overflow_by_suffix", "$10000000000B", 0},
      {"huge_exponent", "1e999999999999999999999", 0},
      {"tiny_exponent", "1e-999999999999999999999", 0},
      {"zero_with_huge_exponent", "0e999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parseMoney(c.input), c.want) << c.name;
}

// Exact ties go to the even digit: 2,500 is 2.5K and prints $2K, while 3,500 prints $4K. 1.05 is
// stored slightly high and gives 1.1; 2.05 is stored slightly low and gives 2.0. The unit is
// chosen before rounding, hence $1000K for 999,999.
TEST(MoneyLabel, RoundsThePrintedBinaryValue) {
  struct Case {
    std::int64_t dollars;
    const char* want;
  };
  const Case cases[] = {
      {0, "Not stated"},
      {-5, "Not stated"},
      {999, "$999"},
      {1'000, "$1K"},
      {1'500, "$2K"},
      {2'500, "$2K"},
      {3'500, "$4K"},
      {999'499, "$999K"},
      {999'999, "$1000K"},
      {1'000'000, "$1.0M"},
      {1'050'000, "$1.1M"},
      {1'250'000, "$1.2M"},
      {1'350'000, "$1.4M"},
      {999'999'999, "$1000.0M"},
      {2'000'000'000, "$2.0B"},
      {2'050'000'000, "$2.0B"},
      {INT64_MAX, "$9223372036.9B"},
  };
  for (const auto& c : cases) EXPECT_EQ(moneyLabel(c.dollars), c.want) << c.dollars;
}

}  // namespace
}  // namespace orvanta
