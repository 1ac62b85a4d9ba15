// The idea match on a small catalogue of the real kind: programme synopses
// and award abstracts written for this test after the topics of published
// ones, each abstract with a side sentence on training or outreach as real
// abstracts have. The fitting programme must come first and read as a
// strong fit while an unrelated one reads as exploratory, a broad education
// call must not outrank a topical research call for a research abstract, the
// built-in engine with a neutral neural score must keep the deterministic
// order, and the explanation must name as shared only what both texts hold,
// as the abstract writes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ideamatch/idea_deep.hpp"
#include "ideamatch/idea_fixture.hpp"
#include "ideamatch/idea_pipeline.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "matching/text_model.hpp"

namespace orvanta {
namespace {

using test_support::ideaOpportunity;

std::vector<Opportunity> programmes() {
  return {
      ideaOpportunity(
          "coastal", "Coastal Hazards and Flood Resilience",
          "This program supports research on coastal flooding, storm surge and sea level rise "
          "and on how communities observe and forecast them. Projects may develop observing "
          "networks, sensors and models of inundation in estuaries and along shorelines. The "
          "program encourages partnerships with local emergency managers."),
      ideaOpportunity(
          "plants", "Plant Genome Research Program",
          "The program supports genome-scale research on crop plants of economic importance, "
          "including wheat, maize and rice. Projects may use gene editing, CRISPR and functional "
          "genomics to understand disease resistance, yield and tolerance to stress. Training in "
          "plant genomics is an integral part of the projects."),
      ideaOpportunity(
          "cs-k12", "Computer Science for All",
          "This program funds research-practice partnerships that bring rigorous computer science "
          "and computational thinking courses to K-12 schools. Projects prepare teachers to teach "
          "computing, develop instructional materials and study how students learn programming "
          "in classrooms."),
      ideaOpportunity(
          "informal", "Advancing Informal STEM Learning",
          "The program invests in projects that advance informal STEM learning in museums, "
          "libraries, media and community settings. It supports the training of educators, "
          "public outreach and engagement of learners of all ages, and research on learning "
          "outside school. Projects should broaden participation and strengthen the workforce."),
      ideaOpportunity(
          "metals", "Metals and Metallic Nanostructures",
          "The program supports fundamental research on metallic materials and nanostructures, "
          "their phase transformations, mechanical behavior and processing. Materials research "
          "that combines experiments with computation is encouraged, as is training of students "
          "in materials science."),
      ideaOpportunity(
          "volcano", "Petrology and Geochemistry",
          "The program supports studies of the composition and evolution of the solid Earth, "
          "including magma generation, volcanic eruptions and the geochemistry of rocks and "
          "minerals, through field, laboratory and modeling work."),
  };
}

State catalogue() {
  State s;
  s.LastOpportunityRefresh = "2026-03-01T08:00:00-06:00";
  s.Opportunities = programmes();
  return s;
}

struct AwardCase {
  std::string Name;
  std::string Abstract;
  std::string Fitting;
};

const std::vector<AwardCase>& awards() {
  static const std::vector<AwardCase> cases = {
      {"coastal flooding sensors",
       "Coastal communities face growing flooding from storm surge and sea level rise, yet "
       "water levels in estuaries are observed at only a few tide gauges. This project deploys "
       "a dense network of low-cost water level sensors along the shoreline and combines their "
       "readings with inundation models to forecast flooding street by street. The team will "
       "work with emergency managers to test the forecasts during storms. Students will receive "
       "training in field work and data analysis, and outreach events will share the results "
       "with residents.",
       "coastal"},
      {"wheat disease resistance",
       "Fungal rust diseases cause large losses of wheat yield every year. This project uses "
       "CRISPR gene editing to knock out susceptibility genes in wheat and tests whether the "
       "edited plants gain durable resistance to stem rust without a loss of yield. Functional "
       "genomics of the edited lines will reveal how the resistance works. The project will "
       "provide training for undergraduate students and outreach to farmers about crop "
       "improvement.",
       "plants"},
      {"k-12 computing education",
       "Many rural middle schools offer no computer science courses because their teachers "
       "have not been prepared to teach computing. This project builds a research-practice "
       "partnership with three school districts to co-design a programming course, prepare "
       "teachers through summer workshops and study how students learn computational thinking "
       "in these classrooms. The instructional materials will be shared openly with other "
       "districts.",
       "cs-k12"},
  };
  return cases;
}

ideaMatchResponse match(const State& s, const std::string& abstract,
                        ideaMatchRequest req = {.MaxResults = 10}) {
  req.Abstract = abstract;
  Result<ideaMatchResponse> reply =
      buildIdeaMatchWithContextProgress(Context::background(), s, req, nullptr);
  EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error().text());
  return reply ? *reply : ideaMatchResponse{};
}

std::size_t rankOf(const ideaMatchResponse& r, std::string_view id) {
  for (std::size_t i = 0; i < r.Results.size(); ++i)
    if (r.Results[i].OpportunityID == id) return i + 1;
  return r.Results.size() + 1;
}

bool hasToken(const TermMap& tf, const std::string& token) { return tf.contains(token); }

const ideaMatchResult& resultFor(const ideaMatchResponse& r, std::string_view id) {
  for (const ideaMatchResult& x : r.Results)
    if (x.OpportunityID == id) return x;
  ADD_FAILURE() << "no result for " << id;
  static const ideaMatchResult none;
  return none;
}

// The call each award has nothing to do with.
std::string unrelatedTo(const AwardCase& c) {
  return c.Fitting == "volcano" ? "coastal" : "volcano";
}

TEST(IdeaRelevance, FittingProgrammeRanksFirst) {
  const State s = catalogue();
  for (const AwardCase& c : awards()) {
    const ideaMatchResponse r = match(s, c.Abstract);
    ASSERT_FALSE(r.Results.empty()) << c.Name;
    EXPECT_EQ(r.Results.front().OpportunityID, c.Fitting) << c.Name;
  }
}

// The bands mean what they say: the fitting programme reads as a strong fit
// (or better) and the call about something else as exploratory, and the run
// does not claim that nothing fits.
TEST(IdeaRelevance, CalibratedBandsSeparateTheFittingCall) {
  const State s = catalogue();
  for (const AwardCase& c : awards()) {
    const ideaMatchResponse r = match(s, c.Abstract);
    const ideaMatchResult& fitting = resultFor(r, c.Fitting);
    EXPECT_TRUE(fitting.Band == "Strong fit" || fitting.Band == "Excellent fit")
        << c.Name << ": " << fitting.Band << " at " << fitting.OverallFit;
    EXPECT_EQ(resultFor(r, unrelatedTo(c)).Band, "Exploratory") << c.Name;
    EXPECT_GE(r.StrongMatches, 1) << c.Name;
    EXPECT_FALSE(r.CatalogAssessment.starts_with("No strong match")) << c.Name;
    EXPECT_FALSE(fitting.StrategicAssessment.starts_with("This is an exploratory")) << c.Name;
  }
}

// The calibration of the retrieval-led fit: its knots, a step of at least
// one point for each whole step below 30, rising all the way to 100 with
// ten steps anywhere at least a point apart, and 100 for a fit of 100 alone.
TEST(IdeaRelevance, CalibrationKnotsAndSteps) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> knots = {
      {-3, 0},  {0, 0},   {15, 52}, {20, 68}, {30, 82},
      {40, 90}, {60, 94}, {89, 98}, {99, 99}, {100, 100}};
  for (const auto& [fit, calibrated] : knots)
    EXPECT_EQ(ideaMatchCalibratedFit(fit), calibrated) << fit;
  for (std::int64_t fit = 1; fit <= 30; ++fit)
    EXPECT_GT(ideaMatchCalibratedFit(fit), ideaMatchCalibratedFit(fit - 1)) << fit;
  for (std::int64_t fit = 1; fit <= 100; ++fit)
    EXPECT_GE(ideaMatchCalibratedFit(fit), ideaMatchCalibratedFit(fit - 1)) << fit;
  for (std::int64_t fit = 10; fit <= 100; ++fit)
    EXPECT_GT(ideaMatchCalibratedFit(fit), ideaMatchCalibratedFit(fit - 10)) << fit;
  EXPECT_LT(ideaMatchCalibratedFit(99), 100);
}

