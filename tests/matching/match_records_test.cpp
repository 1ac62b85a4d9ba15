// The JSON forms of the three match result records: optional members left
// out when empty, the lists the scorer fills always written.

#include <gtest/gtest.h>

#include "json/encode.hpp"
#include "matching/evidence_scorer.hpp"
#include "matching/matching_records.hpp"

namespace orvanta {
namespace {

// Pins the exact member order and the difference between optional and required members. Reasons
// and themes appear as empty lists, while evidencePublications, equally empty, is left out.
TEST(MatchRecords, EmptyOptionalMembersAreLeftOut) {
  // A person outside the context scores 0 on every figure; below the cut of 1
  // nothing is explained.
  auto ctx = buildScoringContext({});
  const Opportunity opp{.ID = "opp-1", .Title = "Soil", .Synopsis = "soil microbes"};
  // The prepared opportunity is a temporary that lives until the end of this statement, so it
  // outlasts the call that reads it.
  FacultyMatch bare = scoreFacultyEvidencePreparedOpportunityMode(
      *ctx, 1, Faculty{.ID = "fac-1", .Name = "Ann"}, opp, *prepareOpportunity(*ctx, opp));
  EXPECT_EQ(json::encodeJSON(bare),
            R"({"facultyId":"fac-1","name":"Ann","collegeId":"","departmentId":"","score":0,)"
            R"("rankPercentile":0,"confidence":20,"publicationMax":0,"publicationBreadth":0,)"
            R"("topicAlignment":0,"recentEvidence":0,"declaredAlignment":0,"reasons":[],)"
            R"("themes":[]})");
  FacultyMatch full = bare;
  // Each number is different, so a value written under the wrong key would fail the search below.
  full.SemanticAlignment = 1;
  full.AwardAlignment = 2;
  full.FundingTrackRecord = 3;
  full.PriorAwardCount = 4;
  full.PriorAwardFunding = 5;
  full.PriorProgramRecipient = true;
  full.EvidencePublications = {"Paper (2024)"};
  std::string json = json::encodeJSON(full);
  for (const char* key :
       {"\"semanticAlignment\":1", "\"awardAlignment\":2", "\"fundingTrackRecord\":3",
        "\"priorAwardCount\":4", "\"priorAwardFunding\":5", "\"priorProgramRecipient\":true",
        "\"evidencePublications\":[\"Paper (2024)\"]"}) {
    // Searching for key and value together leaves the position in the object open; the full text
    // above already fixes the order of the required members.
    EXPECT_NE(json.find(key), std::string::npos) << key;
  }

  TeamRecommendation team{.Rank = 1, .Score = 60, .FacultyIDs = {"a", "b"}};
  // An unset mode must leave no trace, not even an empty string.
  EXPECT_EQ(json::encodeJSON(team).find("\"mode\""), std::string::npos);
  team.Mode = "Best fit";
  EXPECT_NE(json::encodeJSON(team).find("\"mode\":\"Best fit\""), std::string::npos);

  PastAwardRecipient recipient{.FacultyID = "fac-1",
                               .Role = "Investigator",
                               .AwardTitle = "Flood sensing",
                               .MatchType = "Past program recipient"};
  // The name is required, so it is written even when empty, unlike the mode of a team.
  EXPECT_EQ(json::encodeJSON(recipient),
            R"({"facultyId":"fac-1","facultyName":"","role":"Investigator",)"
            R"("awardTitle":"Flood sensing","matchType":"Past program recipient"})");
}

}  // namespace
}  // namespace orvanta
