// Invariants of the idea match over the real catalogue of the relevance
// fixture (845 NSF and NIH calls and 138 funded awards, read in place; the
// tests skip, naming the folder, when it is absent). The mechanism is read
// for every call; the whole match runs for the calls the last rounds misread
// (a sanitized match takes seconds, so the benchmark bench/idea_relevance
// ranks every call pasted as the idea).

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/context.hpp"
#include "ideamatch/idea_abstract.hpp"
#include "ideamatch/idea_catalogue.hpp"
#include "ideamatch/idea_mechanism.hpp"
#include "ideamatch/idea_pipeline.hpp"
#include "support/kind_reading_cases.hpp"
#include "support/mechanism_statement_cases.hpp"
#include "support/mechanism_tables.hpp"
#include "support/plain_statement_cases.hpp"
#include "support/relevance_fixture.hpp"
#include "support/research_topic_ideas.hpp"

namespace orvanta {
namespace {

using test_support::codeOutOfBrackets;
using test_support::pastedCall;
using test_support::RelevanceFixture;
using test_support::withoutFirstSentence;
using test_support::withoutLastSentence;
using Family = ideaMatchMechanismFamily;

class RealCatalogueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixture_ = new std::optional<RelevanceFixture>(
        test_support::loadRelevanceFixture(test_support::relevanceFixtureFolder()));
  }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }
  void SetUp() override {
    if (!*fixture_) {
      GTEST_SKIP() << "relevance fixture folder absent: "
                   << test_support::relevanceFixtureFolder().string();
    }
    test_support::pinClockBeforeDeadlines(catalogue());
  }
  void TearDown() override { clock::clearFixed(); }

  static const State& catalogue() { return (**fixture_).Catalogue; }
  static const std::vector<Opportunity>& calls() { return catalogue().Opportunities; }
  static const Opportunity& call(const std::string& id) {
    for (const Opportunity& o : calls())
      if (o.ID == id) return o;
    ADD_FAILURE() << "no call " << id;
    return calls().front();
  }

  static ideaMatchResponse match(const std::string& idea, ideaMatchRequest req = {}) {
    req.Abstract = idea;
    if (req.MaxResults == 0) req.MaxResults = 5;
    Result<ideaMatchResponse> reply =
        buildIdeaMatchWithContextProgress(Context::background(), catalogue(), req, nullptr);
    EXPECT_TRUE(reply) << (reply ? "" : reply.error().text());
    return reply ? std::move(*reply) : ideaMatchResponse{};
  }

  static std::optional<RelevanceFixture>* fixture_;
};

std::optional<RelevanceFixture>* RealCatalogueTest::fixture_ = nullptr;

ideaMatchMechanismReading readingOf(const Opportunity& o) {
  return ideaMatchReadMechanism(ideaMatchOpportunityMechanismText(o));
}

// The activity code a call's title gives as its own: the first one inside
// parentheses ("Small Grant Program for K01 Recipients (R03 ...)" is an R03).
std::string ownActivityCode(const Opportunity& o) {
  static const RE2 enclosed(R"(\(([^()]*)\))");
  static const RE2 code(R"(\b([RUPKTFSDG][0-9A-Z][0-9])\b)");
  re2::StringPiece input(o.Title);
  std::string inside, found;
  while (RE2::FindAndConsume(&input, enclosed, &inside))
    if (RE2::PartialMatch(inside, code, &found)) return found;
  return "";
}

// A call for research training, a fellowship or a career award, by its own
// code or its programme's name.
bool trainingOrCareerCall(const Opportunity& o) {
  static const RE2 name(
      R"(\bREU\b|Research Experiences? for Undergraduates|\bRTG\b|Research Training Group|\bNRT\b|)"
      R"(Research Traineeship|\bIRES\b|Fellowship)");
  const std::string code = ownActivityCode(o);
  return (!code.empty() && (code[0] == 'T' || code[0] == 'F' || code[0] == 'K')) ||
         RE2::PartialMatch(o.Title, name);
}