// A call's own title and synopsis pasted as the idea find that call first,
// alone at the top fit, whatever the other calls share with it.
TEST(IdeaRelevance, PastedCallRanksFirstAloneAtTheTop) {
  const State s = catalogue();
  for (const Opportunity& o : s.Opportunities) {
    const ideaMatchResponse r = match(s, o.Title + "\n\n" + o.Synopsis);
    ASSERT_GE(r.Results.size(), 2u) << o.ID;
    EXPECT_EQ(r.Results[0].OpportunityID, o.ID);
    EXPECT_GT(r.Results[0].OverallFit, r.Results[1].OverallFit) << o.ID;
  }
}

// A small-business call written in the words of a research abstract: its
// retrieval alone would read as a strong fit, but its funding mechanism does
// not suit the idea, so neither engine shows it above the mismatch cap, not
// even with the best neural score.
TEST(IdeaRelevance, MechanismMismatchStaysUnderItsCapInBothEngines) {
  State s = catalogue();
  s.Opportunities.push_back(ideaOpportunity(
      "sbir", "Small Business Innovation Research (SBIR): Coastal Flood Sensors",
      "This program supports small businesses that bring low-cost water level sensors, storm "
      "surge and sea level rise forecasts and street-by-street flooding forecasts for coastal "
      "communities and emergency managers to market as commercial products."));
  const std::string& abstract = awards()[0].Abstract;
  const ideaMatchResult deterministic = resultFor(match(s, abstract), "sbir");
  EXPECT_LT(deterministic.Dimensions.Mechanism, 38);
  EXPECT_GE(ideaMatchCalibratedFit(deterministic.Dimensions.Retrieval), kIdeaMatchStrongFit);
  std::map<std::string, std::int64_t> scores;
  for (const Opportunity& o : s.Opportunities) scores[o.ID] = 50;
  scores["sbir"] = 100;
  const ideaMatchResult fused = resultFor(
      match(s, abstract,
            {.MaxResults = 10, .UseAI = true, .AIEngine = "builtin", .LocalAIScores = scores}),
      "sbir");
  EXPECT_TRUE(fused.AIMechanismMismatch);
  for (const ideaMatchResult* r : {&deterministic, &fused}) {
    EXPECT_LE(r->OverallFit, 49);
    EXPECT_LE(r->IdeaFit, 49);
    EXPECT_EQ(r->Band, "Exploratory");
    EXPECT_TRUE(r->StrategicAssessment.starts_with("This is an exploratory"));
    ASSERT_FALSE(r->Concerns.empty());
    EXPECT_TRUE(r->Concerns.front().starts_with("The opportunity is primarily a commercialization"))
        << r->Concerns.front();
  }
}

