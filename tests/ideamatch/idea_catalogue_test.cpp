// The prepared catalogue that idea matches share: a request after a change of
// the open opportunities must see the change, and a request served from the
// kept catalogue must reply exactly as one that prepared it afresh.

#include "ideamatch/idea_catalogue.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace orvanta