std::string familyName(const ideaMatchMechanismReading& r) {
  return r.Family ? std::string(ideaMatchMechanismFamilyName(*r.Family)) : "none";
}

// Every call pasted as the idea, whole or with its title's activity code out
// of its brackets, reads as the call does, and neither so nor as its synopsis
// alone is it ever mismatched with itself, neither capped nor told of a
// program-purpose issue; without its first sentence (its title, or the first
// sentence of its synopsis) or its last one hardly any is.
TEST_F(RealCatalogueTest, EveryCallPastedReadsAsItselfAndFitsItsOwnMechanism) {
  std::vector<std::string> titleDropped, synopsisDropped, lastDropped;
  for (const Opportunity& o : calls()) {
    const ideaMatchMechanismReading own = readingOf(o);
    const ideaMatchMechanismReading pasted = ideaMatchReadMechanism(pastedCall(o));
    EXPECT_EQ(familyName(pasted), familyName(own)) << o.ID;
    const auto mismatched = [&own](const std::string& idea) {
      const auto [score, text, concern] =
          ideaMatchMechanismCompatibility(ideaMatchReadMechanism(idea), own);
      return score < 50 || text.find("program-purpose issue") != std::string::npos;
    };
    EXPECT_FALSE(mismatched(pastedCall(o))) << o.ID;
    EXPECT_FALSE(mismatched(codeOutOfBrackets(o.Title) + "\n\n" + o.Synopsis)) << o.ID;
    EXPECT_FALSE(mismatched(o.Synopsis)) << o.ID;
    if (mismatched(withoutFirstSentence(pastedCall(o)))) titleDropped.push_back(o.ID);
    if (mismatched(o.Title + "\n\n" + withoutFirstSentence(o.Synopsis)))
      synopsisDropped.push_back(o.ID);
    if (mismatched(withoutLastSentence(pastedCall(o)))) lastDropped.push_back(o.ID);
  }
  // Measured: 7 and 4 of 845 (a call whose title names its mechanism and
  // whose synopsis reads otherwise, such as planning grants for centers).
  EXPECT_LE(titleDropped.size(), calls().size() / 100) << testing::PrintToString(titleDropped);
  EXPECT_LE(synopsisDropped.size(), calls().size() / 100)
      << testing::PrintToString(synopsisDropped);
  EXPECT_LE(lastDropped.size(), calls().size() / 100) << testing::PrintToString(lastDropped);
}

// Research whose topic, setting, subject or data is a mechanism word (see
// research_topic_ideas.hpp) is research: added as the first sentence of
// every real award that states no other mechanism and caps no research call
// by itself, or written as a whole idea, it caps no research call of the
// catalogue, states no other mechanism and reads as research (an award that
// reads as research by itself still does with the sentence).
TEST_F(RealCatalogueTest, ResearchOnMechanismWordsCapsNoResearchCall) {
  std::vector<ideaMatchMechanismReading> research;
  for (const Opportunity& o : calls()) {
    ideaMatchMechanismReading r = readingOf(o);
    if (r.Family == Family::Research) research.push_back(std::move(r));
  }
  ASSERT_GE(research.size(), 500u);
  const auto capsAResearchCall = [&research](const ideaMatchMechanismReading& idea) {
    return std::any_of(research.begin(), research.end(), [&idea](const auto& call) {
      return ideaMatchMechanismCompatibility(idea, call).Score < 50;
    });
  };
  const auto statesAnother = [](const ideaMatchMechanismReading& r) {
    return r.Stated && r.Family != Family::Research;
  };
  const auto readsResearch = [](const ideaMatchMechanismReading& r) {
    return r.Family.value_or(Family::Research) == Family::Research;
  };
  int awards = 0;
  for (const auto& a : (**fixture_).Awards) {
    const ideaMatchMechanismReading alone = ideaMatchReadMechanism(a.Text);
    if (statesAnother(alone) || capsAResearchCall(alone)) continue;
    ++awards;
    for (const std::string& s : test_support::researchTopicSentences()) {
      const ideaMatchMechanismReading r = ideaMatchReadMechanism(s + " " + a.Text);
      EXPECT_FALSE(statesAnother(r)) << a.ID << ": " << s;
      EXPECT_FALSE(capsAResearchCall(r)) << a.ID << ": " << s;
      if (readsResearch(alone)) {
        EXPECT_TRUE(readsResearch(r)) << a.ID << ": " << s;
      }
    }
  }
  EXPECT_GE(awards, 100);
  for (const std::string& idea : test_support::researchTopicIdeas()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(idea);
    EXPECT_TRUE(readsResearch(r)) << idea;
    EXPECT_FALSE(capsAResearchCall(r)) << idea;
  }
}

