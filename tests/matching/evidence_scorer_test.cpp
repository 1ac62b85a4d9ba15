/*
 * Pins the arithmetic and the explanation texts of the evidence scorer. The first tests feed
 * hand-made figures to evidenceBaseScore and scoreWithAwardBonus, so each expected score can be
 * worked on paper. The later ones take the whole path: people go into buildScoringContext, a call
 * is scored against one of them, and the resulting FacultyMatch is checked. The context must be
 * built from those people first, because a person absent from it gets no credit for publications.
 * The last test compares the recency table with the function that computes the same weights.
 */
#include "matching/evidence_scorer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "expertise/openalex_profile.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace {

EvidenceBlend workedBlend() {
  return {.PublicationMax = 80,
          .PublicationBreadth = 60,
          .TopicAlignment = 70,
          .RecentEvidence = 50,
          .DeclaredAlignment = 40,
          .SemanticAlignment = 60,
          .TitleBridge = 0,
          .PublicationCount = 6,
          .HasEvidence = true,
          .EvidenceConfidence = 90};
}

TEST(EvidenceBaseScore, WorkedExamplesBlendWeighAndFloor) {
  // The product is rounded to the nearest whole number: 65.6032 gives 66, and 59.3788 below gives
  // 59.
  EXPECT_EQ(evidenceBaseScore(workedBlend()).Score, 66);  // 66.4 × 0.988 = 65.6032
  EvidenceBlend fewer = workedBlend();
  // Two inputs differ from the worked blend: four publications instead of six, and a department
  // score. The blend before weighing falls from 66.4 to 60.1, while the stored confidence of 90,
  // and with it the factor 0.988, stays.
  fewer.PublicationCount = 4;
  fewer.DepartmentScore = 30;
  EXPECT_EQ(evidenceBaseScore(fewer).Score, 59);  // 60.1 × 0.988 = 59.3788
  EXPECT_EQ(evidenceBaseScore(fewer).Confidence, 90);

  // A strong title bridge lifts the floor above a weak blend.
  EvidenceBlend bridge{.DeclaredAlignment = 10,
                       .SemanticAlignment = 20,
                       .TitleBridge = 90,
                       .PublicationCount = 5,
                       .HasEvidence = true};
  // 0.58 × 90 is 52.2, so nearly the whole score comes from the title bridge; the declared and
  // semantic figures of 10 and 20 could not reach 53 by themselves.
  EXPECT_EQ(evidenceBaseScore(bridge).Score, 53);  // 0.58 × 90 + 0.8 = 53
  EXPECT_EQ(evidenceBaseScore(bridge).Confidence, 55);  // no stored confidence
}

// Without evidence the score stops at 50 and the confidence is held between 20 and 40, whatever
// the profile stores: 90 comes out as 40, and 0 as 20.
TEST(EvidenceBaseScore, ColdStartIsCappedAndTakesBoundedConfidence) {
  EvidenceBlend cold{.DeclaredAlignment = 60,
                     .DepartmentScore = 30,
                     .DeclaredConcept = 80,
                     .DepartmentConcept = 50,
                     .HasEvidence = false,
                     .EvidenceConfidence = 90};
  BaseScore base = evidenceBaseScore(cold);  // blends 39.6 and 51.6
  // The larger blend counts and is then cut: 51.6 becomes 50. The smaller one, 39.6, would have
  // stayed under the cap.
  EXPECT_EQ(base.Score, 50);
  EXPECT_EQ(base.Confidence, 40);
  cold.EvidenceConfidence = 0;
  EXPECT_EQ(evidenceBaseScore(cold).Confidence, 20);
  // The cap of 50 binds the base score only. An award bonus may lift a capped person above it: 50
  // + 13.7 = 63.7, rounded to 64.
  EXPECT_EQ(scoreWithAwardBonus(50, 60, 40, true, true), 64);  // 3.3 + 1.4 + 7 + 2
}

// A bonus is cut to a quarter when the base is weak, the alignment is modest and the person never
// received the programme's award. Each of the undamped rows lifts one of these conditions: the
// programme flag, alignment 55, or base 20. Knowing the sponsor does not lift the damping, as the
// second row shows.
TEST(AwardBonus, DampedForWeakPairsAndCapped) {
  struct Case {
    int base, align, track;
    bool program, sponsor;
    int want;
  } cases[] = {
      {10, 40, 0, false, false, 11},  // 2.2 × 0.25 = 0.55
      {10, 40, 0, false, true, 11},   // 4.2 × 0.25 = 1.05
      {10, 40, 0, true, false, 19},   // 9.2, a programme recipient is not damped
      {10, 55, 0, false, false, 13},  // 3.025, strong alignment is not damped
      {20, 40, 0, false, false, 22},  // 2.2 at base 20
      {50, 100, 100, true, true, 68}, // 22 capped at 18
      {95, 100, 100, true, true, 100},
  };
  for (const Case& c : cases) {
    // The sum is rounded after the bonus is added, so 10 + 0.55 gives 11 and 10 + 3.025 gives 13.
    // The last row would pass 100 and is held there.
    EXPECT_EQ(scoreWithAwardBonus(c.base, c.align, c.track, c.program, c.sponsor), c.want)
        << c.base << " " << c.align;
  }
}

