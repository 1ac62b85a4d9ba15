#include "ideamatch/idea_fit.hpp"

#include <gtest/gtest.h>

#include "ideamatch/idea_deep.hpp"
#include "ideamatch/idea_fixture.hpp"

namespace orvanta {
namespace {

// The idea's sentences vote as a call's aim sentences do; the mismatch rows weigh
// what the idea's votes share with the call's family.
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
      {"center, idea with research and center",
       "We will do research on reefs. This project joins a marine institute.",
       "consortium hub institute", 70},
      {"career, idea with research and career",
       "We will do research on reefs. This project supports a postdoctoral scholar.",
       "early career postdoctoral trainee support", 70},
      {"education, idea without phrases counts as research", "ocean chemistry",
       "education training curriculum", 30},
      {"education, idea with enough education",
       "We will test a hypothesis in research. This project develops new theory and "
       "experiments. The project offers education and training. Our goal is a new curriculum "
       "for students.",
       "education training curriculum workforce", 72},
      {"infrastructure, idea naming equipment",
       "We will do research on reefs. This project needs new equipment.",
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
            "The opportunity is primarily an education/workforce mechanism, while the pasted idea "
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
      {"research experiences for undergraduates", "Research Experiences for Undergraduates Sites",
       "The program supports active research participation by undergraduate students in any "
       "area of research the foundation funds. Sites engage cohorts of students in research "
       "projects in the host department.",
       "education/workforce"},
      {"research training groups", "Research Training Groups in the Mathematical Sciences",
       "The program supports groups of researchers who train undergraduates, graduate students "
       "and postdoctoral associates through research involvement.",
       "education/workforce"},
      {"a postdoctoral fellowship", "Postdoctoral Research Fellowships",
       "The program supports postdoctoral fellows in research and career development at a host "
       "institution of their choice.",
       "career/fellowship"},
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

// The idea's mechanism is read sentence by sentence, as a call's is: an
// informal-learning project that studies how visitors learn reads as
// education, and a research idea using machine learning and training data
// stays research, as does one that mentions outreach in a side sentence.
TEST(IdeaMechanism, ReadFromTheIdeasStatements) {
  struct Case {
    const char* name;
    std::string abstract, family;
  };
  const std::vector<Case> cases = {
      {"informal learning",
       "Families rarely talk about science during visits to museums and nature centers. This "
       "project will design interactive exhibits for a science museum and investigate how "
       "parents and children learn together in informal settings. Research on the exhibits "
       "will produce knowledge about family conversation.",
       "education/workforce"},
      {"machine learning research",
       "Protein folding remains a fundamental scientific problem. We will develop new deep "
       "learning models and training data sets to predict folding pathways. The project trains "
       "two graduate students and offers outreach to local schools.",
       "research"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ideaMatchMechanismDominant(ideaMatchIdeaMechanismFeatures(c.abstract)).first,
              c.family)
        << c.name;
  }
  const Opportunity informal = test_support::ideaOpportunity(
      "aisl", "Advancing Informal STEM Learning",
      "The program supports projects that advance informal STEM learning in museums, libraries "
      "and community settings, and research on learning outside school.");
  const auto [score, text] = ideaMatchMechanismCompatibility(cases[0].abstract, informal);
  EXPECT_EQ(score, 88);
  EXPECT_EQ(text,
            "The proposed activity and the opportunity use the same primary mechanism: "
            "education/workforce.");
  // A research idea against a training call is told the call is a training
  // mechanism, not a research one.
  const Opportunity reu = test_support::ideaOpportunity(
      "reu", "Research Experiences for Undergraduates Sites",
      "The program supports active research participation by undergraduate students.");
  EXPECT_TRUE(ideaMatchMechanismCompatibility(cases[1].abstract, reu)
                  .second.starts_with("The opportunity is primarily an education/workforce "
                                      "mechanism, while the pasted idea reads primarily as "
                                      "research."));
}

// The caps bound the fit as it is shown, after the calibration; a result
// no cap applies to keeps its calibrated fit.
TEST(IdeaFit, CapsBoundTheShownFit) {
  const ideaMatchDimensionScores strong{90, 90, 90, 90, 90, 90, 90, 90};
  EXPECT_EQ(ideaMatchCurrentSolicitationFit(strong, 50, 50, 50), 99);  // blend 90
  EXPECT_EQ(ideaMatchFitCap(strong, 50, 50, 50), 100);
  struct Case {
    const char* name;
    ideaMatchDimensionScores d;
    std::int64_t semantic, coverage, lexical, cap;
  };
  auto with = [&](auto change) {
    ideaMatchDimensionScores d = strong;
    change(d);
    return d;
  };
  const std::vector<Case> cases = {
      {"mechanism mismatch", with([](auto& d) { d.Mechanism = 37; }), 50, 50, 50, 49},
      {"doubtful mechanism", with([](auto& d) { d.Mechanism = 49; }), 50, 50, 50, 58},
      {"objectives and intent", with([](auto& d) { d.Objectives = 33, d.ProgramIntent = 39; }), 50,
       50, 50, 49},
      {"objectives alone", with([](auto& d) { d.Objectives = 33; }), 50, 50, 50, 100},
      {"weak domain, weak retrieval", with([](auto& d) { d.Domain = 27, d.Retrieval = 37; }), 50,
       50, 50, 46},
      {"weak domain, strong retrieval", with([](auto& d) { d.Domain = 27; }), 50, 50, 50, 100},
      {"texts sharing almost nothing", strong, 19, 21, 27, 42},
      {"every cap: the least",
       with([](auto& d) { d.Mechanism = 37, d.Domain = 27, d.Retrieval = 37; }), 19, 21, 27, 42},
  };
  // Below its thresholds but not below what the idea's best-retrieved calls
  // reach, a dimension caps nothing; the mechanism caps whatever they reach.
  const ideaMatchDimensionScores lowPeers{20, 20, 20, 20, 20, 20, 20, 20};
  EXPECT_EQ(ideaMatchFitCap(cases[2].d, 50, 50, 50, lowPeers), 100);
  EXPECT_EQ(ideaMatchFitCap(cases[4].d, 50, 50, 50, lowPeers), 100);
  EXPECT_EQ(ideaMatchFitCap(strong, 19, 21, 27, lowPeers), 100);
  EXPECT_EQ(ideaMatchFitCap(cases[0].d, 50, 50, 50, lowPeers), 49);
  EXPECT_EQ(ideaMatchFitCap(cases[2].d, 50, 50, 50, strong), 49);
  for (const Case& c : cases) {
    EXPECT_EQ(ideaMatchFitCap(c.d, c.semantic, c.coverage, c.lexical), c.cap) << c.name;
    const std::int64_t calibrated = ideaMatchCalibratedFit(ideaMatchClampScore(
        0.02 * (c.d.Problem + c.d.Objectives + c.d.ProgramIntent) + 0.94 * c.d.Retrieval));
    EXPECT_EQ(ideaMatchCurrentSolicitationFit(c.d, c.semantic, c.coverage, c.lexical),
              std::min(calibrated, c.cap))
        << c.name;
  }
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