// The research calls of the catalogue and their readings.
std::vector<std::pair<const Opportunity*, ideaMatchMechanismReading>> researchCalls(
    const std::vector<Opportunity>& calls) {
  std::vector<std::pair<const Opportunity*, ideaMatchMechanismReading>> out;
  for (const Opportunity& o : calls) {
    ideaMatchMechanismReading r = readingOf(o);
    if (r.Family == Family::Research) out.emplace_back(&o, std::move(r));
  }
  return out;
}

// Research ideas with code-shaped tokens, surnames, programme phrases,
// citations and "with application to", research on startups or SBIR
// (mechanism_statement_cases.hpp), and research using codes, programme names
// and "parent", "program", "application", "proposal" or "fellowship" in other
// senses (plain_statement_cases.hpp), fare against every research call as a
// plain research idea does; each such sentence added first to a real award
// that states no other mechanism leaves every research call's score as the
// award alone has it: none capped or made partial by them. A call whose title
// names what it funds is left out of the awards' comparison: it weighs the
// idea's title, which is then the added sentence, not the award's own.
TEST_F(RealCatalogueTest, CodeShapedTokensAndCitationsCapNoResearchCall) {
  const auto research = researchCalls(calls());
  ASSERT_GE(research.size(), 500u);
  const ideaMatchMechanismReading plain =
      ideaMatchReadMechanism(test_support::researchTopicIdeas()[1]);
  // The first research call where `idea` scores below `base`, or "".
  const auto worseThan = [&research](const ideaMatchMechanismReading& idea,
                                     const ideaMatchMechanismReading& base,
                                     bool titledCalls = true) {
    for (const auto& [call, reading] : research) {
      if (!titledCalls && reading.TitleFamily) continue;
      const std::int64_t score = ideaMatchMechanismCompatibility(idea, reading).Score;
      const std::int64_t before = ideaMatchMechanismCompatibility(base, reading).Score;
      if (score < before)
        return call->ID + " " + std::to_string(before) + "->" + std::to_string(score);
    }
    return std::string();
  };
  for (const auto* ideas :
       {&test_support::codeShapedResearchIdeas(), &test_support::commercialisationResearchIdeas(),
        &test_support::otherSenseResearchIdeas()})
    for (const std::string& idea : *ideas)
      EXPECT_EQ(worseThan(ideaMatchReadMechanism(idea), plain), "") << idea;
  int awards = 0;
  for (const auto& a : (**fixture_).Awards) {
    const ideaMatchMechanismReading alone = ideaMatchReadMechanism(a.Text);
    if (alone.Stated && alone.Family != Family::Research) continue;
    ++awards;
    for (const std::string& s : test_support::codeShapedSentences())
      EXPECT_EQ(worseThan(ideaMatchReadMechanism(s + " " + a.Text), alone, false), "")
          << a.ID << ": " << s;
  }
  EXPECT_GE(awards, 100);
}

