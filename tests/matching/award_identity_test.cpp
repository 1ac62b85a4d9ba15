/*
 * Checks the values by which award records are recognised: a key per source record, a similarity
 * between titles, the solicitation numbers found in a text, and whether a record counts as award
 * evidence at all. These are independent functions without shared state, each run over a table of
 * named cases.
 */
#include "matching/award_identity.hpp"

#include <gtest/gtest.h>

#include <string>

#include "funding/funded_project_key.hpp"

namespace orvanta {
namespace {

TEST(FundedProjectSourceKey, PrefersExternalIdThenAwardNumberThenDigest) {
  struct Case {
    const char* name;
    FundedProject project;
    std::string want;
  };
  // Blank IDs count as missing: the NIH row has an external ID of two spaces and falls through to
  // the award number, which loses its case, blank and hyphen. The digest row pins the exact key,
  // so a change to what is hashed shows up here.
  const Case cases[] = {
      {"ExternalIdTrimmed",
       {.AwardNumber = "2412345", .Source = " NSF Award Search ", .SourceExternalID = " 2412345 "},
       "nsf award search|2412345"},
      {"AwardNumberNormalised",
       {.AwardNumber = "R01 GM-123456", .Source = "NIH RePORTER", .SourceExternalID = "  "},
       "nih reporter|award|r01gm123456"},
      {"DigestOfTitleOrganisationStart",
       {.Title = "Seed Grant",
        .StartDate = "2024-01-01",
        .Organization = "QRU",
        .Source = "Manual"},
       "manual|7b7615f299e64ec3"},
      {"NonAsciiSourceLowerCased", {.Source = "ÉTAT", .SourceExternalID = "x"}, "état|x"},
  };
  for (const Case& c : cases) EXPECT_EQ(fundedProjectSourceKey(c.project), c.want) << c.name;
}

TEST(AwardTitleSimilarity, JaccardOfContentTerms) {
  struct Case {
    const char* name;
    std::string a, b;
    double want;
  };
  // Runs of one or two bytes are dropped, so AI, ML, in and 5G vanish and "networks" alone gives
  // 1. Length is in bytes: "éa" has three in UTF-8 and is kept. "des" is no stop word, hence 2 /
  // 3. Identical titles score 0 when no term is left.
  const Case cases[] = {
      {"StopWordsIgnored", "The research project for bridges", "Bridges award", 1},
      {"TwoByteRunsIgnored", "AI in 5G networks", "ML in 5G Networks", 1},
      {"NonAsciiCountsBytes", "éa", "ÉA", 1},
      {"PartialOverlap", "Résilience des réseaux", "résilience réseaux", 2.0 / 3},
      {"EmptyTitle", "", "Bridge sensing", 0},
      {"OnlyStopWords", "Research toward the award", "Research toward the award", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(awardTitleSimilarity(c.a, c.b), c.want) << c.name;
}

TEST(SolicitationNumbers, CollectsDistinctNumbersInByteOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // The letters nsf may touch the number, but another letter or an extra digit on either side
  // rules it out.
  const Case cases[] = {
      {"TwoNumbersSorted", "NSF 24-567 and NSF 23-501", "23-501,24-567"},
      {"PrefixOptionalAndRepeatsMerged", "nsf24-567 / 24-567", "24-567"},
      {"NoNumber", "CAREER: Adaptive control", ""},
      {"MustBeWholeWords", "x24-567 24-5678 124-567", ""},
      {"AdjacentAfterPunctuation", "(24-567,23-501)", "23-501,24-567"},
  };
  for (const Case& c : cases) EXPECT_EQ(solicitationNumberFingerprint(c.text), c.want) << c.name;
}

TEST(AwardEvidence, EligibilityFollowsStatusIdsAndAmounts) {
  struct Case {
    const char* name;
    FundedProject project;
    bool want;
  };
  // Status is decisive before anything else: "Not Funded" is refused despite an amount of 10.
  // Otherwise one non-blank ID or a positive amount is enough, even with no status.
  const Case cases[] = {
      {"PendingCloseoutIsNotEvidence",
       {.AwardNumber = "2412345", .Status = "Awarded – pending closeout"},
       false},
      {"DeclinedIgnoringCase", {.AwardNumber = "1", .Status = "  DECLINED "}, false},
      {"NotFunded", {.AwardAmount = 10, .Status = "Not Funded"}, false},
      {"AwardNumberSuffices", {.AwardNumber = "2412345", .Status = "Active"}, true},
      {"ExternalIdSuffices", {.SourceExternalID = "abc"}, true},
      {"ProjectNumberSuffices", {.ProjectNumber = "P-1"}, true},
      {"PositiveAmountSuffices", {.LatestFYAmount = 1}, true},
      {"NothingIsNotEvidence", {.AwardNumber = "  ", .AwardAmount = 0, .Status = "Active"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fundedProjectEligibleForAwardEvidence(c.project), c.want) << c.name;
  }
}

}  // namespace
}  // namespace orvanta
