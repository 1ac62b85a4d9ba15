/*
 * Pins the small text steps that program matching is built from: reducing tokens and words to a
 * common form, pulling acronyms and title prefixes out of text, and comparing two phrases by the
 * words they share. The word and phrase tests build on each other, since phrase tokens show the
 * reduced word forms and similarity counts those tokens. Sets are compared whole, so an extra
 * token fails a case as surely as a missing one.
 */
#include "matching/program_tokens.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

TEST(ProgramTokens, NormalizeProgramToken) {
  EXPECT_EQ(normalizeProgramToken("  Collaborative Research "), "collaborativeresearch");
  // Hyphen, space, brackets and the non-ASCII letter all go, and what is left is joined without a
  // gap.
  EXPECT_EQ(normalizeProgramToken("R01-GM (ß)"), "r01gm");
  // The Kelvin sign lower-cases to an ASCII "k".
  EXPECT_EQ(normalizeProgramToken("\u212A99"), "k99");
}

TEST(ProgramTokens, ProgramAcronymsFromThreeSources) {
  struct Case {
    const char* name;
    std::string text;
    StringSet want;
  };
  // Results are lower case whatever the source. The first row needs two sources at once: "R01" is
  // found as a code and "SCH" in the brackets. The length rows fix the upper limit at sixteen
  // characters, and "NSF", "PI" and "AI" are dropped although they are written in capitals.
  const Case cases[] = {
      {"CodeBracketsAndCapitals",
       "Smart and Connected Health (SCH) R01 Research Project",
       {"r01", "sch"}},
      {"ActivityCodeOfUpperCasedText", "an r01 or k99 grant", {"k99", "r01"}},
      {"DotlessIUpperCasesToI", "d\u0131p42 award", {"dip42"}},
      {"BracketsWithVersion", "Cyber Training (CyberCorps 2.0)", {"cybercorps"}},
      {"BracketsMustStartWithLetter", "Phase (2B) work", {}},
      {"GenericAndShortDropped", "NSF CAREER for a PI (AI)", {"career"}},
      {"SeventeenCharactersDropped", "(Abcdefghijklmnopq)", {}},
      {"SixteenCharactersKept", "(Abcdefghijklmnop)", {"abcdefghijklmnop"}},
      {"OneCapitalIsNoAcronym", "Future of Work", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(programAcronyms(c.text), c.want) << c.name;
}

TEST(ProgramTokens, AwardProgramPrefix) {
  struct Case {
    const char* name;
    std::string title;
    std::string want;
  };
  // The text after the last colon is never part of the prefix. Generic segments such as "Core" are
  // skipped and the scan goes on, but a segment of eight words ends it, so "Beta" is not reached
  // and "Alpha" stands alone.
  const Case cases[] = {
      {"GenericSegmentsSkipped", "Collaborative Research: CAREER: Adaptive control", "CAREER"},
      {"CaseKept", "SBIR Phase I: Low-cost sensors", "SBIR Phase I"},
      {"SegmentsJoined", " Smart Health :  Core: SCH: Wearables", "Smart Health SCH"},
      {"NoColon", "Adaptive control", ""},
      {"LongSegmentStops", "Alpha: a b c d e f g h: Beta: Title", "Alpha"},
      {"EmptySegmentSkipped", ":: Alpha: Title", "Alpha"},
  };
  for (const Case& c : cases) EXPECT_EQ(awardProgramPrefix(c.title), c.want) << c.name;
}

TEST(ProgramTokens, NormalizeProgramWord) {
  struct Case {
    std::string word;
    std::string want;
  };
  // Endings are not cut blindly: "class" and "process" keep their double s, and "ties" stays whole
  // while "policies" becomes "policy".
  const Case cases[] = {
      {"class", "class"},
      {"process", "process"},
      {"policies", "policy"},
      {"systems", "system"},
      {"Technologies", "tech"},
      {"programs", "program"},
      {"LEARNING", "learn"},
      {"trustworthy", "trust"},
      {"security", "secure"},
      {"studies", "study"},
      {"ties", "ties"},
      {" grants ", "grant"},
      {"foundations", "foundation"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeProgramWord(c.word), c.want) << c.word;
}

TEST(ProgramTokens, ProgramPhraseTokens) {
  struct Case {
    const char* name;
    std::string text;
    StringSet want;
  };
  // The signed 64-bit maximum is 9223372036854775807, so the 19-digit number fits and is dropped
  // as a number, while the 20-digit one does not fit and stays as a word.
  const Case cases[] = {
      {"FutureOfWork",
       "Future of Work at the Human-Technology Frontier",
       {"frontier", "future", "human", "tech", "work"}},
      {"NormalisedGenericWordDropped", "Programs & Technologies", {"tech"}},
      {"DashesAndUnderscoreSeparate",
       "cyber\u2013physical\u2014systems_design",
       {"cyber", "design", "physical", "system"}},
      {"NumbersThatFit64BitsDropped",
       "2024 1234567890123456789 12345678901234567890",
       {"12345678901234567890"}},
      {"LettersAndDigitsKept", "Phase2 of 5G", {"phase2"}},
      {"Empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(programPhraseTokens(c.text), c.want) << c.name;
}

TEST(ProgramTokens, PhraseSimilarity) {
  struct Case {
    const char* name;
    std::string a, b;
    double similarity;
    std::int64_t overlap;
    bool containment;
  };
  // Similarity is the shared tokens divided by the distinct tokens of both sides. "Contained"
  // shares 3 of 5, giving 0.6, and "Partial" shares 2 of 4, giving 0.5. An empty side gives zero
  // and does not count as contained.
  const Case cases[] = {
      {"Equal", "Smart Connected Health", "Smart and Connected Health Program", 1, 3, true},
      {"Contained", "Cyber Physical Systems", "Cyber Physical Systems Frontier Research", 0.6, 3,
       true},
      {"Partial", "Smart Health Frontier", "Smart Health Networks", 0.5, 2, false},
      {"Disjoint", "Quantum Leap", "Bridge Sensing", 0, 0, false},
      {"EmptySide", "", "Bridge Sensing", 0, 0, false},
  };
  for (const Case& c : cases) {
    PhraseSimilarity got = programPhraseSimilarity(c.a, c.b);
    EXPECT_DOUBLE_EQ(got.Similarity, c.similarity) << c.name;
    EXPECT_EQ(got.Overlap, c.overlap) << c.name;
    EXPECT_EQ(got.Containment, c.containment) << c.name;
  }
}

// Smallest means first in string order, so the result does not depend on how either set was
// written down; no shared member gives an empty string.
TEST(ProgramTokens, IntersectTakesSmallestSharedMember) {
  EXPECT_EQ(intersectStringSet({"r01", "k99", "zz1"}, {"zz1", "r01", "k99"}), "k99");
  EXPECT_EQ(intersectStringSet({"a"}, {"b"}), "");
  EXPECT_EQ(intersectStringSet({}, {"b"}), "");
}

}  // namespace
}  // namespace orvanta