// Proposals of a training, career, infrastructure, centre or commercial
// kind that name no programme, in the words of earlier rounds and in new
// ones, are never capped by a real call of their own kind (education and
// career one kind); applications that state their programme, in any form,
// read as stated, are taken in part by every research call (72, or 88 where
// the call's title names their kind) and are never capped by a call of their
// own kind.
TEST_F(RealCatalogueTest, ProposalsFitTheirKindAndStatedApplicationsFitResearchCallsInPart) {
  const std::vector<test_support::CallReading> readings = test_support::callReadings(catalogue());
  std::vector<test_support::KindProposal> proposals = test_support::unstatedProposals();
  for (const auto& p : test_support::newWordProposals()) proposals.push_back(p);
  for (const test_support::KindProposal& p : proposals) {
    const test_support::AgainstKind own =
        test_support::againstKind(ideaMatchReadMechanism(p.Text), p.Kind, readings);
    EXPECT_GE(own.Calls, 5) << p.Text;
    EXPECT_EQ(own.Capped, 0) << p.Text;
  }
  std::vector<test_support::StatedApplication> applications = test_support::statedApplications();
  for (const auto& a : test_support::plainStatements()) applications.push_back(a);
  for (const test_support::StatedApplication& a : applications) {
    const ideaMatchMechanismReading idea = ideaMatchReadMechanism(a.Text);
    EXPECT_TRUE(idea.AppliesFor && idea.Family == a.Family) << a.Text;
    EXPECT_EQ(test_support::researchCallsOffThePartial(idea, readings), 0) << a.Text;
    EXPECT_EQ(test_support::againstKind(idea, a.Family, readings).Capped, 0) << a.Text;
  }
}

// Proposals of every kind in words the mechanism lists do not hold
// (kind_reading_cases.hpp) are capped by no real call of their kind
// (education and career one kind); a text that states neither research nor
// another kind is capped by no call; and no real call of another kind than
// research is "the same primary mechanism" for a written research idea or a
// dev award that reads as research.
TEST_F(RealCatalogueTest, WhatAnIdeaProposesDecidesWhichCallsCapIt) {
  const std::vector<test_support::CallReading> readings = test_support::callReadings(catalogue());
  for (const test_support::KindedProposal& p : test_support::activityProposals()) {
    const test_support::AgainstKind own = test_support::againstKind(
        ideaMatchReadMechanism(p.Text), test_support::familyOfProposal(p.Kind), readings);
    EXPECT_GE(own.Calls, 5) << p.Text;
    EXPECT_EQ(own.Capped, 0) << test_support::proposalKindName(p.Kind) << ": " << p.Text;
  }
  for (const std::string& text : test_support::neitherTexts()) {
    const ideaMatchMechanismReading idea = ideaMatchReadMechanism(text);
    for (const test_support::CallReading& call : readings)
      EXPECT_GE(ideaMatchMechanismCompatibility(idea, call.Reading).Score, 50)
          << call.Call->ID << ": " << text;
  }
  std::vector<std::string> research = test_support::statedResearchIdeas();
  for (const auto& a : (**fixture_).Awards) research.push_back(a.Text);
  for (const std::string& text : research) {
    const ideaMatchMechanismReading idea = ideaMatchReadMechanism(text);
    if (idea.Family.value_or(Family::Research) != Family::Research) continue;
    for (const test_support::CallReading& call : readings) {
      if (test_support::researchCall(call.Reading)) continue;
      EXPECT_EQ(
          ideaMatchMechanismCompatibility(idea, call.Reading).Text.find("same primary mechanism"),
          std::string::npos)
          << call.Call->ID << ": " << text.substr(0, 80);
    }
  }
}

// Beside the written rows: every dev award that states no application, with
// each sentence using a code, a programme's name or "parent", "program",
// "application" or "proposal" in another sense put first, still states none
// and keeps every research call as the award alone has it; with each
// statement of an application put last, it reads as stated and every
// research call takes it in part.
TEST_F(RealCatalogueTest, AwardsWithAnOtherSenseSentenceOrAStatementAnywhere) {
  const test_support::AwardSentences a =
      test_support::awardSentences(**fixture_, test_support::callReadings(catalogue()));
  EXPECT_GE(a.Awards, 100);
  EXPECT_EQ(a.OtherStating, 0);
  EXPECT_EQ(a.OtherLower, 0);
  EXPECT_EQ(a.StatedMissed, 0);
  EXPECT_EQ(a.StatedOffThePartial, 0);
}

