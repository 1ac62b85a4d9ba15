#include "matching/funding_fingerprints.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/ids.hpp"
#include "fixtures.hpp"

namespace orvanta {
namespace {

using test_fixtures::careerAward;

// Golden values: python3 hashlib.sha1 of the parts joined with "|", first 16
// hex digits.
TEST(TokenFrequencyFingerprint, MatchesIndependentDigests) {
  // "control=2|robot=1|robot_control=1"
  const TermMap counts = {{"robot_control", 1}, {"control", 2}, {"robot", 1}};
  EXPECT_EQ(tokenFrequencyFingerprint(counts), "0245ada862b06da5");
  // A repeated term and the bigrams: "control=1|control_robot=1|robot=2|robot_control=1".
  EXPECT_EQ(tokenFrequencyFingerprint(tokenize("robot control robot systems")), "9bfae33d408ade6c");
}

TEST(FundedProjectRefreshMaterialFingerprint, MatchesIndependentDigest) {
  // The term fingerprints of the identity and content texts, "nsf", "career"
  // twice, "true" and "23-501,24-567".
  EXPECT_EQ(fundedProjectRefreshMaterialFingerprint(careerAward()), "cb7878ff9bd4e491");
  FundedProject award = careerAward();
  award.UpdatedAt = "2026-03-01T00:00:00Z";
  award.Faculty.clear();
  award.AwardAmount = 1;  // amounts count through the clusters, not here
  EXPECT_EQ(fundedProjectRefreshMaterialFingerprint(award), "cb7878ff9bd4e491");
}

std::string personValue(std::vector<std::string> fingerprints, std::string count,
                        std::string funding) {
  std::ranges::sort(fingerprints);
  fingerprints.push_back("award-count=" + count);
  fingerprints.push_back("award-funding=" + funding);
  return stableID(fingerprints);
}

// The same award from the university's workbook and from the sponsor's
// service: one award, at the workbook's amount.
TEST(FundedProjectRefreshFingerprintMapByFaculty, CountsAnUnderlyingAwardOnce) {
  FundedProject service = careerAward();
  service.AwardAmount = 250000;
  service.Faculty = {{.FacultyID = " fac-a ", .Role = "PI"}, {.FacultyID = "  ", .Role = "PI"}};
  FundedProject workbook = service;
  workbook.Source = "QRU SPA Workbook";
  workbook.SourceExternalID = "SPA-1";
  workbook.AwardAmount = 0;
  workbook.AttributedAmount = 40000;
  FundedProject again = service;  // a second record under the service's source key
  again.Title = "CAREER: Something else entirely";
  again.AwardAmount = 900000;

  FingerprintMap map = fundedProjectRefreshFingerprintMapByFaculty({workbook, service, again});
  EXPECT_EQ(
      map, (FingerprintMap{{"fac-a", personValue({fundedProjectRefreshMaterialFingerprint(workbook),
                                                  fundedProjectRefreshMaterialFingerprint(service)},
                                                 "1", "40000")}}))
      << "trimmed key, blank id skipped, the later record of a source key ignored";
}

TEST(ChangedFundedProjectFacultyIDs, ListsPeopleWhoseEvidenceChanged) {
  const std::vector<FundedProject> before = {careerAward(), test_fixtures::seedGrant()};
  std::vector<FundedProject> after = before;
  EXPECT_TRUE(changedFundedProjectFacultyIDs(before, after).empty());
  after[0].AwardAmount = 600000;  // both people of the award
  EXPECT_EQ(changedFundedProjectFacultyIDs(before, after),
            (std::vector<std::string>{"fac-a", "fac-b"}));
  after = before;
  after[1].Faculty = {{.FacultyID = "fac-c", .Role = "PI"}};  // moved from fac-a to fac-c
  EXPECT_EQ(changedFundedProjectFacultyIDs(before, after),
            (std::vector<std::string>{"fac-a", "fac-c"}));
}

}  // namespace
}  // namespace orvanta
