/*
 * Checks three scoring rules on hand-built values: the bonus that past awards add to a score, the
 * merging of evidence pairs that quote the same text, and the neutral pair given when a dimension
 * has no sentences. The tests call the functions directly and share no state.
 */
#include "ideamatch/idea_fit.hpp"

#include <gtest/gtest.h>

#include "ideamatch/idea_deep.hpp"
#include "ideamatch/idea_fixture.hpp"

namespace orvanta {
namespace {

TEST(IdeaProgramMemoryBonus, GatesTiersAndCeiling) {
  const ideaMatchProgramMemoryScore strong{
      .Fit = 95, .Evidence = {{.AwardID = "1", .Title = "t", .Similarity = 80, .LinkScore = 92}}};
  ideaMatchDimensionScores d{.Objectives = 70, .ProgramIntent = 70, .Mechanism = 55};
  EXPECT_EQ(ideaMatchProgramMemoryBonus(80, d, strong), 8);  // 16 halved; 88 is allowed
  // 85 + 3 = 88, so the bonus is cut to reach the ceiling rather than dropped; a score of 90 is
  // already past it and gets nothing.
  EXPECT_EQ(ideaMatchProgramMemoryBonus(85, d, strong), 3);
  EXPECT_EQ(ideaMatchProgramMemoryBonus(90, d, strong), 0);

  d.Mechanism = 70;
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, d, strong), 16);
  ideaMatchProgramMemoryScore m = strong;
  // With Mechanism at 70 the bonus is no longer halved, so Fit alone sets the tier here: 95 gives
  // 16, 74 gives 8, 64 gives 0.
  m.Fit = 74;
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, d, m), 8);
  m.Fit = 64;
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, d, m), 0);
  m = strong;
  // A link of 89 cancels the whole bonus although Fit is still 95; 92 passes.
  m.Evidence[0].LinkScore = 89;
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, d, m), 0);
  // Low objectives and intent leave 4 of the 16 points while Mechanism is 70; at 44 even those go.
  ideaMatchDimensionScores weak{.Objectives = 30, .ProgramIntent = 35, .Mechanism = 70};
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, weak, strong), 4);
  weak.Mechanism = 44;
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, weak, strong), 0);
}

TEST(IdeaEvidencePairs, ConsolidationMergesEqualExcerpts) {
  // The first two pairs differ only in case and outer blanks, so they merge under joined labels
  // with the higher score, 81, and the first spelling. The last two are dropped, one for its score
  // of 0, the other for its empty idea excerpt despite a 90.
  const std::vector<ideaMatchEvidencePair> pairs = {
      {"Scientific problem", 70, "Idea text.", "Opp text."},
      {"Research objectives", 81, " idea TEXT. ", "opp text."},
      {"Program intent", 50, "Other idea.", "Other opp."},
      {"Methods / approach", 0, "x", "y"},
      {"Expected outcomes", 90, "", "y"},
  };
  const std::vector<ideaMatchEvidencePair> want = {
      {"Scientific problem / Research objectives", 81, "Idea text.", "Opp text."},
      {"Program intent", 50, "Other idea.", "Other opp."}};
  EXPECT_EQ(ideaMatchConsolidateEvidencePairs(pairs), want);
  EXPECT_EQ(pairs[0].Dimension, "Scientific problem");
}

TEST(IdeaNeutralRule, MethodsAndOutcomesWithoutSentences) {
  // The two flags choose the neutral result: false and true give 62, true and false give 68 with
  // the idea excerpt left empty. A pair that already has a score and excerpts comes back as it
  // was, even at 40, below both neutral scores.
  const ideaMatchEvidencePair empty{"Methods / approach", 0, "", ""};
  EXPECT_EQ(ideaMatchNeutralWhenUnspecified(empty, false, true),
            (ideaMatchEvidencePair{"Methods / approach", 62,
                                   "The abstract does not specify this dimension in detail.",
                                   "No explicit requirement detected in the opportunity record."}));
  EXPECT_EQ(ideaMatchNeutralWhenUnspecified(empty, true, false),
            (ideaMatchEvidencePair{"Methods / approach", 68, "",
                                   "The opportunity record appears flexible on this dimension "
                                   "rather than prescribing a specific approach."}));
  const ideaMatchEvidencePair found{"Methods / approach", 40, "a", "b"};
  EXPECT_EQ(ideaMatchNeutralWhenUnspecified(found, true, true), found);
}

}  // namespace
}  // namespace orvanta