// No text holds a research call below 72 through the mechanism: every
// written idea, sentence, proposal and application, every dev award, and
// every call pasted whole or as its synopsis alone.
TEST_F(RealCatalogueTest, NoTextHoldsAResearchCallBelow72) {
  const std::vector<test_support::CallReading> readings = test_support::callReadings(catalogue());
  std::vector<std::string> texts = test_support::allWrittenTexts();
  for (const auto& a : (**fixture_).Awards) texts.push_back(a.Text);
  for (const Opportunity& o : calls()) {
    texts.push_back(pastedCall(o));
    texts.push_back(o.Synopsis);
  }
  const test_support::BelowFloor below = test_support::researchCallsBelow72(texts, readings);
  EXPECT_EQ(below.Texts, 0);
  EXPECT_EQ(below.Pairs, 0);
}

// No real award is held under its own programme by the mechanism: one call
// of the programme that funded it at least takes it without a cap (an REU
// site award is capped against its division's research call, not against
// the REU call).
TEST_F(RealCatalogueTest, NoAwardIsCappedAgainstItsOwnProgramme) {
  for (const auto& a : (**fixture_).Awards) {
    const ideaMatchMechanismReading idea = ideaMatchReadMechanism(a.Text);
    std::int64_t best = 0;
    for (const Opportunity& o : calls())
      if (a.Gold.contains(o.ID))
        best = std::max(best, ideaMatchMechanismCompatibility(idea, readingOf(o)).Score);
    EXPECT_GE(best, 50) << a.ID << " (" << a.Program << ")";
  }
}

// A call whose title names a centre, a hub, a facility, a fellowship or a
// dissertation grant is not described to a research idea as a call
// structured around research.
TEST_F(RealCatalogueTest, CentreFacilityAndFellowshipCallsAreNotDescribedAsResearch) {
  static const RE2 titled(
      R"(\b(Centers|Centres|Hubs?|Facilit(y|ies)|Fellowships?|Fellows|Traineeships?|)"
      R"(Dissertation|Research Infrastructure)\b)");
  const ideaMatchMechanismReading idea =
      ideaMatchReadMechanism(test_support::researchTopicIdeas()[1]);
  int seen = 0;
  for (const Opportunity& o : calls()) {
    if (!RE2::PartialMatch(o.Title, titled)) continue;
    ++seen;
    EXPECT_EQ(ideaMatchMechanismCompatibility(idea, readingOf(o))
                  .Text.find("structured primarily around research"),
              std::string::npos)
        << o.ID << " " << o.Title;
  }
  EXPECT_GE(seen, 60);
}

TEST_F(RealCatalogueTest, CallsOfAResearchActivityCodeReadAsResearch) {
  static const std::set<std::string> kResearchCodes = {"R01", "R21", "R03", "R15",
                                                       "R61", "R33", "U01", "P01"};
  int seen = 0;
  for (const Opportunity& o : calls()) {
    if (!kResearchCodes.contains(ownActivityCode(o))) continue;
    ++seen;
    EXPECT_EQ(familyName(readingOf(o)), "research") << o.ID << " " << o.Title;
  }
  EXPECT_GE(seen, 200);
}

TEST_F(RealCatalogueTest, TrainingFellowshipAndCareerCallsReadAsTrainingOrCareer) {
  int seen = 0;
  for (const Opportunity& o : calls()) {
    if (!trainingOrCareerCall(o)) continue;
    ++seen;
    const std::string family = familyName(readingOf(o));
    EXPECT_TRUE(family == "education/workforce" || family == "career/fellowship")
        << o.ID << " " << o.Title << " reads as " << family;
  }
  EXPECT_GE(seen, 80);
}

