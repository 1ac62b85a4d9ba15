/*
 * Takes a matching snapshot of a small state, edits the live state in several nested places, and
 * compares JSON encodings to show that none of those edits reach the snapshot.
 */
#include "matching/matching_snapshot.hpp"

#include <gtest/gtest.h>

#include "core/app.hpp"
#include "fixtures.hpp"
#include "json/encode.hpp"
#include "matching/matching_baseline.hpp"

namespace orvanta {
namespace {

TEST(MatchingSnapshot, LiveEditsAfterwardsLeaveItAsItWas) {
  App app;
  app.state = test_fixtures::smallState();
  app.state.MatchingBaseline = snapshotMatchingBaseline(app.state);
  app.state.MatchingBaseline.News.setNull();  // a missing map stays missing
  State snapshot = matchingSnapshot(app);
  const std::string taken = json::encodeJSON(snapshot);
  EXPECT_EQ(taken, json::encodeJSON(app.state));

  // Each edit goes into a different nested container, so a copy sharing one of them would encode
  // differently below.
  app.state.Faculty[0].Expertise.Topics[1].Name = "Renamed topic";
  app.state.Opportunities[0].Matches.push_back({.FacultyID = "fac-a", .Score = 50});
  app.state.News[0].Tags = {"mine"};
  app.state.MatchingBaseline.Faculty["fac-a"] = "changed";
  app.state.FundedProjects[0].Faculty[0].Role = "PI";

  EXPECT_EQ(json::encodeJSON(snapshot), taken);
  // Null and empty must stay distinct.
  EXPECT_TRUE(snapshot.MatchingBaseline.News.isNull());
  EXPECT_FALSE(snapshot.MatchingBaseline.Opportunities.isNull());
}

}  // namespace
}  // namespace orvanta
