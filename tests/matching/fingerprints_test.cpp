/*
 * Checks which fields the matching digests read and which they ignore. Digests of people and
 * awards are compared with values computed outside the program, so a change in field order,
 * separator or number format shows up even if the code agrees with itself. The remaining tests
 * edit a fixture and expect the digest to hold or to move. The levels build on one another: people
 * and awards form the population digest, and that goes into each opportunity's digest.
 */
#include "matching/fingerprints.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/ids.hpp"
#include "fixtures.hpp"

namespace orvanta {
namespace {

using namespace test_fixtures;

// Golden values: python3 hashlib.sha1 of the parts joined with "|", first 16
// hex digits.
constexpr const char* kPersonFingerprint = "a0aad984c9234172";
// These belong to the awards exactly as the fixtures build them. Changing a field there that the
// digest reads calls for a new value here.
constexpr const char* kCareerAwardFingerprint = "f81f39539a4d9e8b";
constexpr const char* kSeedGrantFingerprint = "baf93dd75b069736";

TEST(FacultyMatchDataFingerprint, MatchesIndependentDigest) {
  EXPECT_EQ(facultyMatchDataFingerprint(profiledPerson()), kPersonFingerprint);
}

TEST(FacultyMatchDataFingerprint, SortsCopiesAndLeavesTheProfileAlone) {
  Faculty person = profiledPerson();
  // The fixture stores each of these lists in descending order, and the swaps turn them ascending.
  // Both orders must give the same digest, or a reordered import would look like a changed person.
  std::swap(person.Expertise.Topics[0], person.Expertise.Topics[1]);
  std::swap(person.Expertise.CoauthorOpenAlexIDs[0], person.Expertise.CoauthorOpenAlexIDs[1]);
  std::swap(person.Expertise.Publications[0].TopicNames[0],
            person.Expertise.Publications[0].TopicNames[1]);
  EXPECT_EQ(facultyMatchDataFingerprint(person), kPersonFingerprint);
  EXPECT_EQ(person.Expertise.Topics[0].ID, "t1");  // the stored order stays
  EXPECT_EQ(person.Expertise.CoauthorOpenAlexIDs[0], "A2");
}

TEST(FacultyMatchDataFingerprint, IgnoresWhatMatchingDoesNotRead) {
  Faculty person = profiledPerson();
  person.Expertise.Topics[1].OriginalName = "Another original";
  person.Expertise.Publications[0].CitedByCount = 999;
  person.Expertise.Publications[0].TopicIDs = {"t9"};
  person.Expertise.Publications[0].Source = "crossref";
  person.Email = "ada@example.edu";
  person.Expertise.UpdatedAt = "2026-01-01T00:00:00Z";
  EXPECT_EQ(facultyMatchDataFingerprint(person), kPersonFingerprint);
  // The ignored edits above are still in place, so only the new topic name can account for the
  // difference.
  person.Expertise.Topics[1].Name = "Renamed";
  EXPECT_NE(facultyMatchDataFingerprint(person), kPersonFingerprint);
}

TEST(FundedProjectMatchDataFingerprint, MatchesIndependentDigests) {
  EXPECT_EQ(fundedProjectMatchDataFingerprint(careerAward()), kCareerAwardFingerprint);
  EXPECT_EQ(fundedProjectMatchDataFingerprint(seedGrant()), kSeedGrantFingerprint);
}

TEST(FundedProjectMatchDataFingerprint, RolesAreSortedAndNamesIgnored) {
  FundedProject award = careerAward();
  std::swap(award.Faculty[0], award.Faculty[1]);
  award.Faculty[0].FacultyName = "Shown name";
  award.UpdatedAt = "2026-02-02T00:00:00Z";
  EXPECT_EQ(fundedProjectMatchDataFingerprint(award), kCareerAwardFingerprint);
  // After the swap the first entry is fac-a, until now the PI. A changed role counts, while the
  // display name set above does not.
  award.Faculty[0].Role = "Co-PI";
  EXPECT_NE(fundedProjectMatchDataFingerprint(award), kCareerAwardFingerprint);
}

TEST(FundedProjectFingerprintMapByFaculty, DigestsEachPersonsSortedAwards) {
  // An entry with a blank person id must not create a key of its own, so the map below holds only
  // fac-a, with two awards, and fac-b, with one.
  FundedProject unattributed = seedGrant();
  unattributed.Faculty = {{.FacultyID = "", .Role = "PI"}};
  FingerprintMap map =
      fundedProjectFingerprintMapByFaculty({careerAward(), seedGrant(), unattributed});
  EXPECT_EQ(map, (FingerprintMap{{"fac-a", "4c3c9f3869dc03d4"}, {"fac-b", "54eca491d4550821"}}));
  EXPECT_EQ(fundedProjectFingerprintMapByFaculty({seedGrant(), careerAward()}), map);
}

TEST(MatchingPopulationFingerprint, CoversEnabledPeopleAndSortedAwards) {
  State s = smallState();
  s.FundedProjects.push_back(seedGrant());
  EXPECT_EQ(matchingPopulationFingerprint(s), "5a534a0310165b23");
  std::swap(s.FundedProjects[0], s.FundedProjects[1]);
  EXPECT_EQ(matchingPopulationFingerprint(s), "5a534a0310165b23");
  // The swap has put the seed grant first, so this gives an amount to an award that had none.
  s.FundedProjects[0].AwardAmount = 1;
  EXPECT_NE(matchingPopulationFingerprint(s), "5a534a0310165b23");
}

TEST(MatchFingerprints, OpportunityDigestReadsMaterialFieldsOnly) {
  Opportunity o{.ID = "opp-1",
                .Title = "T",
                .Sponsor = "Sp",
                .Agency = "Ag",
                .OpportunityType = "Ty",
                .Number = "N",
                .Synopsis = "Sy",
                .Directorate = "D"};
  const std::string base = opportunityMatchFingerprint("pop", o);
  // The expected value shows the nesting: the scoring version and the population digest surround a
  // digest of the seven material fields. A new version tag or a changed population therefore makes
  // every opportunity's digest stale. The inner string is a temporary, but it lives until the end
  // of the full expression, long enough for the view on it.
  EXPECT_EQ(base, stableID({kScoringVersionTag, std::string_view("pop"),
                            std::string_view(stableID({"T", "N", "Sy", "D", "Sp", "Ag", "Ty"}))}));
  Opportunity moved = o;
  // A passed deadline does not touch this digest. Closure is tracked in the matching baseline
  // instead, as a separate part of the opportunity's entry.
  moved.FullDeadline = "2020-01-01";
  moved.Tags = {"mine"};
  moved.Priority = true;
  EXPECT_EQ(opportunityMatchFingerprint("pop", moved), base);
  moved.Directorate = "ENG";
  EXPECT_NE(opportunityMatchFingerprint("pop", moved), base);
}

TEST(MatchingKeys, StoredIdElseDigestOfIdentifyingFields) {
  Opportunity o{.ID = "opp-1", .Title = "T", .Number = "N", .URL = "https://u"};
  EXPECT_EQ(matchingOpportunityKey(o), "opp-1");
  // An id of spaces alone counts as missing. The key then depends on number, address and title, so
  // editing one of them gives the record a new key.
  o.ID = "  ";
  EXPECT_EQ(matchingOpportunityKey(o), stableID({"N", "https://u", "T"}));
  NewsItem item{.ID = "", .Title = "T", .Source = "S", .URL = "https://u"};
  EXPECT_EQ(matchingNewsKey(item), stableID({"S", "T", "https://u"}));
  item.ID = " n1 ";
  EXPECT_EQ(matchingNewsKey(item), " n1 ");  // kept as stored
}

}  // namespace
}  // namespace orvanta
