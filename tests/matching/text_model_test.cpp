/*
 * Pins the exact results of the text matching model: tokens, term counts, weighted vectors,
 * cosine, the score from 0 to 100 and the domains found by keyword. The table-driven suites pair
 * an input with its expected result, so a changed rule fails under the name of its case. Two parts
 * compare against a reference written here instead: the token scanner against an RE2 pattern, and
 * the score against the exponential curve it stands for. Random inputs come from constant seeds,
 * so a failure can be repeated.
 */
#include "matching/text_model.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "matching/token_scanner.hpp"

namespace orvanta {
namespace {

using Tokens = std::vector<std::string>;

struct TokenCase {
  // Becomes the suffix of the test name, so it must be unique in its suite and hold only letters,
  // digits and underscores.
  const char* name;
  std::string text;
  Tokens want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TokenCase; without it a failing case prints as raw bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenSequenceTest : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenSequenceTest, GivesExactTokens) {
  EXPECT_EQ(tokenSequence(GetParam().text), GetParam().want);
}

// Single tokens come first in text order, then the bigrams. A match needs a letter and two more
// allowed characters, so "9to5" gives to5 and "don't" gives only don. Edge characters are trimmed
// before the length and stop list are checked: "A.I." becomes a.i, while "a--" shrinks to one
// letter and is dropped. Bigrams join surviving neighbours, so "quantum and the networks" gives
// quantum_networks, but equal neighbours give none. In UnderscoreSplits, under_score is such a
// bigram, not the input kept whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenSequenceTest,
    testing::Values(
        TokenCase{"QuantumExample",
                  "Quantum computing algorithms for quantum networks",
                  {"quantum", "comput", "algorithms", "quantum", "networks", "quantum_comput",
                   "comput_algorithms", "algorithms_quantum", "quantum_networks"}},
        TokenCase{"HyphenStaysOneToken",
                  "Learning-based control",
                  {"learning-bas", "control", "learning-bas_control"}},
        TokenCase{"EqualNeighboursNoBigram",
                  "Data data studies",
                  {"data", "data", "study", "data_study"}},
        TokenCase{"EqualAfterStemmingNoBigram", "testing tested", {"test", "test"}},
        TokenCase{"Empty", "", {}}, TokenCase{"OnlyBlanks", " \t\n ", {}},
        TokenCase{"TooShort", "AI ML", {}}, TokenCase{"DotsTrimmed", "A.I.", {"a.i"}},
        TokenCase{"DigitsInside", "K-12", {"k-12"}},
        TokenCase{"TrimBothEndsThenTooShort", "a-- x#/.", {}},
        TokenCase{"TrimmedStopWord", "systems. program/ the", {}},
        TokenCase{"StopWordBeforeStemming", "systems system", {"system"}},
        TokenCase{"BigramSpansDroppedWords",
                  "quantum and the networks",
                  {"quantum", "networks", "quantum_networks"}},
        TokenCase{"PlusNotTrimmed", "C++ code c#", {"c++", "code", "c++_code"}},
        TokenCase{"SlashKept", "and/or", {"and/or"}},
        TokenCase{"UnderscoreSplits", "under_score", {"under", "score", "under_score"}},
        TokenCase{"ApostropheSplits", "don't", {"don"}},
        TokenCase{"StartsAtLetter",
                  "2024 9to5 x86-64 covid-19.",
                  {"to5", "x86-64", "covid-19", "to5_x86-64", "x86-64_covid-19"}},
        TokenCase{"NonAsciiLetterBreaksWord", "café naïve", {"caf"}},
        TokenCase{
            "CombiningMarkBreaksWord", "re\u0301sume\u0301 data", {"sume", "data", "sume_data"}},
        TokenCase{"NonLatinScriptGivesNothing", "ΚΒΑΝΤΙΚΌΣ квантовый 量子", {}},
        TokenCase{"DottedCapitalILowersToAscii", "\u0130NTERNET", {"internet"}},
        TokenCase{"KelvinSignLowersToAscii", "\u212AELVIN", {"kelvin"}},
        TokenCase{"InvalidUtf8KeepsNeighbours",
                  "\xC3quantum\xFF data\xED\xA0\x80",
                  {"quantum", "data", "quantum_data"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct StemCase {
  const char* name;
  std::string word;
  std::string want;
};

void PrintTo(const StemCase& c, std::ostream* os) { *os << c.name; }

class StemmingTest : public testing::TestWithParam<StemCase> {};

TEST_P(StemmingTest, AppliesFirstMatchingRule) {
  EXPECT_EQ(tokenSequence(GetParam().word), Tokens{GetParam().want});
}

// Each rule has a minimum length: ies turns bodies (6 bytes) into body but leaves lies, ing
// shortens testing (7) but not string (6), and ed shortens tested (6) but not tired (5). Only the
// end of the word counts, so seedings, ending in s, stays whole and applied loses just ed.
INSTANTIATE_TEST_SUITE_P(Rules, StemmingTest,
                         testing::Values(StemCase{"IesLongEnough", "studies", "study"},
                                         StemCase{"IesSixBytes", "bodies", "body"},
                                         StemCase{"IesFiveBytesKept", "lies.", "lies"},
                                         StemCase{"IesBeatsEd", "allies", "ally"},
                                         StemCase{"IngSevenBytes", "testing", "test"},
                                         StemCase{"IngSixBytesKept", "string", "string"},
                                         StemCase{"IngFourBytesKept", "sing", "sing"},
                                         StemCase{"EdSixBytes", "tested", "test"},
                                         StemCase{"EdFiveBytesKept", "tired", "tired"},
                                         StemCase{"IedIsEdRule", "applied", "appli"},
                                         StemCase{"OnlyOnce", "seedings", "seedings"},
                                         StemCase{"StemAfterTrim", "testing--", "test"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TokenizeTest, CountsUnigramsAndBigrams) {
  TermMap want{{"data", 2}, {"study", 1}, {"data_study", 1}};
  EXPECT_EQ(tokenize("Data data studies"), want);
  EXPECT_TRUE(tokenize("").empty());
}

// The scanner replaces the regular expression; it must give the very same
// matches on anything, lower-cased or not.
const char* const kTokenPattern = "([A-Za-z][A-Za-z0-9+.#/-]{2,})";

// Each FindAndConsume stores the pattern's group in match and moves rest past it, so matches come
// left to right without overlap. The group must stay, as it is what fills match. The loop ends
// because a match takes at least three bytes.
std::vector<std::string> re2Matches(const std::string& text) {
  static const RE2 pattern(kTokenPattern);
  std::vector<std::string> out;
  re2::StringPiece rest(text);
  std::string match;
  while (RE2::FindAndConsume(&rest, pattern, &match)) out.push_back(match);
  return out;
}

std::vector<std::string> scannerMatches(const std::string& text) {
  std::vector<std::string> out;
  for (auto m : matching_detail::scanTokenMatches(text)) out.emplace_back(m);
  return out;
}

// Checks the text twice because lower-casing can create matches: the Kelvin sign is no ASCII
// letter, but it lowers to k, which can start a token.
void expectSameAsRe2(const std::string& text) {
  EXPECT_EQ(scannerMatches(text), re2Matches(text)) << testing::PrintToString(text);
  std::string lowered = toLowerUnicode(text);
  EXPECT_EQ(scannerMatches(lowered), re2Matches(lowered)) << testing::PrintToString(lowered);
}

TEST(TokenScannerTest, MatchesRe2OnTrickyInputs) {
  // Some literals are split because a hex escape swallows the hex digits after it: "\xFF" written
  // together with "def" would be one number. The strings holding a NUL byte pass their length, or
  // they would end at it. Pairs such as a1 and a12 sit on either side of the three-byte minimum.
  const std::vector<std::string> inputs = {"",
                                           "ab",
                                           "abc",
                                           "a1",
                                           "a12",
                                           "1ab",
                                           "9abc",
                                           "ab cd efg",
                                           "a-b",
                                           "-abc-",
                                           "a--",
                                           "a.b.c.",
                                           "K-12",
                                           "C++",
                                           "c#",
                                           "c#/.net",
                                           "x86_64",
                                           "e.g. i.e.",
                                           "don't",
                                           "o'reilly",
                                           "AB+",
                                           "a/b/c",
                                           "ab\u00e9cd",
                                           "\u00e9abc",
                                           "a\u0301bc",
                                           "ÄBC ÖDE",
                                           "\u0130stanbul",
                                           "\u212Aelvin",
                                           "ΑΒΓ abc",
                                           "日本語abc日本",
                                           "abc\xFF"
                                           "def",
                                           "\xC3"
                                           "abc",
                                           "\xED\xA0\x80xyz",
                                           "ab\tcd\nefg",
                                           "A#B#C",
                                           "zz++--..##//",
                                           "Z9",
                                           "Zz9",
                                           std::string("ab\0cd", 5),
                                           std::string("abc\0def", 7)};
  for (const auto& text : inputs) expectSameAsRe2(text);
}

TEST(TokenScannerTest, MatchesRe2OnRandomMixes) {
  // The lone bytes FF and C3 are not valid UTF-8, so random joins put broken sequences right
  // beside letters and digits.
  const std::vector<std::string> pieces = {
      "a", "Z", "q",      "1",      "0",      "+",      ".",    "#",    "/",  "-", " ",
      "_", "'", "\u00e9", "\u0301", "\u0130", "\u212A", "\xFF", "\xC3", "\t", "語"};
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = length(rng); n > 0; --n) text += pieces[pick(rng)];
    expectSameAsRe2(text);
  }
}

struct DomainCase {
  const char* name;
  std::string text;
  Tokens want;
};

void PrintTo(const DomainCase& c, std::ostream* os) { *os << c.name; }

class DomainHitsTest : public testing::TestWithParam<DomainCase> {};

TEST_P(DomainHitsTest, FindsDomainsSorted) {
  EXPECT_EQ(domainHits(GetParam().text), GetParam().want);
}

// Keywords are found as plain substrings of the lower-cased text, so Gridlock counts for Energy.
// One match does not hide another: "usable security" yields two domains. Blanks must agree
// exactly, so two blanks in "machine  learning" lose the AI domain. Results are sorted by name,
// not by position in the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DomainHitsTest,
    testing::Values(
        DomainCase{"SubstringWithoutBoundaries", "Gridlock", {"Energy"}},
        DomainCase{"NoKeyword", "zzz", {}}, DomainCase{"Empty", "", {}},
        DomainCase{"SeveralSorted",
                   "Machine Learning for CLIMATE and Qubit design",
                   {"AI / Machine Learning", "Education / Workforce", "Environment", "Quantum"}},
        DomainCase{"KeywordAtEnd", "xx HPC", {"Computing Systems"}},
        DomainCase{"KeywordInsideKeyword",
                   "usable security",
                   {"Cybersecurity", "Human-Centered Computing"}},
        DomainCase{"HyphenatedKeyword", "Post-Quantum cryptography", {"Quantum"}},
        DomainCase{"KeywordNeedsExactBlanks", "machine  learning", {"Education / Workforce"}},
        DomainCase{"UnicodeLowerCased", "\u0130OT sensors", {"Computing Systems"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the totals, so adding or dropping a keyword or domain means changing these numbers too.
TEST(DomainLexiconTest, HoldsThirteenDomainsAnd124Keywords) {
  size_t keywords = 0;
  for (const auto& domain : domainLexicon()) keywords += domain.keywords.size();
  EXPECT_EQ(domainLexicon().size(), 13u);
  EXPECT_EQ(keywords, 124u);
}

// The expected values match these weights before normalising: alpha 1 * 2 = 2, beta (1 + ln 2) *
// 1.25 = 2.1164, alpha_beta 1 * 1.25 * 1.15 = 1.4375. A term without an idf entry thus counts
// 1.25, and a bigram is raised by 1.15. Dividing by the vector's length, 3.2474, gives 0.6159,
// 0.6517 and 0.4427.
TEST(VectorizeTFTest, WeighsByLogCountIdfAndBigramBoostThenNormalises) {
  TermMap counts{{"alpha", 1}, {"beta", 2}, {"alpha_beta", 1}};
  TermMap idf{{"alpha", 2}};
  TermMap v = vectorizeTF(counts, idf);
  // Stops if a term is absent, since operator[] below would quietly insert it with weight 0.
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v["alpha"], 0.6158746231012426, 1e-15);
  EXPECT_NEAR(v["beta"], 0.65172898855143, 1e-15);
  EXPECT_NEAR(v["alpha_beta"], 0.4426598853540181, 1e-15);
}

// With every idf at 0 the vector has length 0, and dividing by it would give NaN, so the zeros
// come back undivided.
TEST(VectorizeTFTest, AllZeroWeightsReturnedAsTheyAre) {
  TermMap v = vectorizeTF({{"alpha", 1}, {"beta", 1}}, {{"alpha", 0}, {"beta", 0}});
  EXPECT_EQ(v, (TermMap{{"alpha", 0}, {"beta", 0}}));
  EXPECT_TRUE(vectorizeTF({}, {}).empty());
}

// The result is held between 0 and 1: the products 1 * -1 = -1 and 2 * 3 = 6 come out as 0 and 1.
// An empty side or no shared term gives exactly 0.
TEST(CosineTest, EdgeValues) {
  TermMap v = vectorize("Quantum computing for secure networks", {});
  EXPECT_EQ(cosine({}, v), 0);
  EXPECT_EQ(cosine(v, {}), 0);
  EXPECT_NEAR(cosine(v, v), 1, 1e-12);
  EXPECT_NEAR(cosine(v, vectorize("QUANTUM computing, for secure networks!", {})), 1, 1e-12);
  EXPECT_EQ(cosine(v, vectorize("coastal hazard mitigation", {})), 0);
  EXPECT_EQ(cosine({{"alpha", 1}}, {{"alpha", -1}}), 0);
  EXPECT_EQ(cosine({{"alpha", 2}}, {{"alpha", 3}}), 1);
}

TEST(CosineTest, SumsSharedTermsOnly) {
  TermMap a{{"alpha", 0.6}, {"beta", 0.8}};
  // Only beta is shared: 0.8 * 0.5 = 0.4. The squares of b add up to about 0.99999, so dividing by
  // the lengths would miss 0.4; cosine takes its inputs as already normalised.
  TermMap b{{"beta", 0.5}, {"gamma", 0.5}, {"delta", 0.7071}};
  EXPECT_DOUBLE_EQ(cosine(a, b), 0.4);
  EXPECT_DOUBLE_EQ(cosine(b, a), 0.4);
}

TEST(SimilarityScoreTest, ReferenceValues) {
  struct Case {
    double x;
    int want;
  };
  // The values follow 100 * (1 - exp(-3.4 * x)), rounded: 28.8 at 0.1 gives 29, and 96.7 at 1
  // gives 97. NaN scores 0, like any x not above 0.
  const Case cases[] = {{-1, 0},
                        {0, 0},
                        {0.05, 16},
                        {0.1, 29},
                        {0.2, 49},
                        {0.3, 64},
                        {0.5, 82},
                        {1, 97},
                        {40, 100},
                        {std::numeric_limits<double>::infinity(), 100},
                        {-std::numeric_limits<double>::infinity(), 0},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(similarityScore(c.x), c.want) << c.x;
}

// The score is read from a table of steps; it must be the curve's own score
// everywhere, above all right at each step, where the last bit decides.
TEST(SimilarityScore, EqualsTheCurveAtEveryStepAndBetween) {
  auto curve = [](double x) {
    // Negated so that NaN, for which x > 0 is false, also returns 0 and never reaches the cast to
    // int.
    if (!(x > 0)) return 0;
    return static_cast<int>(std::clamp(std::round(100 * (1 - std::exp(-3.4 * x))), 0.0, 100.0));
  };
  // Walks the given number of adjacent doubles down and up from x. An ASSERT leaves only this
  // lambda, so the caller goes on to its next point.
  auto around = [&](double x, int ulps) {
    double below = x, above = x;
    for (int i = 0; i < ulps; ++i) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, 2.0);
      ASSERT_EQ(similarityScore(below), curve(below)) << std::hexfloat << below;
      ASSERT_EQ(similarityScore(above), curve(above)) << std::hexfloat << above;
    }
  };
  // The first x of every score on (0, 1), found on the curve by bisection.
  for (int s = 1; s <= curve(std::nextafter(1.0, 0.0)); ++s) {
    // Keeps curve(lo) < s <= curve(hi), which holds at the start because the curve gives 0 at 0
    // and 97 at 1. The halving ends with lo and hi as neighbouring doubles, after which further
    // rounds change nothing. For s = 1 it ends near 0.00147, where the curve reaches 0.5 and
    // rounds up.
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
      const double mid = lo + (hi - lo) / 2;
      (curve(mid) >= s ? hi : lo) = mid;
    }
    EXPECT_EQ(similarityScore(hi), s);
    around(hi, 300);
  }
  for (int edge = 0; edge <= 1024; ++edge) around(edge / 1024.0, 40);
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 1'000'000; ++i) {
    const double x = unit(random);
    ASSERT_EQ(similarityScore(x), curve(x)) << std::hexfloat << x;
  }
  // Adds the extremes: tiny values, negative zero, a negative number, and x from 1 upward, where
  // the curve still climbs to 99 at 1.5 and 100 at 2.
  for (double x : {std::numeric_limits<double>::denorm_min(), 1e-300, 1e-17, 0.9999999999999999,
                   1.0, 1.5, 2.0, 1e10, -0.0, -1e-300}) {
    EXPECT_EQ(similarityScore(x), curve(x)) << x;
  }
}

}  // namespace
}  // namespace orvanta
