/*
 * Checks the conversions between cell values, numbers, text and dates through tables of inputs and
 * exact results. numberFloat decides whether a value can be a number at all, and valueText and
 * plainNumber write values out in two different styles. parseExcelTime and excelSerial are tested
 * as a pair, the first giving the time and the second its day count. An empty optional means that
 * the input is refused.
 */
#include "xlsx/xlsx_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvanta {
namespace {

struct NumberCase {
  const char* name;
  xlsxValue value;
  // Empty when the value has to stay text or is absent; this differs from a result of 0.
  std::optional<double> expected;
};

TEST(NumberFloat, AcceptsNumbersAndNumericTextOnly) {
  // Commas are dropped and outer spaces trimmed before the text is read, so "1,500,000" gives
  // 1500000 while ",," leaves nothing to read. A boolean is not taken as 1 or 0. The float 2.5f is
  // exact in binary, so it can be compared with 2.5 directly.
  const NumberCase cases[] = {
      {"int", xlsxValue(42), 42.0},
      {"negative int64", xlsxValue(std::int64_t{-7}), -7.0},
      {"unsigned", xlsxValue(std::uint64_t{18}), 18.0},
      {"double", xlsxValue(0.85), 0.85},
      {"float", xlsxValue(2.5f), 2.5},
      {"text with thousands commas", xlsxValue("1,500,000"), 1500000.0},
      {"trimmed text", xlsxValue("  12.5\t"), 12.5},
      {"text with plus sign", xlsxValue("+3"), 3.0},
      {"text with exponent", xlsxValue("1e3"), 1000.0},
      {"dollar sign", xlsxValue("$1,500"), std::nullopt},
      {"empty text", xlsxValue(""), std::nullopt},
      {"only commas", xlsxValue(",,"), std::nullopt},
      {"words", xlsxValue("about 5"), std::nullopt},
      {"double sign", xlsxValue("+-3"), std::nullopt},
      {"boolean", xlsxValue(true), std::nullopt},
      {"absent", xlsxValue(), std::nullopt},
      // A spreadsheet cannot hold these: they stay text.
      {"NaN text", xlsxValue("NaN"), std::nullopt},
      {"Inf text", xlsxValue("Inf"), std::nullopt},
      {"infinity text", xlsxValue("-infinity"), std::nullopt},
      {"out of range text", xlsxValue("1e400"), std::nullopt},
      {"NaN double", xlsxValue(std::nan("")), std::nullopt},
      {"infinite double", xlsxValue(std::numeric_limits<double>::infinity()), std::nullopt},
      {"infinite float", xlsxValue(-std::numeric_limits<float>::infinity()), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberFloat(c.value), c.expected) << c.name;
  }
}

TEST(ValueText, WritesEachKindInItsTextForm) {
  // The largest unsigned value does not fit a signed 64-bit integer and must not turn into -1.
  // Doubles change to an exponent for large and small magnitudes: 123456 is plain but 1000000 is
  // "1e+06", and 0.0001 is plain but 2.5e-5 is not. The float gives "0.1" rather than the longer
  // digits it would show once widened to double.
  const std::pair<xlsxValue, const char*> cases[] = {
      {xlsxValue("as is "), "as is "},
      {xlsxValue(-12), "-12"},
      {xlsxValue(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {xlsxValue(true), "true"},
      {xlsxValue(false), "false"},
      {xlsxValue(1000000.0), "1e+06"},
      {xlsxValue(123456.0), "123456"},
      {xlsxValue(2.5e-5), "2.5e-05"},
      {xlsxValue(0.0001), "0.0001"},
      {xlsxValue(0.85), "0.85"},
      {xlsxValue(1234567.5), "1.2345675e+06"},
      {xlsxValue(0.1f), "0.1"},
      {xlsxValue(), ""},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(valueText(value), expected) << expected;
}

TEST(PlainNumber, WritesShortestDecimalWithoutExponent) {
  EXPECT_EQ(plainNumber(1500000), "1500000");
  EXPECT_EQ(plainNumber(0.85), "0.85");
  // The same kind of value would get an exponent from valueText; here all zeros are written out,
  // 21 of them after the 1.
  EXPECT_EQ(plainNumber(1e21), "1000000000000000000000");
  EXPECT_EQ(plainNumber(-7.7825e20), "-778250000000000000000");
  EXPECT_EQ(plainNumber(1e-7), "0.0000001");
  EXPECT_EQ(plainNumber(2.5e-7), "0.00000025");
  EXPECT_EQ(plainNumber(-3), "-3");
}

struct TimeCase {
  const char* text;
  std::optional<double> serial;  // excelSerial of the parsed time
};

TEST(ParseExcelTime, ReadsTheFiveFormsAndGivesTheirSerial) {
  // The whole part counts days from 1899-12-30, which is 0, and the fraction is the share of the
  // day: 18:00 gives 0.75. Before that date the time still counts forward, so noon on 1899-12-29
  // is -1 + 0.5 = -0.5. Dates missing from the calendar are refused rather than rolled over into
  // the next month.
  const TimeCase cases[] = {
      {"2025-03-01", 45717.0},
      {"  2025-03-01 ", 45717.0},
      {"2025-03-01 12:00", 45717.5},
      {"2025-03-01 18:00:00", 45717.75},
      // A time with an offset is the wall-clock it reads there.
      {"2025-03-01T10:00:00-05:00", 45717.0 + 10.0 / 24},
      {"2025-03-01T10:00:00Z", 45717.0 + 10.0 / 24},
      {"2025-03-01T10:00:00.5+01:00", 45717.0 + (10 * 3600 + 0.5) / 86400},
      {"2025-03-01T23:30:00-05:00", 45717.0 + 23.5 / 24},  // keeps its day
      {"2025-03-01T00:30:00+14:00", 45717.0 + 0.5 / 24},
      {"1899-12-30", 0.0},
      {"1899-12-29 12:00", -0.5},
      {"2024-02-29", 45351.0},
      {"March 1", std::nullopt},
      {"", std::nullopt},
      {"2025-02-30", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2025-3-1", std::nullopt},
      {"2025-03-01T10:00:00", std::nullopt},  // RFC 3339 needs a zone
      {"2025-03-01 24:00", std::nullopt},
      {"2025-03-01 10:60", std::nullopt},
      {"2025-03-01 10", std::nullopt},
      {"2025-03-01T10:00:00.1234567890Z", std::nullopt},  // more than 9 fraction digits
      {"2025-03-01T10:00:00+24:00", std::nullopt},
      {"2025-03-01x", std::nullopt},
  };
  for (const auto& c : cases) {
    auto t = parseExcelTime(c.text);
    // Comparing the two states first makes it certain that, once t holds a time, c.serial can be
    // dereferenced as well.
    ASSERT_EQ(t.has_value(), c.serial.has_value()) << c.text;
    if (t) {
      // The fractions are not exact in binary, so a difference of 1e-9 days is allowed, which is
      // less than a tenth of a millisecond.
      EXPECT_NEAR(excelSerial(*t), *c.serial, 1e-9) << c.text;
    }
  }
}

}  // namespace
}  // namespace orvanta
