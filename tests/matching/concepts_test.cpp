/*
 * Checks the concept table and the scoring built on it. Text is normalised and searched for
 * aliases, which gives a profile of weights per concept; an opportunity's profile mixes those of
 * its title, directorate and synopsis. Two profiles are then compared by how well a person's
 * concepts cover those of a call, directly or through related concepts and groups. Expected
 * weights are worked out by hand in several tests, so a changed factor shows up there as a number.
 */
#include "matching/concepts.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace orvanta {
namespace {

TEST(SemanticConcepts, TableHoldsThirtyConceptsInSixteenGroupsWithFourDanglingRelations) {
  const auto& concepts = semanticConcepts();
  ASSERT_EQ(concepts.size(), kConceptCount);
  std::set<std::string_view> groups;
  std::size_t aliases = 0;
  std::set<std::string_view> dangling;
  for (const SemanticConcept& c : concepts) {
    groups.insert(c.Group);
    // Counts aliases as written, so two spellings that normalise to the same text count twice
    // here.
    aliases += c.Aliases.size();
    for (std::string_view r : c.Related) {
      if (conceptByID(r) == nullptr) dangling.insert(r);
    }
    // Compares addresses, so a second row with the same ID would fail: the lookup can return just
    // one of them.
    EXPECT_EQ(conceptByID(c.ID), &c);
  }
  EXPECT_EQ(groups.size(), 16u);
  EXPECT_EQ(aliases, 350u);
  // These IDs are named as related but have no row of their own. Pinning the set makes a new
  // misspelt relation fail the test.
  EXPECT_EQ(dangling,
            (std::set<std::string_view>{"control", "optimization", "resilience", "sensing"}));
  // Row order matters beyond this test: it breaks ties in the expansion text, and
  // normalizedSemanticAliases() is called with a row number.
  EXPECT_EQ(concepts.front().ID, "hpc");
  EXPECT_EQ(concepts.back().ID, "digital-media");
  EXPECT_EQ(conceptByID("resilience"), nullptr);
}

TEST(SemanticConcepts, NormalisedTextKeepsWholeWordsBetweenBlanks) {
  // The blanks at both ends let an alias, normalised the same way, be found as whole words by a
  // plain substring search, even at the start or end of the text.
  EXPECT_EQ(normSemanticText("Cyber-Physical Systems (CPS)"), " cyber physical systems cps ");
  EXPECT_EQ(normSemanticText("R&D"), " r and d ");
  // A no-break space is white space like any other.
  EXPECT_EQ(normSemanticText("high\u00a0performance\tcomputing"), " high performance computing ");
  EXPECT_EQ(normalizedSemanticAliases(0)[1], " high performance computing ");
}

TEST(SemanticConcepts, ProfileCountsEachAliasOnceAsWholeWords) {
  struct Case {
    const char* name;
    const char* text;
    // The trailing underscore is needed because concept is a keyword in C++20.
    const char* concept_;
    double weight;
  } cases[] = {
      {"two aliases normalise alike", "high-performance computing", "hpc", 0.84},
      {"no-break space", "high\u00a0performance computing", "hpc", 0.84},
      {"repeats count once", "exascale exascale exascale", "hpc", 0.72},
      {"three aliases", "Exascale supercomputing and parallel computing", "hpc", 0.96},
      {"capped at one",
       "exascale, supercomputing, parallel computing, scientific computing, "
       "massively parallel",
       "hpc", 1.0},
      {"plural is another word", "gpus everywhere", "architecture", 0},
      {"hyphen splits words", "GPU-based solvers", "architecture", 0.72},
      {"ampersand", "cybersecurity r&d", "cyber", 0.72},
      {"empty text", "", "hpc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One alias gives 0.72 and each further one 0.12 more, up to 1. "high-performance computing"
    // reaches 0.84 since two table spellings normalise to it.
    EXPECT_NEAR(semanticProfile(c.text).weightOf(c.concept_), c.weight, 1e-12);
  }
}

TEST(SemanticConcepts, OpportunityProfileWeighsTitleThenDirectorateThenSynopsis) {
  Opportunity o;
  o.Title = "Machine learning frontiers";
  o.Synopsis = "We fund data mining.";
  ConceptProfile p = opportunitySemanticProfile(o);
  // One alias in the title: 1.35 x 0.72 = 0.972. The synopsis concept below gets 0.82 x 0.72 =
  // 0.5904 because the title's concept is related to it.
  EXPECT_NEAR(p.weightOf("ai"), 0.972, 1e-12);
  EXPECT_NEAR(p.weightOf("data-science"), 0.5904, 1e-12);  // related to ai

  o.Synopsis = "We fund data mining and quantum computing.";
  p = opportunitySemanticProfile(o);
  EXPECT_NEAR(p.weightOf("quantum"), 0.58 * 0.72, 1e-12);  // unrelated to ai

  Opportunity synopsisOnly;
  synopsisOnly.Synopsis = "quantum computing and qubit design";
  // With no title to compare against, the synopsis counts at 0.9 instead of 0.58 or 0.82; its two
  // aliases give the 0.84.
  EXPECT_NEAR(opportunitySemanticProfile(synopsisOnly).weightOf("quantum"), 0.9 * 0.84, 1e-12);

  Opportunity directorate;
  directorate.Title = "Exascale";
  // The larger contribution is kept, not the sum: 0.972 against 0.7728.
  directorate.Directorate = "Exascale supercomputing";
  // The title's 1.35 x 0.72 beats the directorate's 0.92 x 0.84.
  EXPECT_NEAR(opportunitySemanticProfile(directorate).weightOf("hpc"), 0.972, 1e-12);
}

TEST(SemanticConcepts, RelatednessFollowsListsInEitherDirectionAndGroups) {
  EXPECT_TRUE(semanticConceptRelated("hpc", "hpc"));
  // Equal IDs are related even when the table does not know them.
  EXPECT_TRUE(semanticConceptRelated("nothing", "nothing"));
  EXPECT_TRUE(semanticConceptRelated("quantum", "algorithms"));
  EXPECT_TRUE(semanticConceptRelated("algorithms", "quantum"));
  EXPECT_TRUE(semanticConceptRelated("ai", "algorithms"));  // same group
  EXPECT_FALSE(semanticConceptRelated("quantum", "hci"));
  EXPECT_FALSE(semanticConceptRelated("civil", "resilience"));
}

TEST(SemanticConcepts, ExpansionTextNamesStrongestConceptsWithFourAliases) {
  EXPECT_EQ(semanticExpansionText(conceptProfileOf({{"quantum", 1}})),
            "Quantum computing / information quantum computing quantum information quantum "
            "algorithm quantum algorithms");
  EXPECT_EQ(semanticExpansionText({}), "");
  // Weight 0.44 is too weak to be named, while 0.5 below is enough.
  EXPECT_EQ(semanticExpansionText(conceptProfileOf({{"quantum", 0.44}})), "");
  // Ties keep table order; only six concepts are named.
  ConceptProfile many = conceptProfileOf({{"digital-media", 0.5},
                                          {"education", 0.5},
                                          {"chemical", 0.5},
                                          {"agriculture", 0.5},
                                          {"biohealth", 0.5},
                                          {"environment", 0.5},
                                          {"civil", 0.9}});
  // Seven concepts compete for six places. Civil leads by weight, and of the six tied at 0.5
  // digital-media is dropped because it is the last row of the table, which leaves education at
  // the end.
  std::string text = semanticExpansionText(many);
  EXPECT_TRUE(text.starts_with("Civil / infrastructure / construction civil engineering"));
  EXPECT_NE(text.find("Environment / water / climate"), std::string::npos);
  EXPECT_EQ(text.find("Digital media"), std::string::npos);
  EXPECT_TRUE(text.ends_with("Education / workforce education workforce training curriculum"));
}

TEST(SemanticConcepts, AffinityScoresCoverWithRelatedAndGroupLinks) {
  ConceptProfile quantum = conceptProfileOf({{"quantum", 1}});
  // A listed relation passes on 0.7 of the person's weight: 0.7 x 1 gives 70, and 0.7 x 0.72 =
  // 0.504 gives 50.
  EXPECT_EQ(semanticAffinityScore(quantum, conceptProfileOf({{"algorithms", 1}})), 70);
  EXPECT_EQ(semanticAffinityScore(quantum, conceptProfileOf({{"microelectronics", 0.72}})), 50);
  EXPECT_EQ(semanticAffinityScore(quantum, conceptProfileOf({{"hci", 1}})), 0);
  EXPECT_EQ(semanticAffinityScore(quantum, ConceptProfile{}), 0);
  EXPECT_EQ(semanticAffinityScore(ConceptProfile{}, quantum), 0);
  EXPECT_EQ(semanticAffinityScore(quantum, quantum), 100);
  // Weighted by the call: (1 x 1 + 0.45 x 1 x 0.5) / 1.5, networks linked by group only.
  ConceptProfile call = conceptProfileOf({{"hpc", 1}, {"networks", 0.5}});
  // 1.225 / 1.5 is 0.8167, which rounds to 82. The weights come from the first argument, so the
  // two profiles are not interchangeable.
  EXPECT_EQ(semanticAffinityScore(call, conceptProfileOf({{"hpc", 1}})), 82);
}

// Scorers read a person's cover computed once; every score must be the one
// computed per pair, over sparse random profiles (many concepts absent, so
// that related and group links decide) and the empty ones.
TEST(SemanticConcepts, CoverGivesTheSameAffinityAsTheProfile) {
  // A fixed seed repeats the same profiles on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> weight(0, 1);
  auto sparseProfile = [&](double present) {
    ConceptProfile p;
    for (std::size_t c = 0; c < kConceptCount; ++c) {
      // Draws once to decide whether the concept is present and again for its weight. As draws
      // stay below 1, a share of 1.0 fills the whole profile.
      if (weight(random) < present) p[c] = weight(random);
    }
    return p;
  };
  std::vector<ConceptProfile> profiles = {ConceptProfile{}};
  for (double present : {0.05, 0.1, 0.2, 0.5, 1.0}) {
    for (int k = 0; k < 12; ++k) profiles.push_back(sparseProfile(present));
  }
  for (const ConceptProfile& person : profiles) {
    // Computed once per person and reused for the 61 calls, the way scorers use it.
    const ConceptCover cover = conceptCoverOf(person);
    for (const ConceptProfile& call : profiles) {
      ASSERT_EQ(semanticAffinityScore(call, cover), semanticAffinityScore(call, person));
    }
  }
}

TEST(SemanticConcepts, AffinityLabelsOnlyCallConceptsCoveredFromFiftyFivePercent) {
  ConceptProfile call = conceptProfileOf({{"quantum", 1}, {"ai", 1}, {"networks", 1}});
  // quantum: related link 0.7 x 1; ai: own 0.6; networks: same-group link only.
  SemanticAffinity a = semanticAffinity(
      call, conceptProfileOf({{"algorithms", 1}, {"ai", 0.6}, {"data-systems", 1}}));
  // Networks is covered at 0.45 through its group, below 0.55, and is not named. AI comes before
  // quantum although the call lists quantum first.
  EXPECT_EQ(a.Labels,
            (std::vector<std::string>{"AI / machine learning", "Quantum computing / information"}));
  EXPECT_EQ(a.Score,
            semanticAffinityScore(
                call, conceptProfileOf({{"algorithms", 1}, {"ai", 0.6}, {"data-systems", 1}})));
  // A group link can add to the score without earning a label.
  EXPECT_TRUE(semanticAffinity(call, conceptProfileOf({{"data-systems", 1}})).Labels.empty());
  SemanticAffinity none = semanticAffinity(call, {});
  EXPECT_EQ(none.Score, 0);
  EXPECT_TRUE(none.Labels.empty());
}

}  // namespace
}  // namespace orvanta
