#include "matching/person_term_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "json/encode.hpp"
#include "matching/evidence_scorer.hpp"
#include "matching/scoring_context.hpp"

namespace orvanta {
namespace {

std::string randomText(std::mt19937& rng, int words) {
  static const std::vector<std::string> vocabulary = {
      "quantum", "sensing",  "network",  "control", "robotic", "materials", "polymer",  "energy",
      "grid",    "learning", "deep",     "coastal", "bridges", "water",     "security", "privacy",
      "imaging", "cancer",   "drilling", "carbon",  "storage", "workforce", "flood",    "swarm"};
  std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
  std::string text;
  for (int i = 0; i < words; ++i) text += vocabulary[pick(rng)] + " ";
  return text;
}

// People with overlapping random texts; some without publications, topics,
// research or department, and one id given twice (the later person wins it).
std::vector<Faculty> randomPeople(std::mt19937& rng) {
  std::vector<Faculty> people;
  for (int i = 0; i < 14; ++i) {
    Faculty p{.ID = "fac-" + std::to_string(i == 13 ? 2 : i),
              .DepartmentID = i % 4 == 0 ? "" : "dept-" + randomText(rng, 2),
              .Name = "Person " + std::to_string(i),
              .Research = i % 5 == 0 ? "" : randomText(rng, 6),
              .Enabled = true};
    ExpertiseProfile& e = p.Expertise;
    e.EvidenceConfidence = 60;
    for (int k = 0; k < (i % 3 == 0 ? 0 : 2 + i); ++k) {
      e.Publications.push_back({.ID = "W" + std::to_string(i) + "-" + std::to_string(k),
                                .Title = randomText(rng, 4),
                                .Year = 2010 + k,
                                .Abstract = randomText(rng, 10 + 3 * k)});
    }
    for (int k = 0; k < i % 4; ++k) {
      e.Topics.push_back({.ID = "T" + std::to_string(k),
                          .Name = randomText(rng, 2),
                          .Weight = 0.2 * (k + 1),
                          .Source = "openalex"});
    }
    people.push_back(std::move(p));
  }
  return people;
}

// Awards of random titles credited to some of the people; a few credit
// nobody and one has an empty title.
std::vector<FundedProject> randomAwards(std::mt19937& rng) {
  std::vector<FundedProject> awards;
  for (int a = 0; a < 20; ++a) {
    FundedProject award{.ID = "aw-" + std::to_string(a),
                        .Title = a == 7 ? "" : randomText(rng, 3 + a % 6),
                        .Sponsor = "National Science Foundation",
                        .AwardNumber = std::to_string(2400000 + a),
                        .AwardAmount = 100000 + 1000 * a,
                        .Status = "Active",
                        .Source = "NSF Award Search"};
    if (a % 5 != 4) {
      award.Faculty = {{.FacultyID = "fac-" + std::to_string(a % 13), .Role = "PI"}};
    }
    awards.push_back(std::move(award));
  }
  return awards;
}

// Casting a call over the population gives every person vector and every
// award vector the very double the probed cosine gives it, and so the same
// records.
TEST(PersonTermIndex, CastCosinesAndRecordsEqualTheProbedOnes) {
  std::mt19937 rng(11);
  const std::vector<Faculty> people = randomPeople(rng);
  auto ctx = buildScoringContext(people);
  attachAwardEvidence(ctx.get(), randomAwards(rng));
  ASSERT_GT(ctx->Awards.size(), 10u);
  const PersonTermIndex& index = ctx->personTermIndex();
  for (int c = 0; c < 6; ++c) {
    const Opportunity call{.ID = "opp-" + std::to_string(c),
                           .Title = c == 5 ? "" : randomText(rng, 5),
                           .Synopsis = c == 5 ? "" : randomText(rng, 20 + 15 * c)};
    auto prepared = prepareOpportunity(*ctx, call);
    EvidenceItem probed(*ctx, call, *prepared, 2026);
    EvidenceItem cast(*ctx, call, *prepared, 2026);
    cast.castOverPopulation();
    ASSERT_EQ(cast.Cosines.size(), index.slotCount());
    for (std::size_t p = 0; p < ctx->People.size(); ++p) {
      const PersonVectors& v = *ctx->People[p];
      const PersonTermIndex::PersonSlots& s = index.slotsOf(p);
      for (std::size_t k = 0; k < v.PublicationVec.size(); ++k) {
        EXPECT_EQ(cast.Cosines[s.First + k], probed.Call.cosine(v.PublicationVec[k].Vec, ctx->IDF));
      }
      for (std::size_t k = 0; k < v.TopicEvidenceVec.size(); ++k) {
        EXPECT_EQ(cast.Cosines[s.Topics + k], probed.Call.cosine(v.TopicEvidenceVec[k].Vec));
      }
      EXPECT_EQ(cast.Cosines[s.Research], probed.Call.cosine(v.ResearchVec));
      EXPECT_EQ(cast.Cosines[s.Department], probed.Call.cosine(v.DepartmentVec));
    }
    std::vector<double> byAward;
    ctx->AwardTerms->cosines(prepared->Call, byAward);
    ASSERT_EQ(byAward.size(), ctx->Awards.size());
    for (std::size_t n = 0; n < ctx->Awards.size(); ++n) {
      EXPECT_EQ(byAward[n], cosineIDs(prepared->Call, ctx->Awards[n].Vec)) << n;
      EXPECT_EQ(cast.Awards.similarity(n), probed.Awards.similarity(n)) << n;
    }
    for (const Faculty& person : people) {
      EXPECT_EQ(json::encodeJSON(scoreFacultyEvidenceItem(cast, 0, person)),
                json::encodeJSON(scoreFacultyEvidenceItem(probed, 0, person)))
          << person.ID << " against " << call.ID;
    }
  }
}

// A random vector of `terms` distinct ids (words and bigrams) in ascending
// order, with weights that now and then push a cosine past 1.
TermVector randomVector(std::mt19937& rng, int terms) {
  std::uniform_int_distribution<TermID> id(0, 3000);
  std::uniform_real_distribution<double> weight(0.01, 0.4);
  TermVector v;
  for (int i = 0; i < terms; ++i) {
    const TermID t = id(rng);
    v.push_back({t % 3 == 0 ? t | kBigramTermBit : t, weight(rng)});
  }
  std::ranges::sort(v, {}, &TermWeight::id);
  auto repeats = std::ranges::unique(v, {}, &TermWeight::id);
  v.erase(repeats.begin(), repeats.end());
  return v;
}

// An index of thousands of vectors over a dictionary they hold densely (rows
// looked up by term) gives every slot the very double cosineIDs gives it,
// whatever the call.
TEST(TermIndex, CosinesOfManySlotsEqualThePairwiseOnes) {
  std::mt19937 rng(5);
  std::vector<TermVector> vectors;
  for (int k = 0; k < 9000; ++k)
    vectors.push_back(k % 7 == 0 ? TermVector{} : randomVector(rng, 1 + k % 40));
  std::vector<const TermVector*> slots;
  for (const TermVector& v : vectors) slots.push_back(&v);
  const TermIndex index(slots);
  std::vector<double> bySlot;
  for (const int callTerms : {0, 1, 60, 900}) {
    const TermVector call = randomVector(rng, callTerms);
    index.cosines(call, bySlot);
    ASSERT_EQ(bySlot.size(), vectors.size());
    for (std::size_t k = 0; k < vectors.size(); ++k) {
      ASSERT_EQ(bySlot[k], cosineIDs(call, vectors[k]))
          << "slot " << k << ", call of " << callTerms;
    }
  }
}

}  // namespace
}  // namespace orvanta