// The run says its ranking rests on more than shared words only when
// something besides retrieval moved the strong results' fits: three copies of
// the idea are strong on retrieval alone, and a neural score far below
// neutral moves them.
TEST(IdeaRelevance, NotKeywordOverlapAloneOnlyWhenTheFitMoved) {
  State s = catalogue();
  const std::string& abstract = awards()[0].Abstract;
  std::map<std::string, std::int64_t> low;
  for (int i = 0; i < 3; ++i) {
    s.Opportunities.push_back(
        ideaOpportunity("copy-" + std::to_string(i), "Coastal Flood Sensing", abstract));
  }
  for (const Opportunity& o : s.Opportunities) low[o.ID] = 20;
  const ideaMatchResponse deterministic = match(s, abstract);
  EXPECT_EQ(deterministic.StrongMatches, 4);
  EXPECT_EQ(deterministic.CatalogAssessment,
            "ORVANTA found 4 strong or excellent matches, ranked mainly by the research language "
            "the idea shares with each solicitation; check each against the full solicitation.");
  const ideaMatchResponse moved = match(
      s, abstract, {.MaxResults = 10, .UseAI = true, .AIEngine = "builtin", .LocalAIScores = low});
  EXPECT_TRUE(moved.CatalogAssessment.ends_with(
      "The ranking emphasizes research objectives and program intent, not keyword overlap alone."))
      << moved.CatalogAssessment;
}

// The built-in engine with the same neural score for every call has nothing
// to add: it ranks as the deterministic analysis does, in the same bands, at
// the same fits between 10 and 82 (it compresses the ends toward 0 and 100).
TEST(IdeaRelevance, FusedRankingWithANeutralNeuralScoreKeepsTheDeterministicOrder) {
  State s = catalogue();
  for (const Opportunity& o : test_support::ideaCatalogue())
    if (o.ID != "opp-closed") s.Opportunities.push_back(o);
  std::vector<std::string> abstracts = {test_support::kIdeaAbstract};
  for (const AwardCase& c : awards()) abstracts.push_back(c.Abstract);
  std::map<std::string, std::int64_t> neutral;
  for (const Opportunity& o : s.Opportunities) neutral[o.ID] = 50;
  for (const std::string& abstract : abstracts) {
    const ideaMatchResponse deterministic = match(s, abstract, {.MaxResults = 100});
    const ideaMatchResponse fused =
        match(s, abstract,
              {.MaxResults = 100, .UseAI = true, .AIEngine = "builtin", .LocalAIScores = neutral});
    ASSERT_EQ(fused.Results.size(), deterministic.Results.size());
    EXPECT_EQ(fused.AIEngine, "builtin-neural");
    for (std::size_t i = 0; i < fused.Results.size(); ++i) {
      EXPECT_EQ(fused.Results[i].OpportunityID, deterministic.Results[i].OpportunityID)
          << abstract.substr(0, 30) << " at " << i;
      const std::int64_t fit = deterministic.Results[i].OverallFit;
      EXPECT_EQ(fused.Results[i].Band, deterministic.Results[i].Band);
      if (fit >= 10 && fit <= 82) {
        EXPECT_EQ(fused.Results[i].OverallFit, fit);
      }
    }
    // A neural score above neutral for the last call lifts it.
    std::map<std::string, std::int64_t> lifted = neutral;
    const std::string last = deterministic.Results.back().OpportunityID;
    lifted[last] = 100;
    const ideaMatchResponse moved =
        match(s, abstract,
              {.MaxResults = 100, .UseAI = true, .AIEngine = "builtin", .LocalAIScores = lifted});
    EXPECT_GT(resultFor(moved, last).OverallFit, deterministic.Results.back().OverallFit);
  }
}

