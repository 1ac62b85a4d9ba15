/*
 * Pins the separate rules behind the neural judgement, each called directly with small hand-made
 * inputs. Phrase tests on the call, the researcher's title and the idea yield the facts that the
 * mechanism score then combines. Investigator fit and historical validation work from numbers
 * already in the result. Many cases sit on either side of a threshold, so moving a limit by one
 * point should fail here.
 */
#include "ideamatch/neural_judge.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

const std::string kIntegrated =
    "We study coastal erosion, integrating research and education through a curriculum and "
    "workshops for the community.";

Opportunity career() {
  Opportunity o;
  o.ID = "career";
  o.Title = "Faculty Early Career Development Program (CAREER)";
  return o;
}

// The ID marks a researcher as present; a default Faculty stands for nobody chosen.
Faculty person(std::string title) {
  Faculty f;
  f.ID = "p1";
  f.Title = std::move(title);
  return f;
}

TEST(NeuralJudge, PhraseTests) {
  EXPECT_TRUE(looksLikeCAREER(career()));
  Opportunity other;
  other.Title = "Career Development Program";  // no leading blank before "career"
  EXPECT_FALSE(looksLikeCAREER(other));
  other.Synopsis = "The NSF CAREER award.";
  EXPECT_TRUE(looksLikeCAREER(other));
  // The surrounding blanks and the added department show that the title is searched for a phrase,
  // not compared whole. A plain "Professor" lacks that phrase.
  EXPECT_TRUE(facultyEarlyCareerEligible(person(" Assistant Professor of Biology ")));
  EXPECT_FALSE(facultyEarlyCareerEligible(person("Professor")));
  // education, curriculum, workshop, community
  EXPECT_EQ(localIdeaFactsOf(kIntegrated).EducationGroups, 4);
  EXPECT_EQ(localIdeaFactsOf("Plain physics.").EducationGroups, 0);
  EXPECT_FALSE(localIdeaFactsOf("Plain physics.").AnyEducation);
  EXPECT_TRUE(localIdeaFactsOf("Teaching physics.").AnyEducation);
  EXPECT_TRUE(localIdeaFactsOf(kIntegrated).Integrates);
  EXPECT_FALSE(localIdeaFactsOf("A curriculum for schools.").Integrates);
}

TEST(NeuralJudge, MechanismJudgeOnCAREER) {
  ideaMatchResult r;
  r.Dimensions.Mechanism = 40;
  const localIdeaFacts integrated = localIdeaFactsOf(kIntegrated);
  const localIdeaFacts teaching = localIdeaFactsOf("We study teaching.");
  const localIdeaFacts rocks = localIdeaFactsOf("We study rocks.");
  // Without a researcher, an integrated idea raises the mechanism from 40 to 72. The last check of
  // this test starts at 80 and stays there, so 72 is a floor and not a fixed value.
  EXPECT_EQ(localMechanismJudge(integrated, Faculty{}, true, r), 72);
  EXPECT_EQ(localMechanismJudge(integrated, person("Assistant Professor"), true, r), 96);
  EXPECT_EQ(localMechanismJudge(teaching, person("Assistant Professor"), true, r), 90);
  EXPECT_EQ(localMechanismJudge(rocks, person("Assistant Professor"), true, r), 84);
  // An ineligible title lowers the score below the deterministic 40, but just for a CAREER call:
  // with the flag off, the dimension is returned as it came.
  EXPECT_EQ(localMechanismJudge(integrated, person("Professor"), true, r), 28);
  EXPECT_EQ(localMechanismJudge(integrated, person("Professor"), false, r), 40);
  r.Dimensions.Mechanism = 80;
  EXPECT_EQ(localMechanismJudge(integrated, Faculty{}, true, r), 80);
}

TEST(NeuralJudge, InvestigatorFit) {
  ideaMatchResult r;
  r.ResearcherFit = 80;
  r.IdeaProfileFit = 50;
  // With no researcher the fit is 0, even though the result carries 80 and 50. Otherwise it is
  // 0.62 x 80 + 0.38 x 50 = 68.6, rounded to 69.
  EXPECT_EQ(localInvestigatorAI(Faculty{}, r), 0);
  EXPECT_EQ(localInvestigatorAI(person("Professor"), r), 69);  // 49.6 + 19
}

TEST(NeuralJudge, HistoricalValidation) {
  auto result = [](std::int64_t memory, std::int64_t link) {
    ideaMatchResult r;
    r.ProgramMemoryFit = memory;
    r.CurrentSolicitationFit = 40;
    r.Dimensions.Mechanism = 70;
    r.Dimensions.ProgramIntent = 40;
    // The first link of 85 is below the limit of 90, so the second decides whether the strongest
    // evidence is good enough.
    r.ProgramMemoryEvidence = {{.LinkScore = 85}, {.LinkScore = link}};
    return r;
  };
  struct Case {
    // In the second row the blend would be 0.48 x 40 + 0.52 x 100 = 71.2, so the cap of 58
    // applies. In the fifth it would be 92.4, under the base of 95, and the base is kept. A base
    // of 0 is left alone however strong the precedent is.
    std::int64_t base, memory, link, fit;
    bool validated;
  } cases[] = {
      {60, 90, 96, 76, true},   // 0.48 x 60 + 0.52 x 90 = 75.6
      {40, 100, 96, 58, true},  // capped at base + 18
      {60, 90, 89, 60, false},  // best link below 90
      {60, 79, 96, 60, false},  // memory below 80
      {95, 90, 96, 95, false},  // the blend would lower it
      {0, 90, 96, 0, false},
  };
  for (const Case& c : cases) {
    auto v = ideaMatchAIHistoricalValidation(result(c.memory, c.link), c.base);
    EXPECT_EQ(v.Fit, c.fit) << c.base << "/" << c.memory << "/" << c.link;
    EXPECT_EQ(v.Validated, c.validated) << c.base << "/" << c.memory << "/" << c.link;
  }
  // Memory 90, link 96 and base 60 validate in the table above, so a refusal here is due to the
  // one field changed: the mismatch flag, then a mechanism one point under 70.
  ideaMatchResult gated = result(90, 96);
  gated.AIMechanismMismatch = true;
  EXPECT_FALSE(ideaMatchAIHistoricalValidation(gated, 60).Validated);
  gated = result(90, 96);
  gated.Dimensions.Mechanism = 69;
  EXPECT_FALSE(ideaMatchAIHistoricalValidation(gated, 60).Validated);
}

}  // namespace
}  // namespace orvanta
