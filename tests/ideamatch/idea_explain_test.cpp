/*
 * Pins the sentences that explain a match, and the scores at which they appear. Dimension scores
 * and an overall fit go in; out come an assessment, reasons, concerns and positioning advice, each
 * tested through its own function. Scores are set on either side of a limit, so moving a limit by
 * one point tends to break a case here. Band and concerns also have to agree, which is tested both
 * on a finished result and while the concerns are being gathered.
 */
#include "ideamatch/idea_explain.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/clock.hpp"
#include "ideamatch/idea_fixture.hpp"
#include "support/scoped_tz.hpp"

namespace orvanta {
namespace {

using namespace std::chrono;
using Texts = std::vector<std::string>;

// The driver sentence when all eight scores are equal: a tie falls to the problem and the
// objectives.
constexpr const char* kDriverProblemObjectives =
    "The match is driven by scientific problem and research objectives.";

// The lead sentence changes where the band does, so a card never opens
// with more or less than its label says.
TEST(IdeaStrategicAssessment, LeadThresholdsAreTheBandsAndDriver) {
  // Equal scores hold the driver sentence still, so the cases below differ in nothing but their
  // lead.
  const ideaMatchDimensionScores equal{50, 50, 50, 50, 50, 50, 50, 50};
  struct Case {
    std::int64_t fit;
    const char* band;
    const char* lead;
  };
  const char* high = "This is a high-confidence scientific/programmatic match. ";
  const char* credible =
      "This is a credible match with specific strengths and some proposal-positioning work "
      "still required. ";
  const char* plausible = "This is a plausible but not automatic match. ";
  const char* exploratory =
      "This is an exploratory catalog match rather than a strong recommendation. ";
  // Each row holds both ends of one band: 82 to 100, 68 to 81, 52 to 67 and 0 to 51.
  const std::vector<Case> cases = {
      {100, "Excellent fit", high},     {82, "Excellent fit", high},
      {81, "Strong fit", credible},     {68, "Strong fit", credible},
      {67, "Possible fit", plausible},  {52, "Possible fit", plausible},
      {51, "Exploratory", exploratory}, {0, "Exploratory", exploratory},
  };
  for (const Case& c : cases) {
    // Band and lead are checked against the same fit, so a limit moved in one but not in the other
    // fails here.
    EXPECT_EQ(ideaMatchDeepFitBand(c.fit), c.band) << c.fit;
    EXPECT_EQ(ideaMatchStrategicAssessment(equal, c.fit, false, 0, 0),
              std::string(c.lead) + kDriverProblemObjectives)
        << c.fit;
  }
  ideaMatchDimensionScores d = equal;
  // The two highest scores are named as drivers, the 90 ahead of the 70.
  d.Outcomes = 90;
  d.Domain = 70;
  EXPECT_TRUE(ideaMatchStrategicAssessment(d, 70, false, 0, 0)
                  .ends_with("driven by expected outcomes and research domain."));
}

TEST(IdeaStrategicAssessment, GroundedSentences) {
  const ideaMatchDimensionScores d{50, 50, 50, 50, 50, 50, 50, 50};
  // Made without a researcher, so the expected texts below are this one plus at most a single
  // sentence.
  const std::string base = ideaMatchStrategicAssessment(d, 70, false, 0, 0);
  // 75 is more than the 70 that earns praise in the next check, but 60 beside it is less than the
  // 65 there. Both numbers have to be high enough, and between the limits nothing is added.
  EXPECT_EQ(ideaMatchStrategicAssessment(d, 70, true, 75, 60), base);
  EXPECT_EQ(ideaMatchStrategicAssessment(d, 70, true, 70, 65),
            base +
                " The selected researcher's record materially strengthens credibility for the "
                "proposed direction.");
  // A low first number brings the doubt, even with 90 beside it.
  EXPECT_EQ(ideaMatchStrategicAssessment(d, 70, true, 44, 90),
            base +
                " The idea may fit better than the selected researcher's current evidence "
                "base, so reviewer credibility would need to be addressed.");
}

TEST(IdeaWhy, BulletsSkipDuplicatesAndNeutralPairs) {
  // The first and the last pair survive. The second repeats the first but for its capitals, the
  // third is too neutral at 47 where 50 still counts, and the fourth is dropped despite its 62
  // because its idea text says the abstract gives no detail.
  const std::vector<ideaMatchEvidencePair> pairs = {
      {"Scientific problem", 80, "Idea A.", "Opp B."},
      {"Research objectives", 80, "idea a.", "opp b."},
      {"Program intent", 47, "Idea C.", "Opp D."},
      {"Methods / approach", 62, "The abstract does not specify this dimension in detail.", "x"},
      {"Expected outcomes", 50, "Idea E.", "Opp F."},
  };
  // 69 is one point short of a reason, so the mechanism sentence must be absent from the list; the
  // grounded input below has 70 and gets it.
  const ideaMatchExplainInput in{.D = {.Domain = 40, .Mechanism = 69},
                                 .MechanismText = "Mechanism sentence."};
  EXPECT_EQ(ideaMatchDetailedWhy(in, pairs, {}, {"alpha", "beta"}, {}),
            (Texts{"Scientific problem alignment is 80/100. The analysis maps the idea's \"Idea "
                   "A.\" to the opportunity's \"Opp B.\".",
                   "Expected outcomes alignment is 50/100. The analysis maps the idea's \"Idea "
                   "E.\" to the opportunity's \"Opp F.\".",
                   "The strongest distinctive terminology shared by the idea and solicitation "
                   "includes alpha, beta."}));
  // Nothing strong enough: the list is empty and the pipeline supplies its sentence.
  EXPECT_TRUE(ideaMatchDetailedWhy(in, {}, {}, {}, {}).empty());

  const ideaMatchExplainInput grounded{.D = {.Domain = 40, .Mechanism = 70},
                                       .Grounded = true,
                                       .MechanismText = "Mechanism sentence."};
  // Domain is 40 as before, but now shared concepts are passed and the domain bullet appears. In
  // the researcher's entry 70 is the score to the idea and 60 to the opportunity, while the 64 is
  // not printed. Quotes inside the title come out escaped.
  EXPECT_EQ(ideaMatchDetailedWhy(grounded, {}, {"AI", "Cybersecurity"}, {},
                                 {{"A \"quoted\" title", 2024, 70, 60, 64}}),
            (Texts{"Research-domain evidence is 40/100, with shared or directly related concepts "
                   "in AI, Cybersecurity.",
                   "Mechanism sentence.",
                   "Researcher grounding is supported by \"A \\\"quoted\\\" title\" (2024): 70/100 "
                   "to the idea and 60/100 to this opportunity."}));
}

TEST(IdeaConcerns, FirstFiveThatApply) {
  Opportunity o = test_support::ideaOpportunity("x", "T", "s");
  o.Eligibility = "Universities";
  const ideaMatchExplainInput weak{
      .D = {.Objectives = 10, .Methods = 10, .Domain = 10, .ProgramIntent = 10, .Mechanism = 30},
      .Grounded = true,
      .ResearcherFit = 10,
      .ProfileFit = 10,
      .MechanismText = "Mechanism mismatch."};
  // More than five concerns apply. The mechanism's comes first and the technical approach takes
  // the fifth place, which leaves the eligibility concern outside the limit.
  const Texts concerns = ideaMatchDeepConcerns(o, weak, 20);
  ASSERT_EQ(concerns.size(), 5u);
  EXPECT_EQ(concerns[0], "Mechanism mismatch.");
  EXPECT_TRUE(concerns[4].starts_with("The proposed technical approach"));
}

// The partial fit of an application stated against a research call is a
// concern, not a reason, though its score is above the concerns' 45.
TEST(IdeaConcerns, AStatedApplicationsPartialFitIsAConcernNotAReason) {
  const Opportunity o = test_support::ideaOpportunity("x", "T", "s");
  // The score of 72 is used for both inputs and would pass as a reason, so the flag alone moves
  // the sentence from one list to the other. The other scores are not set and may raise concerns
  // of their own, hence the look at front() and the search instead of a comparison of whole lists.
  const ideaMatchExplainInput stated{
      .D = {.Mechanism = 72}, .MechanismText = "States a K01.", .MechanismConcern = true};
  EXPECT_EQ(ideaMatchDeepConcerns(o, stated, 90).front(), "States a K01.");
  EXPECT_TRUE(ideaMatchDetailedWhy(stated, {}, {}, {}, {}).empty());
  const ideaMatchExplainInput partial{.D = {.Mechanism = 72}, .MechanismText = "In part."};
  const Texts concerns = ideaMatchDeepConcerns(o, partial, 90);
  EXPECT_EQ(std::find(concerns.begin(), concerns.end(), "In part."), concerns.end());
  EXPECT_EQ(ideaMatchDetailedWhy(partial, {}, {}, {}, {}), Texts{"In part."});
}

// A result labelled "Strong fit" or better keeps no concern calling one of
// its dimensions weak; its other concerns stay, and a lower label keeps all.
TEST(IdeaConcerns, AgreeWithTheBand) {
  Opportunity o = test_support::ideaOpportunity("x", "T", "s");
  o.Eligibility = "Universities";
  const ideaMatchExplainInput weak{
      .D = {.Objectives = 40, .Methods = 30, .Domain = 30, .ProgramIntent = 40, .Mechanism = 90}};
  const Texts all = ideaMatchDeepConcerns(o, weak, 90);
  ASSERT_EQ(all.size(), 5u);  // objectives, intent, domain, methods, eligibility
  // 67 and 68 lie on either side of the "Strong fit" limit, and 82 is where "Excellent fit"
  // begins.
  for (std::int64_t fit : {67, 68, 82}) {
    ideaMatchResult r{.OverallFit = fit, .Concerns = all};
    ideaMatchConcernsAgreeWithBand(r);
    if (fit < 68) {
      EXPECT_EQ(r.Concerns, all) << fit;
    } else {
      // This relies on eligibility being last in the list; the four concerns before it each call a
      // dimension weak.
      EXPECT_EQ(r.Concerns, Texts{all.back()}) << fit;
    }
  }
  // Knowing the label, the analysis leaves them out before keeping five.
  ideaMatchExplainInput strong = weak;
  // The weak-dimension concerns come ahead of the others. Keeping five first and dropping the weak
  // ones afterwards would leave one, so the four expected below show that the dropping is done
  // first.
  strong.StrongLabel = true;
  strong.Grounded = true;  // researcher and profile concerns: seven in all
  EXPECT_EQ(ideaMatchDeepConcerns(o, strong, 20).size(), 4u);
  EXPECT_EQ(ideaMatchDeepConcerns(o, strong, 20).back(), all.back());
}

// Chicago springs forward on 2026-03-08: 21 calendar days then span 503 hours.
TEST(IdeaConcerns, RunwayCountsCalendarDaysAcrossDaylightSaving) {
  test_support::ScopedTZ zone("America/Chicago");
  clock::setFixed(sys_days{March / 1 / 2026} + 16h);  // 10:00 local
  struct Case {
    const char* deadline;
    std::optional<long long> concernDays;
  };
  // 21 days still counts as short and 22 does not. The 503 hours to 2026-03-22 divided by 24 would
  // give 20, so the days have to come from calendar dates. A deadline today is reported as 0 days,
  // while one already past or unreadable raises nothing.
  const std::vector<Case> cases = {{"2026-03-22", 21},
                                   {"2026-03-23", std::nullopt},
                                   {"2026-03-01", 0},
                                   {"2026-02-28", std::nullopt},
                                   {"not a date", std::nullopt}};
  for (const Case& c : cases) {
    Opportunity o = test_support::ideaOpportunity("x", "T", "s");
    o.Rolling = false;
    o.NextActionDate = c.deadline;
    // High scores throughout keep the other concerns quiet, so the list is either the runway
    // sentence alone or empty.
    const Texts concerns = ideaMatchDeepConcerns(o, {.D = {80, 80, 80, 80, 80, 80, 80, 80}}, 90);
    if (c.concernDays) {
      EXPECT_EQ(concerns, Texts{"Short runway: the next listed deadline is about " +
                                std::to_string(*c.concernDays) + " day(s) away."})
          << c.deadline;
    } else {
      EXPECT_TRUE(concerns.empty()) << c.deadline;
    }
  }
  // The fixed time is not tied to a scope as the zone is, and would otherwise stay set for later
  // tests. The checks above are EXPECTs, which do not leave the test early, so this line is
  // reached.
  clock::clearFixed();
}

TEST(IdeaPositioning, MethodFlexibleAndFallback) {
  const ideaMatchExplainInput high{.D = {90, 90, 68, 90, 90, 90, 90, 90}};
  // Four areas are passed but the sentence names the first three, so HPC must not show up in it.
  const Texts advice = ideaMatchDeepPositioning(high, {"AI", "Cybersecurity", "Networks", "HPC"});
  ASSERT_EQ(advice.size(), 3u);
  EXPECT_EQ(advice[1],
            "State the aims in solicitation language around AI, Cybersecurity, Networks, while "
            "preserving the actual scientific novelty of the idea.");
  EXPECT_TRUE(advice[2].starts_with("The opportunity appears method-flexible."));

  // Middling scores and no shared areas trigger no specific advice, and the general sentence then
  // stands alone so that the list is not empty.
  const ideaMatchExplainInput middling{.D = {50, 50, 50, 50, 50, 50, 50, 50}};
  EXPECT_EQ(ideaMatchDeepPositioning(middling, {}),
            Texts{"Use the strongest evidence-mapping dimensions above to shape the project "
                  "summary, and explicitly address the weakest dimension before deciding to "
                  "pursue the call."});
}

}  // namespace
}  // namespace orvanta
