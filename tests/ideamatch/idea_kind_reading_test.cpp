// What an idea proposes to do decides how the mechanism reads it: research is
// a reading the text earns by stating what it asks, tests or measures; a text
// that proposes an activity of another kind (equipment replaced or shared,
// systems built and run for others, a company selling, people trained, a
// centre formed) reads as that kind whatever words it uses; a text with
// neither caps no call. Checked over written calls of every kind; the real
// catalogue's calls are checked in idea_real_catalogue_test.cpp.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ideamatch/idea_fixture.hpp"
#include "ideamatch/idea_mechanism.hpp"
#include "support/kind_reading_cases.hpp"

namespace orvanta {
namespace {

using test_support::ideaOpportunity;
using Family = ideaMatchMechanismFamily;

bool isTraining(Family f) { return f == Family::Education || f == Family::Career; }

bool sameKindOfCall(Family proposal, Family call) {
  return proposal == call || (isTraining(proposal) && isTraining(call));
}

// Written calls of research and of every other kind, as titles and synopses
// read.
std::vector<Opportunity> writtenCallsOfEveryKind() {
  std::vector<Opportunity> calls = {
      ideaOpportunity("r01", "Research on Aging Muscle (R01 Clinical Trial Optional)",
                      "This funding opportunity supports research on the mechanisms of muscle "
                      "aging. Investigators test hypotheses with experiments."),
  };
  for (Opportunity& o : test_support::callsOfEveryKind()) calls.push_back(std::move(o));
  return calls;
}

struct CallOfKind {
  std::string ID;
  ideaMatchMechanismReading Reading;
};

std::vector<CallOfKind> writtenCallReadings() {
  std::vector<CallOfKind> out;
  for (const Opportunity& o : writtenCallsOfEveryKind())
    out.push_back({o.ID, ideaMatchReadMechanism(ideaMatchOpportunityMechanismText(o))});
  return out;
}

bool cappedFit(const ideaMatchMechanismFit& fit) {
  return fit.Score < 50 || fit.Text.find("program-purpose issue") != std::string::npos;
}

// The written proposals hold no phrase the mechanism lists give their own
// kind (education and career one kind): the reading has to earn them.
TEST(IdeaKindReading, ProposalsAreWordedOutsideTheListsOfTheirKind) {
  for (const test_support::KindedProposal& p : test_support::activityProposals()) {
    const ideaMatchMechanismProfile words = ideaMatchMechanismFeatures(p.Text);
    const Family kind = test_support::familyOfProposal(p.Kind);
    EXPECT_EQ(words[kind], 0) << p.Text;
    if (isTraining(kind)) {
      EXPECT_EQ(words[Family::Career], 0) << p.Text;
    }
  }
}

// No proposal is capped by a call of its own kind, and every one reads as
// its kind, so that such a call is the same mechanism for it.
TEST(IdeaKindReading, ProposalsReadAsTheirKindAndNoCallOfItCapsThem) {
  const std::vector<CallOfKind> calls = writtenCallReadings();
  for (const test_support::KindedProposal& p : test_support::activityProposals()) {
    const Family kind = test_support::familyOfProposal(p.Kind);
    const ideaMatchMechanismReading idea = ideaMatchReadMechanism(p.Text);
    EXPECT_TRUE(idea.Family && sameKindOfCall(kind, *idea.Family))
        << test_support::proposalKindName(p.Kind) << ": " << p.Text;
    for (const CallOfKind& call : calls) {
      if (!sameKindOfCall(kind, *call.Reading.Family)) continue;
      const ideaMatchMechanismFit fit = ideaMatchMechanismCompatibility(idea, call.Reading);
      EXPECT_FALSE(cappedFit(fit)) << call.ID << ": " << p.Text;
    }
  }
}

// A research idea reads as research: every research call takes it at 90, and
// a call of a kind it does not speak of is a program-purpose issue, as
// before; no call of another kind is "the same primary mechanism" for it.
TEST(IdeaKindReading, ResearchIdeasReadAsResearchAndOtherKindsCapThem) {
  const std::vector<CallOfKind> calls = writtenCallReadings();
  for (const std::string& text : test_support::statedResearchIdeas()) {
    const ideaMatchMechanismReading idea = ideaMatchReadMechanism(text);
    EXPECT_EQ(idea.Family.value_or(Family::Research), Family::Research) << text;
    for (const CallOfKind& call : calls) {
      const ideaMatchMechanismFit fit = ideaMatchMechanismCompatibility(idea, call.Reading);
      if (*call.Reading.Family == Family::Research) {
        EXPECT_EQ(fit.Score, 90) << call.ID << ": " << text;
        continue;
      }
      EXPECT_EQ(fit.Text.find("same primary mechanism"), std::string::npos)
          << call.ID << ": " << text;
      const Family kind = *call.Reading.Family;
      const bool spoken = idea.Phrases[kind] > 0 ||
                          (isTraining(kind) && idea.Phrases.Education + idea.Phrases.Career > 0);
      if (!spoken) {
        EXPECT_EQ(fit.Score, 30) << call.ID << ": " << text;
      }
    }
  }
}

// A text that states no research and proposes nothing caps no call.
TEST(IdeaKindReading, TextsOfNeitherKindCapNoCall) {
  const std::vector<CallOfKind> calls = writtenCallReadings();
  for (const std::string& text : test_support::neitherTexts()) {
    const ideaMatchMechanismReading idea = ideaMatchReadMechanism(text);
    for (const CallOfKind& call : calls)
      EXPECT_FALSE(cappedFit(ideaMatchMechanismCompatibility(idea, call.Reading)))
          << call.ID << ": " << text;
  }
}

// Proposals whose words are research words in other senses ("a campus
// research data system", "thirty research groups") read as what they
// propose: a call of that kind is the same mechanism, and the card says so;
// a research call still takes them at 90.
TEST(IdeaKindReading, ProposalsInResearchWordsReadAsWhatTheyPropose) {
  struct Row {
    std::string text, callID, sameAs;
  };
  const std::vector<Row> rows = {
      {test_support::activityProposals()[21].Text, "mri", "infrastructure/equipment"},
      {test_support::activityProposals()[0].Text, "mri", "infrastructure/equipment"},
      {test_support::activityProposals()[42].Text, "sbir", "commercialization"},
  };
  const std::vector<CallOfKind> calls = writtenCallReadings();
  for (const Row& row : rows) {
    const ideaMatchMechanismReading idea = ideaMatchReadMechanism(row.text);
    for (const CallOfKind& call : calls) {
      const ideaMatchMechanismFit fit = ideaMatchMechanismCompatibility(idea, call.Reading);
      if (call.ID == "r01") {
        EXPECT_EQ(fit.Score, 90) << row.text;
      }
      if (call.ID != row.callID) continue;
      EXPECT_EQ(fit.Score, 88) << row.text;
      EXPECT_EQ(fit.Text,
                "The proposed activity and the opportunity use the same primary mechanism: " +
                    row.sameAs + ".");
    }
  }
}

// A research idea that leans to another kind by one word it studies
// ("teachers" surveyed) fits a call of that kind in part, never as the same
// mechanism; a text that states no research and leans to it is not research,
// and the leaning still counts in full.
TEST(IdeaKindReading, ALeaningMakesAResearchIdeaAPartialFitOnly) {
  const ideaMatchMechanismReading call = ideaMatchReadMechanism(
      ideaMatchOpportunityMechanismText(test_support::callsOfEveryKind()[0]));
  const ideaMatchMechanismReading research = ideaMatchReadMechanism(
      "Teacher expectations and math anxiety. Teachers' beliefs may be passed to students. We "
      "will survey 300 teachers and 6,000 students and test whether teacher expectations "
      "predict student anxiety.");
  ASSERT_EQ(research.WeakLeaning, Family::Education);
  const ideaMatchMechanismFit partial = ideaMatchMechanismCompatibility(research, call);
  EXPECT_EQ(partial.Score, 72);
  EXPECT_EQ(partial.Text,
            "The opportunity is primarily an education/workforce mechanism, and the pasted idea "
            "leans in part toward education/workforce, so the mechanism is a partial fit.");
  const ideaMatchMechanismReading setting = ideaMatchReadMechanism(
      "Classroom air quality and asthma. Children spend hours in classrooms. We will place "
      "sensors in 300 classrooms.");
  ASSERT_FALSE(setting.StatesResearch);
  EXPECT_EQ(ideaMatchMechanismCompatibility(setting, call).Score, 88);
}

}  // namespace
}  // namespace orvanta