// Real awards, real calls and prose laid out in lines are text the catalogue
// reads; junk is not.
TEST_F(RealCatalogueTest, RealTextsAreReadableAndJunkIsNot) {
  Result<std::shared_ptr<const ideaMatchPreparedCatalogue>> prepared = ideaMatchCatalogueFor(
      ideaMatchOpenOpportunities(catalogue()), [](std::size_t) -> Status { return {}; });
  ASSERT_TRUE(prepared);
  const ideaMatchDocumentFrequencies& df = (*prepared)->DF;
  for (const auto& a : (**fixture_).Awards)
    EXPECT_FALSE(ideaMatchUnreadableRefusal(a.Text, df)) << a.ID;
  for (const Opportunity& o : calls())
    EXPECT_FALSE(ideaMatchUnreadableRefusal(pastedCall(o), df)) << o.ID;
  // Prose laid out in lines, an aim, question or hypothesis a line, with "n
  // =", "alpha =", ";" and ":".
  const std::vector<std::string> prose = {
      "Sleep, screens and depression in adolescents\n"
      "Aim 1: Determine whether evening screen time predicts shorter sleep in adolescents "
      "(n = 300);\n"
      "Aim 2: Test whether shorter sleep mediates the link between screen time and depressive "
      "symptoms (n = 300);\n"
      "Aim 3: Estimate whether a school sleep education program reduces depressive symptoms at "
      "one year (n = 300);",
      "H1: Children exposed to traffic noise at night have higher blood pressure (alpha = "
      "0.05);\n"
      "H2: The effect of noise on blood pressure is larger in children who sleep less (alpha = "
      "0.05);\n"
      "H3: Quieter bedrooms lower blood pressure within six months (power = 0.80);",
      "With 120 farms in two counties prone to drought, we ask:\n"
      "Q1: How do farmers decide when to irrigate during a drought (interviews, n = 40);\n"
      "Q2: Which soil moisture sensors do farmers trust, and why do they stop using them "
      "(survey, n = 120);\n"
      "Q3: Does a text message forecast change when farmers irrigate (trial, n = 120);",
  };
  for (const std::string& text : prose) EXPECT_FALSE(ideaMatchUnreadableRefusal(text, df)) << text;
  const std::vector<std::string> junk = {
      "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
      "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.",
      "Este proyecto estudiará el derretimiento de los glaciares tropicales mediante sensores "
      "remotos, mediciones de campo y modelos hidrológicos para las comunidades andinas.",
      "https://www.nsf.gov/funding/opportunities/cyber-physical-systems.html "
      "https://grants.nih.gov/grants/guide/pa-files/PA-25-303.html www.example.org/research "
      "https://www.energy.gov/science/office-science https://www.noaa.gov/research",
      "import numpy as np\ndef load(path):\n    rows = [line.split(',') for line in open(path)]\n"
      "    return np.array(rows, dtype=float)\ndata = load('input.csv')\nprint(data.mean(axis=0))",
      // The same with a docstring and comments in English.
      "import numpy as np\n\n\ndef load(path):\n"
      "    \"\"\"Load the measurements of coastal sediment transport from a file of\n"
      "    comma-separated values and return them as an array of floating point numbers,\n"
      "    one row for each station of the monitoring network.\"\"\"\n"
      "    # the stations record water temperature, salinity and turbidity each hour\n"
      "    rows = [line.split(',') for line in open(path)]\n"
      "    return np.array(rows, dtype=float)\n\n\n"
      "# the mean of each measurement over the whole season\n"
      "data = load('input.csv')\nprint(data.mean(axis=0))",
      // R, MATLAB and SQL, each with comments in English.
      "# Load the survey of coastal households and fit a model of flood damage\n"
      "library(dplyr)\nlibrary(ggplot2)\n"
      "households <- read.csv(\"households.csv\")\n"
      "# keep the households with a complete record of flood damage and elevation\n"
      "complete <- households %>% filter(!is.na(damage))\n"
      "model <- glm(damage ~ elevation + income, data = complete, family = binomial)\n"
      "summary(model)\n"
      "ggplot(complete, aes(x = elevation, y = damage)) + geom_point()\n",
      "% Load the recordings of the cortical neurons and compute their tuning curves\n"
      "data = load('recordings.mat');\n"
      "% spike counts of each neuron for each orientation of the grating stimulus\n"
      "counts = data.counts;\n"
      "for k = 1:size(counts, 1)\n"
      "    tuning(k, :) = mean(counts(k, :, :), 3);\n"
      "end\n"
      "plot(orientations, tuning');\n",
      "-- Find the hospitals with the highest readmission rates for heart failure\n"
      "SELECT h.name, h.state, AVG(r.readmitted) AS rate\n"
      "FROM hospitals h\n"
      "JOIN readmissions r ON r.hospital_id = h.id\n"
      "-- only the admissions for heart failure of patients since the year 2018\n"
      "WHERE r.diagnosis = 'heart failure' AND r.year >= 2018\n"
      "GROUP BY h.name, h.state\n"
      "ORDER BY rate DESC\n"
      "LIMIT 20;\n",
  };
  for (const std::string& text : junk) EXPECT_TRUE(ideaMatchUnreadableRefusal(text, df)) << text;
}

