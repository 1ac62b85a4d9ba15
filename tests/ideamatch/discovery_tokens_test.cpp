#include "ideamatch/discovery_tokens.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvanta {
namespace {

using Tokens = std::vector<std::string>;

TEST(DiscoveryTokens, KeepsWhatTheIndexBuilderKeeps) {
  struct Case {
    const char* text;
    Tokens tokens;
  } cases[] = {
      {"COVID-19 AI 2020 in the lab", {"covid-19", "lab"}},
      {"The research PROJECT supports proposals", {}},
      {"Ünïcode ÉCOLES, naïve—robots; robots!", {"ünïcode", "écoles", "naïve", "robots", "robots"}},
      // A non-ASCII letter of two bytes is still one byte short of a token.
      {"é ée x-y", {"ée", "x-y"}},
      {"١٢٣ 123 12a ---", {"12a", "---"}},  // Arabic-Indic digits are digits too
      {"tab\tline\nbreak\xff"
       "bad",
       {"tab", "line", "break", "bad"}},
  };
  for (const auto& c : cases) EXPECT_EQ(discoveryTokens(c.text), c.tokens) << c.text;
  EXPECT_TRUE(isDiscoveryStopWord("supported"));
  EXPECT_FALSE(isDiscoveryStopWord("support-ed"));
}

TEST(DiscoveryTokens, FnvOneA32ReferenceValues) {
  // Published FNV-1a 32 test vectors; 2^32 - 1 leaves hashes below it as they are.
  EXPECT_EQ(discoveryHashToken("", 0xffffffffu), 0x811c9dc5u);
  EXPECT_EQ(discoveryHashToken("a", 0xffffffffu), 0xe40c292cu);
  EXPECT_EQ(discoveryHashToken("foobar", 0xffffffffu), 0xbf9cf968u);
  EXPECT_EQ(discoveryHashToken("foobar", 1024), 0xbf9cf968u % 1024);
}

TEST(DiscoveryTokens, QueryVectorWeighsTermFrequencyAndIdf) {
  discoveryQueryModel model;
  model.Dimension = 1u << 16;
  model.Idf.assign(model.Dimension, 0);  // no idf: weight 1
  const std::uint32_t coral = discoveryHashToken("coral", model.Dimension);
  const std::uint32_t reef = discoveryHashToken("reef", model.Dimension);
  ASSERT_NE(coral, reef);
  model.Idf[reef] = 2;
  // coral twice: 1 + ln 2; reef once with idf 2: 2.
  const discoveryVector vec = discoveryTextVector(model, "coral reef CORAL the");
  ASSERT_EQ(vec.size(), 2u);
  const double a = 1 + std::log(2.0), b = 2, length = std::sqrt(a * a + b * b);
  for (const auto& [feature, weight] : vec) {
    EXPECT_DOUBLE_EQ(weight, feature == coral ? a / length : b / length);
  }
  EXPECT_TRUE(discoveryTextVector(model, "the and 2024 ai").empty());
}

}  // namespace
}  // namespace orvanta
