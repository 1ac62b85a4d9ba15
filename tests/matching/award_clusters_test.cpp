/*
 * Pins down when two award records count as one underlying award, how a list of records is grouped
 * by that rule, and which amount a group is worth. The pairwise rule comes first because the
 * grouping test relies on it: a record is compared with the first award of a cluster, not with its
 * later members. Clusters hold pointers to the records, so the records must outlive them.
 */
#include "matching/award_clusters.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

// A title of `shared` common terms and `own` terms of its own, so that two
// titles have a chosen Jaccard similarity.
std::string titleOf(int shared, int own, char tag) {
  // The similarity of two such titles is shared / (shared + both own counts), provided their tags
  // differ; with equal tags the own terms would coincide too.
  std::string title;
  for (int i = 0; i < shared; ++i) title += "term" + std::to_string(i) + " ";
  for (int i = 0; i < own; ++i) title += std::string("own") + tag + std::to_string(i) + " ";
  return title;
}

TEST(AwardClusters, SameUnderlyingFundedAward) {
  struct Case {
    const char* name;
    FundedProject a, b;
    bool want;
  };
  // The two threshold rows sit on either side of 0.72: 18 / (18 + 7) is exactly 0.72 and matches,
  // 23 / (23 + 9) is 0.71875 and does not. An empty sponsor does not block equal award numbers,
  // but two different sponsors do.
  const Case cases[] = {
      {"DifferentSponsorKeysNever",
       {.Title = "Bridge sensing networks", .Sponsor = "NSF", .AwardNumber = "2412345"},
       {.Title = "Bridge sensing networks", .Sponsor = "NIH", .AwardNumber = "2412345"},
       false},
      {"EqualAwardNumbersAfterNorm",
       {.Title = "Bridge sensing", .Sponsor = "NSF", .AwardNumber = "CMMI-2412345"},
       {.Title = "Soil mechanics", .Sponsor = "", .AwardNumber = "cmmi 2412345"},
       true},
      {"DifferentNumbersStillCompareTitles",
       {.Title = "Bridge sensing networks", .Sponsor = "NSF", .AwardNumber = "1"},
       {.Title = "Bridge Sensing Networks", .Sponsor = "NSF", .AwardNumber = "2"},
       true},
      {"TitleSimilarityAtThreshold",
       {.Title = titleOf(18, 7, 'a'), .Sponsor = "NSF"},
       {.Title = titleOf(18, 0, 'b'), .Sponsor = "NSF"},
       true},
      {"TitleSimilarityJustBelow",
       {.Title = titleOf(23, 9, 'a'), .Sponsor = "NSF"},
       {.Title = titleOf(23, 0, 'b'), .Sponsor = "NSF"},
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameUnderlyingFundedAward(c.a, c.b), c.want) << c.name;
}

TEST(AwardClusters, AwardsJoinTheFirstClusterWhoseFirstAwardMatches) {
  FundedProject first{.Title = "Bridge sensing networks", .Sponsor = "NSF"};
  FundedProject sameTitle{
      .Title = "Bridge sensing networks", .Sponsor = "NSF", .AwardNumber = "2412345"};
  // Same award number as the second record, but not the same as the first.
  FundedProject sameNumber{.Title = "Soil mechanics", .Sponsor = "NSF", .AwardNumber = "2412345"};
  FundedProject other{.Title = "Bridge sensing networks", .Sponsor = "DOE"};
  // Input order decides the result. With sameTitle in front, first would join it by title and
  // sameNumber by award number, leaving two clusters instead of three.
  std::vector<AwardCluster> clusters =
      clusterUnderlyingAwards({&first, &sameTitle, &sameNumber, &other});
  ASSERT_EQ(clusters.size(), 3u);
  EXPECT_EQ(clusters[0], (AwardCluster{&first, &sameTitle}));
  EXPECT_EQ(clusters[1], AwardCluster{&sameNumber});
  EXPECT_EQ(clusters[2], AwardCluster{&other});
}

TEST(AwardClusters, ClusterAwardAmount) {
  FundedProject nsf{.AwardAmount = 900000, .Source = "NSF Award Search"};
  FundedProject nsfAttributed{
      .AwardAmount = 900000, .AttributedAmount = 300000, .Source = "NSF Award Search"};
  FundedProject workbook{.AwardAmount = 450000, .Source = "QRU SPA Workbook"};
  FundedProject accounting{
      .AwardAmount = 0, .AttributedAmount = 120000, .Source = "QRU Sponsored Program Accounting"};
  FundedProject emptyWorkbook{.AwardAmount = 0, .Source = "QRU SPA Workbook"};
  FundedProject negative{.AwardAmount = -5, .Source = "Manual"};
  struct Case {
    const char* name;
    AwardCluster cluster;
    std::int64_t want;
  };
  // Both QRU sources rank as workbook records, and the first one with an amount wins: accounting
  // has an AwardAmount of 0 but 120000 attributed, so it beats the larger 450000 behind it.
  // Without a workbook record, the larger of 300000 (attributed) and 900000 is taken.
  const Case cases[] = {
      {"WorkbookWinsThoughLaterAndSmaller", {&nsf, &workbook}, 450000},
      {"FirstWorkbookRecordWins", {&accounting, &workbook}, 120000},
      {"WorkbookWithoutAmountIsSkipped", {&emptyWorkbook, &nsf}, 900000},
      {"AttributedAmountPreferred", {&nsfAttributed}, 300000},
      {"LargestWithoutWorkbook", {&nsfAttributed, &nsf}, 900000},
      {"NeverBelowZero", {&negative}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(clusterAwardAmount(c.cluster), c.want) << c.name;
}

}  // namespace
}  // namespace orvanta
