/*
 * Pins down how loosely typed JSON values are read: which kind each JSON value is kept as, and how
 * a value of one kind is then turned into text, a 64-bit integer or a list of names. Values come
 * either from real JSON through parsed() or straight from the LooseValue factories, which reach
 * forms that JSON text can't carry, such as NaN. The conversions report no errors, so the tables
 * fix what unusable input gives instead: an empty string, 0 or an empty list.
 */
#include "funding/loose_json.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvanta {
namespace {

LooseValue parsed(std::string_view json) {
  auto value = parseLooseJSON(json);
  EXPECT_TRUE(value.has_value()) << json;
  // A failed parse is already recorded by the EXPECT, so a default value stands in and the calling
  // test runs on without reading an empty optional.
  return value ? *value : LooseValue{};
}

TEST(LooseJSON, KeepsEveryKindOfAReply) {
  LooseValue award =
      parsed(R"({"id":"2401","amount":1500000.0,"n":42,"big":18446744073709551615,"ok":true,)"
             R"("none":null,"pi":["Jane Doe",{"x":1}]})");
  EXPECT_EQ(award["id"].kind, LooseValue::Kind::Text);
  EXPECT_EQ(award["amount"].kind, LooseValue::Kind::Float);
  EXPECT_EQ(award["n"].kind, LooseValue::Kind::Integer);
  // 18446744073709551615 is above the signed 64-bit maximum, so it is kept as its digits rather
  // than rounded into a double.
  EXPECT_EQ(award["big"].kind, LooseValue::Kind::NumberLiteral);
  EXPECT_EQ(award["ok"].kind, LooseValue::Kind::Bool);
  EXPECT_EQ(award["none"].kind, LooseValue::Kind::Null);
  EXPECT_EQ(award["pi"].items.size(), 2u);
  EXPECT_TRUE(award["absent"].missing());
  // Input that breaks off in the middle of an object gives no value at all, not a partial one.
  EXPECT_FALSE(parseLooseJSON("{\"a\":").has_value());
}

TEST(LooseJSON, AnyStringOfEachKind) {
  struct Case {
    const char* name;
    LooseValue value;
    const char* want;
  } cases[] = {
      {"text trimmed", LooseValue::ofText("  Jane Doe \n"), "Jane Doe"},
      {"literal as written", LooseValue::ofLiteral("0012.50"), "0012.50"},
      {"float without exponent", LooseValue::ofFloat(1.5e6), "1500000"},
      {"float half", LooseValue::ofFloat(0.5), "0.5"},
      {"integer", LooseValue::ofInteger(-7), "-7"},
      {"list skips empties",
       LooseValue::ofList({LooseValue::ofText(" A "), LooseValue::ofText(""),
                           LooseValue::ofBool(true), LooseValue::ofInteger(3)}),
       "A; 3"},
      {"bool", LooseValue::ofBool(true), ""},
      {"missing", LooseValue{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(anyString(c.value), c.want) << c.name;
  // An object has no text of its own, and its members are not searched for any.
  EXPECT_EQ(anyString(parsed(R"({"a":1})")), "");
}

TEST(LooseJSON, ParseInt64LooseOfEachKind) {
  // Both ends are needed because numbers out of range stop at the nearest limit instead of
  // wrapping. 2^63 as a double is just one above kMax, and casting it without a check would be
  // undefined behaviour.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* name;
    LooseValue value;
    std::int64_t want;
  } cases[] = {
      {"dollars and commas", LooseValue::ofText(" $1,200 "), 1200},
      {"text fraction truncates", LooseValue::ofText("12.5"), 12},
      {"negative text", LooseValue::ofText("-12.9"), -12},
      {"text exponent", LooseValue::ofText("1.5e6"), 1500000},
      {"plus sign", LooseValue::ofText("+8"), 8},
      {"not a number", LooseValue::ofText("12 dollars"), 0},
      {"text NaN", LooseValue::ofText("NaN"), 0},
      {"text huge saturates", LooseValue::ofText("1e300"), kMax},
      {"text tiny", LooseValue::ofText("1e-400"), 0},
      {"negative huge saturates", LooseValue::ofText("-1e300"), kMin},
      {"literal integer", LooseValue::ofLiteral("250000"), 250000},
      {"literal fraction is no integer", LooseValue::ofLiteral("12.5"), 0},
      {"literal beyond 64 bits saturates", LooseValue::ofLiteral("18446744073709551615"), kMax},
      {"float truncates", LooseValue::ofFloat(-2.99), -2},
      {"float NaN", LooseValue::ofFloat(std::numeric_limits<double>::quiet_NaN()), 0},
      {"float infinity saturates", LooseValue::ofFloat(std::numeric_limits<double>::infinity()),
       kMax},
      {"float 2^63 saturates", LooseValue::ofFloat(9223372036854775808.0), kMax},
      {"bool", LooseValue::ofBool(true), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInt64Loose(c.value), c.want) << c.name;
}

TEST(LooseJSON, SplitInvestigatorNames) {
  using V = std::vector<std::string>;
  EXPECT_EQ(splitInvestigatorNames(LooseValue{}), V{});
  EXPECT_EQ(splitInvestigatorNames(LooseValue::ofText("  ")), V{});
  // Bars and semicolons part the names but commas do not, since "Doe, Jane" is one person. The
  // line break before the semicolon adds no empty name, and the repeated name is dropped.
  EXPECT_EQ(splitInvestigatorNames(LooseValue::ofText("Doe, Jane | Roe, John\n;Doe, Jane")),
            (V{"Doe, Jane", "Roe, John"}));
  // The entries of a list are split as well, and duplicates are dropped across entries: "Jane Doe"
  // comes from both and is kept once.
  EXPECT_EQ(splitInvestigatorNames(parsed(R"(["Jane Doe; John Roe", "Jane Doe"])")),
            (V{"Jane Doe", "John Roe"}));
}

}  // namespace
}  // namespace orvanta