TEST(IdeaRelevance, BroadEducationCallStaysBelowTopicalResearchCall) {
  const State s = catalogue();
  for (const AwardCase& c : awards()) {
    if (c.Fitting == "cs-k12") continue;  // an education abstract
    const ideaMatchResponse r = match(s, c.Abstract);
    EXPECT_LT(rankOf(r, c.Fitting), rankOf(r, "informal")) << c.Name;
  }
}

// Every shared term is written as the abstract writes it, and its tokens are
// in the opportunity's text.
TEST(IdeaRelevance, SharedTermsAreInBothTexts) {
  const State s = catalogue();
  for (const AwardCase& c : awards()) {
    const ideaMatchResponse r = match(s, c.Abstract);
    for (const ideaMatchResult& result : r.Results) {
      const Opportunity* o = nullptr;
      for (const Opportunity& x : s.Opportunities)
        if (x.ID == result.OpportunityID) o = &x;
      ASSERT_NE(o, nullptr);
      const TermMap oppTokens = tokenize(opportunityText(*o));
      for (const std::string& term : result.SharedTerms) {
        EXPECT_NE(c.Abstract.find(term), std::string::npos) << c.Name << ": " << term;
        for (const std::string& token : tokenSequence(term))
          EXPECT_TRUE(hasToken(oppTokens, token)) << c.Name << ": " << term << " in " << o->ID;
      }
    }
  }
}

// Words joined across a dropped stop word or a mark are no pair of the
// idea's, and variants in case and number read as the idea's first spelling,
// named once, with no word of a named pair named again on its own.
TEST(IdeaRelevance, SharedTermsAreTheIdeasOwnWords) {
  const std::string abstract =
      "Control of quantum sensors for Rare Disease diagnosis. Rare diseases need sensors, "
      "quantum control and soil. Soils vary.";
  const ideaMatchSpellings spellings = ideaMatchTokenSpellings(abstract);
  EXPECT_FALSE(spellings.contains("control_quantum"));  // "Control of quantum"
  EXPECT_FALSE(spellings.contains("sensors_quantum"));  // "sensors, quantum"
  EXPECT_EQ(spellings.at("quantum_control"), "quantum control");
  EXPECT_EQ(spellings.at("rare_disease"), "Rare Disease");
  EXPECT_EQ(spellings.at("rare_diseases"), "Rare Disease");
  EXPECT_EQ(spellings.at("diseases"), "Disease");
  EXPECT_EQ(spellings.at("soils"), "soil");
  EXPECT_EQ(ideaMatchVariantKey("Rare  Diseases"), "rare disease");

  const TermMap idea = tokenize(abstract);
  const TermMap opp = tokenize(
      "Rare disease research: control of quantum sensors, quantum control, soils and diseases.");
  std::vector<ideaWeightedToken> top;
  for (const auto& [token, count] : idea) top.push_back({token, 1});
  std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.Token < b.Token; });
  const std::vector<std::string> shared = ideaMatchSharedTerms(top, opp, spellings, 20);
  EXPECT_EQ(shared, (std::vector<std::string>{"quantum control", "quantum sensors", "Rare Disease",
                                              "soil"}));
  for (const std::string& term : shared) EXPECT_NE(abstract.find(term), std::string::npos) << term;
}

TEST(IdeaRelevance, SpellingsQuoteTheIdeasWords) {
  const ideaMatchSpellings spellings =
      ideaMatchTokenSpellings("Computing sensor networks for coastal flooding. Flooding again.");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"comput", "Computing"},
      {"flood", "flooding"},
      {"sensor_networks", "sensor networks"},
      {"coastal_flood", "coastal flooding"},
  };
  for (const auto& [token, spelled] : expected) {
    ASSERT_TRUE(spellings.contains(token)) << token;
    EXPECT_EQ(spellings.at(token), spelled);
  }
  EXPECT_FALSE(spellings.contains("for"));
}

}  // namespace
}  // namespace orvanta