ExpertiseTopic topic(std::string name, double weight) {
  return {.ID = name, .Name = name, .Field = "Engineering", .Weight = weight, .Source = "openalex"};
}

PublicationEvidence publication(std::string title, std::int64_t year, std::string abstract) {
  // ID must take its copy before Title moves the string away. Braced initializers run in the order
  // written, so the copy comes first.
  return {.ID = title, .Title = std::move(title), .Year = year, .Abstract = std::move(abstract)};
}

// The publication count decides which path a test takes: 2 leaves the person a cold start, 6 makes
// an evidenced one. The texts share their subject words with quantumCall, so a person in the
// context scores above zero.
Faculty researcher(std::string id, int publications) {
  Faculty p{.ID = id,
            .CollegeID = "qru-eng",
            .DepartmentID = "dept-1",
            .Name = "Name " + id,
            .Research = "quantum sensing networks for navigation",
            .Enabled = true};
  p.Expertise.EvidenceConfidence = 70;
  for (int i = 0; i < publications; ++i) {
    p.Expertise.Publications.push_back(publication(
        "Quantum sensing study " + std::to_string(i), 2020 + i,
        "quantum sensing networks with entangled photons for precise navigation"));
  }
  return p;
}

Opportunity quantumCall() {
  return Opportunity{.ID = "opp-q",
                     .Title = "Quantum sensing networks",
                     .Sponsor = "National Science Foundation",
                     .Synopsis = "Research on quantum sensing networks and entangled photons "
                                 "for navigation."};
}

// The contrasting person for the contexts: no subject word in these texts occurs in quantumCall.
Faculty unrelated() {
  Faculty p{.ID = "fac-other", .Name = "Other", .Research = "medieval poetry", .Enabled = true};
  p.Expertise.Publications = {publication("Sonnets", 2001, "medieval sonnets and ballads"),
                              publication("Ballads", 2002, "old ballads"),
                              publication("Verse", 2003, "verse forms")};
  return p;
}

// Verification removes the cold-start reason but not the cap. Both people have two publications,
// so both stay at 50 or below, and their stored confidence of 70 comes out between 20 and 40.
TEST(EvidenceScorer, ColdStartPersonGetsCappedScoreAndReasonUnlessVerified) {
  Faculty cold = researcher("fac-cold", 2);
  cold.Expertise.Topics = {topic("Quantum Sensing", 0.9), topic("Navigation", 0.5)};
  Faculty verified = cold;
  verified.ID = "fac-verified";
  verified.Expertise.Status = "VERIFIED";
  auto ctx = buildScoringContext({cold, verified, unrelated()});
  const char* coldReason =
      "Cold-start match: publication evidence is not yet available; score is capped";
  for (const Faculty& p : {cold, verified}) {
    FacultyMatch m = scoreFacultyEvidence(*ctx, p, quantumCall());
    EXPECT_LE(m.Score, 50);
    EXPECT_GT(m.Score, 0);
    EXPECT_GE(m.Confidence, 20);
    EXPECT_LE(m.Confidence, 40);
    bool hasCold = std::ranges::find(m.Reasons, std::string(coldReason)) != m.Reasons.end();
    EXPECT_EQ(hasCold, p.Expertise.Status != "VERIFIED") << p.ID;
  }
  FacultyMatch v = scoreFacultyEvidence(*ctx, verified, quantumCall());
  // The confidence reason closes the list. \xC2\xB7 is the UTF-8 middle dot, and the space after
  // it ends the hex escape. There is no OpenAlex author id here, hence the general wording; the
  // next test sets one and gets the other.
  EXPECT_EQ(v.Reasons.back(),
            "Evidence confidence: 40/100 \xC2\xB7 scholarly identity/evidence verified");
}

