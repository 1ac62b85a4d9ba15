// The prepared catalogue that idea matches share: a request after a change of
// the open opportunities must see the change, and a request served from the
// kept catalogue must reply exactly as one that prepared it afresh. The
// preparation is spread over threads: it keeps the list's order, reports on
// the requesting thread and stops at a cancel.

#include "ideamatch/idea_catalogue.hpp"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "ideamatch/idea_fixture.hpp"
#include "ideamatch/idea_pipeline.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace {

using test_support::ideaState;
using test_support::kIdeaAbstract;

ideaMatchResponse match(const State& s) {
  Result<ideaMatchResponse> reply = buildIdeaMatchWithContextProgress(
      Context::background(), s, {.Abstract = kIdeaAbstract, .MaxResults = 20}, nullptr);
  EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error().text());
  return reply ? *reply : ideaMatchResponse{};
}

// The reply without the time it was made.
std::string encoded(ideaMatchResponse r) {
  r.GeneratedAt.clear();
  return json::encodeJSON(r);
}

Opportunity* find(State& s, std::string_view id) {
  for (Opportunity& o : s.Opportunities)
    if (o.ID == id) return &o;
  return nullptr;
}

std::shared_ptr<const ideaMatchPreparedCatalogue> catalogueOf(const State& s) {
  auto c = ideaMatchCatalogueFor(ideaMatchOpenOpportunities(s),
                                 [](std::size_t) -> Status { return {}; });
  EXPECT_TRUE(c.has_value());
  return c ? *c : nullptr;
}

TEST(IdeaCatalogue, KeptWhileTheOpportunitiesReadTheSame) {
  State s = ideaState();
  const auto first = catalogueOf(s);
  EXPECT_EQ(catalogueOf(s), first);
  s.Opportunities[0].URL = "https://example.org/elsewhere";  // read by no measure
  EXPECT_EQ(catalogueOf(s), first);
  s.Opportunities[0].Synopsis += " Quantum sensing is welcome.";
  const auto changed = catalogueOf(s);
  EXPECT_NE(changed, first);
  EXPECT_TRUE(changed->DF.contains("quantum"));
  EXPECT_FALSE(first->DF.contains("quantum"));  // a request holding it keeps it whole
}

TEST(IdeaCatalogue, KeptCatalogueRepliesAsAFreshOne) {
  const State s = ideaState();
  State other = ideaState();
  other.Opportunities.erase(other.Opportunities.begin());
  match(other);  // the kept catalogue is now another one
  const std::string fresh = encoded(match(s));
  EXPECT_EQ(encoded(match(s)), fresh);
}

TEST(IdeaCatalogue, NextRequestSeesAChangedOrRemovedOpportunity) {
  State s = ideaState();
  ASSERT_EQ(match(s).Results.front().OpportunityID, "opp-cyber");

  find(s, "opp-ocean")->Synopsis = kIdeaAbstract;
  const ideaMatchResponse changed = match(s);
  EXPECT_EQ(changed.Results.front().OpportunityID, "opp-ocean");

  s.Opportunities.erase(s.Opportunities.begin() + 3);  // opp-ocean
  const ideaMatchResponse removed = match(s);
  EXPECT_EQ(removed.OpenOpportunities, 5);
  for (const ideaMatchResult& r : removed.Results) EXPECT_NE(r.OpportunityID, "opp-ocean");
  EXPECT_EQ(removed.Results.front().OpportunityID, "opp-cyber");
}

// Enough opportunities that several threads share them; each reads
// differently, so a slot filled from another position shows.
State manyOpportunities(std::string_view mark) {
  State s = ideaState();
  const std::vector<Opportunity> base = s.Opportunities;
  for (int copy = 0; copy < 20; ++copy) {
    for (Opportunity o : base) {
      o.ID += "-" + std::to_string(copy);
      o.Synopsis += " Topic " + std::string(mark) + " number " + std::to_string(copy) + ".";
      s.Opportunities.push_back(std::move(o));
    }
  }
  return s;
}

TEST(IdeaCatalogue, PreparedInTheOrderOfTheOpenList) {
  const State s = manyOpportunities("order");
  const std::vector<Opportunity> opps = ideaMatchOpenOpportunities(s);
  const auto c = catalogueOf(s);
  ASSERT_EQ(c->Opps.size(), opps.size());
  for (std::size_t i = 0; i < opps.size(); ++i) {
    const ideaMatchPreparedOpportunity alone = ideaMatchPrepareOpportunity(opps[i]);
    EXPECT_EQ(c->Opps[i].TextCounts, alone.TextCounts) << opps[i].ID;
    EXPECT_EQ(c->Opps[i].Dims.All, alone.Dims.All) << opps[i].ID;
    EXPECT_EQ(c->Read[i].Synopsis, opps[i].Synopsis) << opps[i].ID;
  }
}

TEST(IdeaCatalogue, StepRunsHereInOrderAndAFailureStopsThePreparation) {
  const State s = manyOpportunities("steps");
  const std::vector<Opportunity> opps = ideaMatchOpenOpportunities(s);
  const std::thread::id here = std::this_thread::get_id();
  std::vector<std::size_t> seen;
  bool elsewhere = false;
  auto failed = ideaMatchCatalogueFor(opps, [&](std::size_t done) -> Status {
    elsewhere = elsewhere || std::this_thread::get_id() != here;
    seen.push_back(done);
    if (done >= 5) return fail(Error("stopped", ErrorKind::Cancelled));
    return {};
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().isCancelled());
  EXPECT_FALSE(elsewhere);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0U);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 5U);  // no step after the failure

  // Nothing half prepared is kept: the next request prepares every one.
  std::size_t last = 0;
  auto whole = ideaMatchCatalogueFor(opps, [&](std::size_t done) -> Status {
    last = done;
    return {};
  });
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(last, opps.size());
  EXPECT_EQ((*whole)->Opps.size(), opps.size());
}

// A cancel while any stage runs on its threads ends the match as cancelled.
TEST(IdeaCatalogue, CancelDuringAThreadedStageEndsTheMatch) {
  for (const std::string_view stage : {"Catalog retrieval", "Deep scientific analysis"}) {
    const State s = manyOpportunities(stage);  // a catalogue not yet prepared
    std::stop_source stop;
    Result<ideaMatchResponse> reply = buildIdeaMatchWithContextProgress(
        Context(stop.get_token()), s, {.Abstract = kIdeaAbstract, .MaxResults = 20},
        [&](std::string_view at, std::string_view, std::int64_t done, std::int64_t,
            std::int64_t) {
          if (at == stage && done > 0) stop.request_stop();
        });
    ASSERT_FALSE(reply.has_value()) << stage;
    EXPECT_TRUE(reply.error().isCancelled()) << stage;
  }
}

}  // namespace
}  // namespace orvanta