// The calls the last rounds capped by their own words or ranked below a
// near-copy rank first when pasted as the idea, free of their mechanism's cap.
TEST_F(RealCatalogueTest, MisreadCallsPastedRankFirst) {
  struct Case {
    std::string id;
    std::string (*idea)(const Opportunity&);
  };
  const auto whole = [](const Opportunity& o) { return pastedCall(o); };
  const auto synopsisDropped = [](const Opportunity& o) {
    return o.Title + "\n\n" + withoutFirstSentence(o.Synopsis);
  };
  const std::vector<Case> cases = {
      {"nsf-504748", whole},                // CC*, once "Exploratory 49" at the top
      {"nsf-506416", whole},                // Translation to Practice, once 9th
      {"nih-PAR-25-313", whole},            // NCI K99/R00, once 9th, then below its twin
      {"nih-PA-24-181", whole},             // K08, below its trials-not-allowed twin
      {"nih-PAR-27-025", whole},            // a K12, once 35th
      {"nsf-505249", whole},                // EPCN, once read as education
      {"nih-PAS-25-208", synopsisDropped},  // HIV and alcohol R01, once 19th
      {"nih-PAR-25-298", synopsisDropped},  // REAP, once 7th
      {"nsf-504810", synopsisDropped},      // SPRF, once 6th
  };
  for (const Case& c : cases) {
    const Opportunity& o = call(c.id);
    const ideaMatchResponse reply = match(c.idea(o));
    ASSERT_FALSE(reply.Results.empty()) << c.id;
    const ideaMatchResult& first = reply.Results.front();
    EXPECT_EQ(first.OpportunityID, c.id);
    EXPECT_GE(first.Dimensions.Mechanism, 50) << c.id;
    EXPECT_GE(first.OverallFit, 82) << c.id;
  }
}

// Research ideas whose words name mechanisms elsewhere (training as an
// intervention, a programme's acronym as a scientific term, a career award
// cited) are matched as research: no research call is held below 72 by the
// mechanism or told of a program-purpose issue, nor is any card of 68 or more.
TEST_F(RealCatalogueTest, ResearchIdeasOnMechanismWordsKeepTheirResearchCalls) {
  const auto purposeIssue = [](const ideaMatchResult& r) {
    for (const auto* lines : {&r.Why, &r.Concerns, &r.Positioning})
      for (const std::string& line : *lines)
        if (line.find("program-purpose issue") != std::string::npos) return true;
    return false;
  };
  const std::vector<std::string>& ideas = test_support::researchTopicIdeas();
  for (const std::string* idea : {&ideas[0], &ideas[5], &ideas[6], &ideas[8]}) {
    const ideaMatchResponse reply = match(*idea);
    ASSERT_FALSE(reply.Results.empty());
    for (const ideaMatchResult& r : reply.Results) {
      if (r.OverallFit >= 68) {
        EXPECT_FALSE(purposeIssue(r)) << r.OpportunityID;
      }
      if (readingOf(call(r.OpportunityID)).Family != Family::Research) continue;
      EXPECT_GE(r.Dimensions.Mechanism, 72) << r.OpportunityID << ": " << *idea;
      EXPECT_FALSE(purposeIssue(r)) << r.OpportunityID;
    }
  }
}