TEST(EvidenceScorer, EvidencedPersonIsExplainedInOrder) {
  Faculty p = researcher("fac-a", 6);
  p.Expertise.EvidenceConfidence = 0;
  p.Expertise.Status = "VERIFIED";
  p.Expertise.OpenAlexAuthorID = "A1";
  // Equal relevance: the earlier publication comes first.
  p.Expertise.Publications[1].Abstract = p.Expertise.Publications[0].Abstract;
  // The blank topic is there to be skipped: the reason below has to count 2 active topics, not 3.
  p.Expertise.Topics = {topic("Quantum Sensing", 1), topic("", 1), topic("Navigation", 0.2)};
  auto ctx = buildScoringContext({p, unrelated()});
  FacultyMatch m = scoreFacultyEvidence(*ctx, p, quantumCall());
  EXPECT_EQ(m.Confidence, 55);
  EXPECT_EQ(m.FacultyID, "fac-a");
  EXPECT_EQ(m.Name, "Name fac-a");
  EXPECT_EQ(m.DepartmentID, "dept-1");
  ASSERT_EQ(m.EvidencePublications.size(), 3u);
  // The first 23 characters are exactly the title, so the check does not depend on what the entry
  // appends to it.
  EXPECT_EQ(m.EvidencePublications[0].substr(0, 23), "Quantum sensing study 0");
  EXPECT_GE(m.PublicationMax, 25);
  ASSERT_GE(m.Reasons.size(), 2u);
  EXPECT_EQ(m.Reasons[0].rfind("Publication evidence: best ", 0), 0u) << m.Reasons[0];
  EXPECT_EQ(m.Reasons[1].rfind("Comprehensive scholarly-topic alignment: ", 0), 0u);
  EXPECT_NE(m.Reasons[1].find("across 2 active topic(s)"), std::string::npos) << m.Reasons[1];
  EXPECT_EQ(m.Reasons.back(), "Evidence confidence: 55/100 \xC2\xB7 OpenAlex scholarly identity verified");
  // Topic names open the themes; the blank one is dropped.
  ASSERT_FALSE(m.Themes.empty());
  EXPECT_EQ(m.Themes[0], "Quantum Sensing");
  EXPECT_EQ(std::ranges::count(m.Themes, std::string()), 0);
}

// The cut is inclusive: a match scoring exactly at it keeps its texts, one point under it loses
// them. The figures stay either way, so a record without texts can still be ranked.
TEST(EvidenceScorer, ExplainCutDropsTextBelowItAndKeepsTheRecordAtIt) {
  Faculty p = researcher("fac-a", 6);
  auto ctx = buildScoringContext({p, unrelated()});
  Opportunity call = quantumCall();
  auto prepared = prepareOpportunity(*ctx, call);
  FacultyMatch full = scoreFacultyEvidence(*ctx, p, call);
  ASSERT_GT(full.Score, 1);
  ASSERT_FALSE(full.Reasons.empty());
  int s = static_cast<int>(full.Score);
  // The cut is taken from the person's own score, so the test holds its meaning if the weights
  // change.
  EXPECT_EQ(scoreFacultyEvidencePreparedOpportunityMode(*ctx, s, p, call, *prepared), full);
  FacultyMatch cut = scoreFacultyEvidencePreparedOpportunityMode(*ctx, s + 1, p, call, *prepared);
  EXPECT_EQ(cut.Score, full.Score);
  EXPECT_TRUE(cut.Reasons.empty());
  EXPECT_TRUE(cut.Themes.empty());
  EXPECT_TRUE(cut.EvidencePublications.empty());
  EXPECT_EQ(cut.PublicationMax, full.PublicationMax);
  // Empty lists are written as lists, never null.
  std::string json = json::encodeJSON(cut);
  EXPECT_NE(json.find("\"reasons\":[]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"themes\":[]"), std::string::npos) << json;
  EvidenceItem item(*ctx, call, *prepared, 2026);
  EXPECT_EQ(evidenceScoreOnly(item, p), full.Score);
  // Here a person below the cut yields no record at all, whereas the mode function above returns
  // one stripped of its texts.
  EXPECT_FALSE(scoreFacultyEvidenceKept(item, s + 1, p).has_value());
  EXPECT_EQ(scoreFacultyEvidenceKept(item, s, p), full);
}

// The publications passed in with the person would match the call well, yet they count for nothing
// because the context was built without that person. With no awards either, the score is 0.
TEST(EvidenceScorer, PersonOutsideTheContextScoresOnAwardsAlone) {
  auto ctx = buildScoringContext({unrelated()});
  FacultyMatch m = scoreFacultyEvidence(*ctx, researcher("fac-new", 6), quantumCall());
  EXPECT_EQ(m.Score, 0);
  EXPECT_EQ(m.PublicationMax, 0);
  EXPECT_EQ(m.TopicAlignment, 0);
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

TEST(RecencyTable, LooksUpTheSameWeightsItWouldCompute) {
  const RecencyTable table(2026);
  // The range goes past both ends on purpose: a negative year and year 0, and years later than the
  // 2026 the table was built for.
  for (std::int64_t year = -1; year <= 2040; ++year) {
    ASSERT_EQ(table.weight(year), recencyWeightAt(year, 2026)) << year;
  }
}

}  // namespace
}  // namespace orvanta
