/*
 * Checks how a query is split into distinct lower-case words, and that the list stops growing at
 * its limit.
 */
#include "core/search_terms.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta {
namespace {

// Runs of blanks and tabs separate words without producing empty ones.
TEST(SearchTerms, DistinctLowerCasedWordsInTheirFirstOrder) {
  EXPECT_EQ(searchTerms("  Coral  REEF coral\tgenomics "),
            (std::vector<std::string>{"coral", "reef", "genomics"}));
  EXPECT_TRUE(searchTerms(" \t ").empty());
}

// A pasted page keeps its first 32 distinct words; repeats do not count
// against the limit.
TEST(SearchTerms, KeepAtMost32DistinctWords) {
  std::string query = "alpha alpha ";
  // "alpha" counts once, so w0 to w30 fill the other 31 places and w31 to w39 are dropped.
  for (int i = 0; i < 40; ++i) query += "w" + std::to_string(i) + " ";
  std::vector<std::string> terms = searchTerms(query);
  ASSERT_EQ(terms.size(), kMaxSearchTerms);
  EXPECT_EQ(terms.front(), "alpha");
  EXPECT_EQ(terms.back(), "w30");
  EXPECT_TRUE(
      containsEveryTerm("alpha w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 "
                        "w17 w18 w19 w20 w21 w22 w23 w24 w25 w26 w27 w28 w29 w30",
                        terms));
}

}  // namespace
}  // namespace orvanta