// Every card says what the mechanism did with it, over every call: a
// research call takes a stated application in part and names the
// statement among the card's concerns, and takes a proposal that states
// nothing as research; a card the mechanism caps gives the cap as its first
// reason and never says it survived the program-purpose check.
TEST_F(RealCatalogueTest, EveryCardSaysWhatTheMechanismDid) {
  const std::string& stated = test_support::plainStatements()[0].Text;  // a K01 resubmission
  const std::string& bootcamp = test_support::newWordProposals()[0].Text;
  int capped = 0;
  for (const std::string* idea : {&stated, &bootcamp}) {
    const ideaMatchResponse reply = match(*idea, {.MaxResults = 1000});
    ASSERT_EQ(reply.Results.size(), calls().size());
    for (const ideaMatchResult& r : reply.Results) {
      const ideaMatchMechanismReading opp = readingOf(call(r.OpportunityID));
      const std::int64_t mechanism = r.Dimensions.Mechanism;
      if (opp.Family == Family::Research && !opp.TitleFamily) {
        EXPECT_EQ(mechanism, idea == &stated ? 72 : 90) << r.OpportunityID;
        const bool named = std::any_of(r.Concerns.begin(), r.Concerns.end(), [](const auto& c) {
          return c.find("states that it applies for a K01") != std::string::npos;
        });
        EXPECT_EQ(named, idea == &stated) << r.OpportunityID;
      }
      if (mechanism >= 50) continue;
      ++capped;
      ASSERT_FALSE(r.Why.empty()) << r.OpportunityID;
      EXPECT_TRUE(r.Why.front().starts_with("The program-purpose check holds this opportunity at"))
          << r.OpportunityID << ": " << r.Why.front();
      for (const std::string& why : r.Why)
        EXPECT_EQ(why.find("program-purpose checks"), std::string::npos) << r.OpportunityID;
    }
  }
  EXPECT_GT(capped, 0);
}

// With stand-in neural scores (the same 70 for every call, or scores spread
// over 40..100 that give the pasted call 100), the pasted call is the one
// result at the top of the built-in engine's ranking, and no result reads
// 100 unless both its fit and its neural score are 100.
TEST_F(RealCatalogueTest, TheBuiltInEngineHasNoFlatTop) {
  for (const std::string id : {"nsf-504748", "nih-PAR-26-001"}) {
    std::map<std::string, std::int64_t> uniform, spread;
    for (const Opportunity& o : calls()) {
      uniform[o.ID] = 70;
      std::int64_t bytes = 0;
      for (char c : o.ID) bytes += static_cast<unsigned char>(c);
      spread[o.ID] = o.ID == id ? 100 : 40 + bytes % 61;
    }
    for (const auto* scores : {&uniform, &spread}) {
      const ideaMatchResponse reply = match(
          pastedCall(call(id)), {.UseAI = true, .AIEngine = "builtin", .LocalAIScores = *scores});
      ASSERT_GE(reply.Results.size(), 2u) << id;
      EXPECT_EQ(reply.Results[0].OpportunityID, id);
      EXPECT_GT(reply.Results[0].OverallFit, reply.Results[1].OverallFit) << id;
      for (const ideaMatchResult& r : reply.Results) {
        if (r.OverallFit < 100) continue;
        EXPECT_EQ(r.CurrentSolicitationFit, 100) << r.OpportunityID;
        EXPECT_EQ(r.AIEmbeddingFit, 100) << r.OpportunityID;
      }
    }
  }
}

}  // namespace
}  // namespace orvanta
