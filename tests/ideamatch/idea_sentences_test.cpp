/*
 * Checks how the matcher splits free text into sentences, sorts them into dimensions such as
 * problem, objectives and outcomes, cuts excerpts and scores sentence pairs. The tests follow that
 * path: the dimension lists hold split sentences, and those lists, weighted by an IDF map, feed
 * the search for the best evidence pair. The last test sends the same lists through the caching
 * scorer and the plain function and expects equal results. No objects are shared between tests;
 * each builds its own input, partly from the idea fixture.
 */
#include "ideamatch/idea_sentences.hpp"

#include <gtest/gtest.h>

#include "ideamatch/idea_fixture.hpp"
#include "ideamatch/idea_retrieval.hpp"

namespace orvanta {
namespace {

using Sentences = std::vector<std::string>;

TEST(IdeaSentenceSplit, Edges) {
  struct Case {
    const char* name;
    std::string text;
    Sentences want;
  };
  // A two-word piece such as "The U.S." drops when longer sentences remain, while a four-word one
  // such as "Yes it does count!" stays. If all pieces are short, they come back joined as one
  // sentence instead of being lost.
  const std::vector<Case> cases = {
      {"blank text", "  \n ", {}},
      {"only short pieces become one sentence",
       "Short one.  Also\tshort. Tiny.",
       {"Short one. Also short. Tiny."}},
      {"abbreviation points split and short pieces drop",
       "The U.S. Army funds research on field robotics. Another sentence with enough words.",
       {"Army funds research on field robotics.", "Another sentence with enough words."}},
      {"carriage return ends a sentence",
       "first line has four words\rsecond line also four words",
       {"first line has four words", "second line also four words"}},
      {"marks stay and white space collapses",
       "Does  this   question count?  Yes it does count!",
       {"Does this question count?", "Yes it does count!"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ideaMatchSentenceSplit(c.text), c.want) << c.name;

  std::string many;
  for (int i = 0; i < 40; ++i) many += "Sentence number " + std::to_string(i) + " has words. ";
  // The splitter stops at 28 sentences and keeps them from the front, so of those numbered 0 to 39
  // the last one kept is number 27.
  const Sentences kept = ideaMatchSentenceSplit(many);
  ASSERT_EQ(kept.size(), 28u);
  EXPECT_EQ(kept.back(), "Sentence number 27 has words.");
}

TEST(IdeaDimensions, IdeaSentencesByCue) {
  const ideaMatchTextDimensions one =
      ideaMatchIdeaDimensions("Ocean warming shifts plankton blooms in coastal waters");
  // A lone sentence serves as problem, objective, intent and outcome at once, even without a
  // closing mark. Methods has no such fallback.
  const Sentences s = {"Ocean warming shifts plankton blooms in coastal waters"};
  EXPECT_EQ(one.Problem, s);
  EXPECT_EQ(one.Objectives, s);
  EXPECT_EQ(one.Intent, s);
  EXPECT_EQ(one.Outcomes, s);
  EXPECT_TRUE(one.Methods.empty());

  // No objective cue: every sentence but the first; the last is the outcome.
  const ideaMatchTextDimensions two = ideaMatchIdeaDimensions(
      "Coastal marshes are losing ground fast. Sea level rates vary along the coast. Marsh "
      "plants respond to tides slowly.");
  EXPECT_EQ(two.Problem, Sentences{"Coastal marshes are losing ground fast."});
  EXPECT_EQ(two.Objectives, (Sentences{"Sea level rates vary along the coast.",
                                       "Marsh plants respond to tides slowly."}));
  EXPECT_EQ(two.Outcomes, Sentences{"Marsh plants respond to tides slowly."});
  // Intent leads with the first objective, not with the problem sentence.
  EXPECT_EQ(two.Intent.front(), "Sea level rates vary along the coast.");
}

TEST(IdeaDimensions, AdministrativeOnlySynopsis) {
  Opportunity o = test_support::ideaOpportunity(
      "x", "Coastal Resilience Program",
      "Eligible applicants include universities and colleges. The application deadline is in "
      "March of each year.",
      "GEO");
  // Both synopsis sentences, on eligibility and on the deadline, are left out, which leaves the
  // title and the directorate.
  const ideaMatchTextDimensions d = ideaMatchOpportunityDimensions(o);
  EXPECT_EQ(d.All, (Sentences{"Coastal Resilience Program", "GEO"}));
  // Here Intent holds the title twice and then the directorate twice, while All lists each once.
  // Code that counts Intent entries has to allow for such repeats.
  EXPECT_EQ(d.Intent,
            (Sentences{"Coastal Resilience Program", "Coastal Resilience Program", "GEO", "GEO"}));
  EXPECT_EQ(d.Problem, d.Intent);

  o.Title.clear();
  o.Directorate.clear();
  const ideaMatchTextDimensions none = ideaMatchOpportunityDimensions(o);
  EXPECT_TRUE(none.All.empty() && none.Intent.empty() && none.Problem.empty() &&
              none.Objectives.empty() && none.Methods.empty() && none.Outcomes.empty());
  const TermMap idf;
  // An empty opportunity list is valid input: the label is kept, the score is 0 and both excerpts
  // are empty.
  EXPECT_EQ(ideaMatchBestEvidencePair("Program intent", {"An idea sentence with words."},
                                      none.Intent, idf),
            (ideaMatchEvidencePair{"Program intent", 0, "", ""}));
}

TEST(IdeaExcerpt, CutsAtWordsAndWholeCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::int64_t max;
    std::string want;
  };
  const std::string e = "\xC3\xA9";  // é, two bytes
  std::string accents;
  for (int i = 0; i < 50; ++i) accents += e;
  // Limits count bytes, and 0 means no limit. A cut moves back to a nearby blank, here from byte
  // 40 to byte 30. Without one it falls 30 bytes before the limit, so 60 leaves "x " and 28
  // letters. With 41 that lands on byte 11, inside a two-byte letter, and moves back to 10, which
  // is five whole letters.
  const std::vector<Case> cases = {
      {"short text unchanged", "  a  short   text ", 40, "a short text"},
      {"no limit", "a long text", 0, "a long text"},
      {"blank 10 bytes before the limit", std::string(30, 'a') + " " + std::string(30, 'b'), 40,
       std::string(30, 'a') + "…"},
      {"a 40-byte word over the limit cuts 30 before it", "x " + std::string(70, 'b'), 60,
       "x " + std::string(28, 'b') + "…"},
      {"a cut inside a character moves back", accents, 41, accents.substr(0, 10) + "…"},
  };
  for (const Case& c : cases) EXPECT_EQ(ideaMatchExcerpt(c.text, c.max), c.want) << c.name;
}

TEST(IdeaPairScore, CurveAndTies) {
  // The curve lifts low raw scores and flattens towards the top: going from 10 to 20 adds 19
  // points, from 70 to 100 only 8, and a raw 100 shows as 94.
  const std::vector<std::pair<int, int>> curve = {{10, 25}, {20, 44}, {35, 63},
                                                  {50, 76}, {70, 86}, {100, 94}};
  for (auto [raw, want] : curve) EXPECT_EQ(ideaMatchPairScoreCurve(raw), want) << raw;

  const TermMap idf = ideaMatchIDF(test_support::ideaCatalogue(), test_support::kIdeaAbstract);
  EXPECT_EQ(ideaMatchSentencePairScore("", "machine learning for intrusion", idf), 0);
  EXPECT_GT(ideaMatchSentencePairScore("machine learning detects network intrusion",
                                       "machine learning methods for intrusion detection", idf),
            ideaMatchSentencePairScore("machine learning detects network intrusion",
                                       "coastal habitats and ocean chemistry", idf));

  // Equal scores: the earlier idea sentence wins.
  const ideaMatchEvidencePair best =
      ideaMatchBestEvidencePair("Scientific problem",
                                {"Machine learning detects network intrusion.",
                                 "Machine learning detects network intrusion!"},
                                {"Intrusion detection with machine learning methods."}, idf);
  // Only the closing mark tells the two idea sentences apart, so it shows which one won. The
  // positive score below rules out a tie at zero.
  EXPECT_EQ(best.IdeaExcerpt, "Machine learning detects network intrusion.");
  EXPECT_GT(best.Alignment, 0);
}

// The kept sentence features and pair scores must not change a single pair of
// the catalogue.
TEST(IdeaPairScore, CachedFeaturesMatchUncachedScoring) {
  const std::vector<Opportunity> opps = test_support::ideaCatalogue();
  const TermMap idf = ideaMatchIDF(opps, test_support::kIdeaAbstract);
  const ideaMatchTextDimensions idea = ideaMatchIdeaDimensions(test_support::kIdeaAbstract);
  // One scorer serves the whole catalogue, so a result wrongly carried from one opportunity to the
  // next would show up as a mismatch. That is why nextOpportunity runs before the first best call
  // of each round.
  ideaMatchPairScorer scorer(idf);
  for (const Opportunity& o : opps) {
    scorer.nextOpportunity();
    const ideaMatchTextDimensions opp = ideaMatchOpportunityDimensions(o);
    // Pointers pass the dimension lists themselves, not copies. One sentence can sit in several
    // lists, so later pairs may meet sentences the scorer has already seen.
    const std::vector<std::pair<const Sentences*, const Sentences*>> lists = {
        {&idea.Problem, &opp.Problem}, {&idea.Objectives, &opp.Objectives},
        {&idea.Methods, &opp.Methods}, {&idea.Outcomes, &opp.Outcomes},
        {&idea.Intent, &opp.Intent},   {&idea.All, &opp.All}};
    for (auto [i, p] : lists) {
      EXPECT_EQ(scorer.best("d", *i, *p),
                ideaMatchBestEvidencePair("d", *i, *p, idf))
          << o.ID;
    }
  }
}

}  // namespace
}  // namespace orvanta
