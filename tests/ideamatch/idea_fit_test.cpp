#include "ideamatch/idea_fit.hpp"

#include <gtest/gtest.h>

#include "ideamatch/idea_deep.hpp"
#include "ideamatch/idea_fixture.hpp"

namespace orvanta {
namespace {

TEST(IdeaMechanism, CompatibilityRows) {
  struct Case {
    const char* name;
    std::string idea;
    std::string opportunity;
    std::int64_t score;
  };
  const std::vector<Case> cases = {
      {"no mechanism in the record", "anything at all", "ocean chemistry of coastal waters", 72},
      {"research record, whatever the idea", "a startup with a product for customers",
       "fundamental research and discovery", 90},
      {"same family", "education and training for teachers", "education training curriculum", 88},
      {"center, idea with research and center", "research with an institute",
       "consortium hub institute", 70},
      {"career, idea with research and career", "research by a postdoctoral scholar",
       "early career postdoctoral trainee support", 70},
      {"education, idea without phrases counts as research", "ocean chemistry",
       "education training curriculum", 30},
      {"education, idea with enough education",
       "research hypothesis theory on education and training",
       "education training curriculum workforce", 72},
      {"infrastructure, idea naming equipment", "research needing equipment",
       "equipment instrumentation facility", 72},
      {"commercialization, research idea", "a hypothesis and theory",
       "small business commercial product market", 30},
  };
  for (const Case& c : cases) {
    Opportunity o = test_support::ideaOpportunity("x", "", c.opportunity);
    EXPECT_EQ(ideaMatchMechanismCompatibility(c.idea, o).first, c.score) << c.name;
  }
  Opportunity edu = test_support::ideaOpportunity("x", "", "education training curriculum");
  EXPECT_EQ(ideaMatchMechanismCompatibility("ocean chemistry", edu).second,
            "The opportunity is primarily a education/workforce mechanism, while the pasted idea "
            "reads primarily as research. This is a program-purpose issue, not merely a keyword "
            "issue.");
  EXPECT_EQ(ideaMatchMechanismCompatibility("education and training", edu).second,
            "The proposed activity and the opportunity use the same primary mechanism: "
            "education/workforce.");
}

// A call's mechanism is what its statements of aim say, sentence by
// sentence; a phrase elsewhere in its text does not make it one.
TEST(IdeaMechanism, ReadFromTheCallsStatedAim) {
  struct Case {
    const char* name;
    std::string title, synopsis, family;
  };
  const std::vector<Case> cases = {
      {"a research call with an education designation", "Secure and Trustworthy Cyberspace",
       "The program supports research on the security and privacy of networks. An education "
       "designation supports education and workforce training projects in cybersecurity. The "
       "research designation is the focus of the program.",
       "research"},
      {"a research call whose budget notes name equipment", "Atmospheric Chemistry",
       "The program supports fundamental research on the chemistry of the atmosphere. Awards may "
       "pay for equipment, instrumentation and facility time and for the training of students.",
       "research"},
      {"an education call", "Cybersecurity Education and Workforce",
       "The program funds education and training projects that strengthen the cybersecurity "
       "workforce. Projects may include research on how students learn.",
       "education/workforce"},
      {"no sentence states an aim: the first one stands for it", "",
       "Small businesses bring a commercial product to market. Research is welcome.",
       "commercialization"},
  };
  for (const Case& c : cases) {
    const Opportunity o = test_support::ideaOpportunity("x", c.title, c.synopsis);
    EXPECT_EQ(ideaMatchMechanismDominant(ideaMatchOpportunityMechanismFeatures(o)).first, c.family)
        << c.name;
  }
}

TEST(IdeaProgramMemoryBonus, GatesTiersAndCeiling) {
  const ideaMatchProgramMemoryScore strong{
      .Fit = 95, .Evidence = {{.AwardID = "1", .Title = "t", .Similarity = 80, .LinkScore = 92}}};
  ideaMatchDimensionScores d{.Objectives = 70, .ProgramIntent = 70, .Mechanism = 55};
  EXPECT_EQ(ideaMatchProgramMemoryBonus(80, d, strong), 8);  // 16 halved; 88 is allowed
  EXPECT_EQ(ideaMatchProgramMemoryBonus(85, d, strong), 3);
  EXPECT_EQ(ideaMatchProgramMemoryBonus(90, d, strong), 0);

  d.Mechanism = 70;
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, d, strong), 16);
  ideaMatchProgramMemoryScore m = strong;
  m.Fit = 74;
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, d, m), 8);
  m.Fit = 64;
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, d, m), 0);
  m = strong;
  m.Evidence[0].LinkScore = 89;
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, d, m), 0);
  ideaMatchDimensionScores weak{.Objectives = 30, .ProgramIntent = 35, .Mechanism = 70};
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, weak, strong), 4);
  weak.Mechanism = 44;
  EXPECT_EQ(ideaMatchProgramMemoryBonus(50, weak, strong), 0);
}

TEST(IdeaEvidencePairs, ConsolidationMergesEqualExcerpts) {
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

// The caps bound the retrieval-led fit before its calibration, where they
// bound it before there was one.
TEST(IdeaFit, CapsBeforeTheCalibration) {
  const ideaMatchDimensionScores strong{90, 90, 90, 90, 90, 90, 90, 90};
  EXPECT_EQ(ideaMatchCurrentSolicitationFit(strong, 50, 50, 50), 100);
  ideaMatchDimensionScores d = strong;
  d.Retrieval = 44;  // 0.02 x 270 + 0.94 x 44 = 46.76
  EXPECT_EQ(ideaMatchCurrentSolicitationFit(d, 50, 50, 50), ideaMatchCalibratedFit(47));
  EXPECT_EQ(ideaMatchCurrentSolicitationFit(d, 19, 21, 27), ideaMatchCalibratedFit(42));
  d.Mechanism = 37;  // its cap of 49 is above the fit
  EXPECT_EQ(ideaMatchCurrentSolicitationFit(d, 50, 50, 50), ideaMatchCalibratedFit(47));
  d = strong;
  d.Domain = 27;
  d.Retrieval = 37;
  // Retrieval carries the fit, so a weak retrieval is below this cap already.
  EXPECT_EQ(ideaMatchCurrentSolicitationFit(d, 50, 50, 50), ideaMatchCalibratedFit(40));
}

TEST(IdeaFit, DomainQualityAndStrength) {
  EXPECT_EQ(ideaMatchConceptDomainScore(ConceptProfile{}, ConceptProfile{}, 140), 100);
  // A concept only related to the opportunity's earns 0.62 of the smaller weight.
  EXPECT_EQ(ideaMatchConceptDomainScore(conceptProfileOf({{"ai", 1.0}}),
                                        conceptProfileOf({{"data-science", 0.8}}), 0),
            44);

  Opportunity o = test_support::ideaOpportunity("x", "T", std::string(180 * 2, 'w'), "D");
  o.Synopsis.clear();
  for (int i = 0; i < 180; ++i) o.Synopsis += "word ";
  EXPECT_EQ(ideaMatchEvidenceQuality(o), 99);
  o.Synopsis = "eleven words are not enough to count as a richer record";
  o.Directorate.clear();
  EXPECT_EQ(ideaMatchEvidenceQuality(o), 33);

  EXPECT_EQ(ideaMatchProfileEvidenceStrength({}), 0);
  EXPECT_EQ(ideaMatchProfileEvidenceStrength({{.CombinedFit = 80}, {.CombinedFit = 60}}), 73);
}

}  // namespace
}  // namespace orvanta
