/*
 * Groups records that describe one underlying award and picks a single amount for each group. A
 * record is compared with the first record of a cluster, not with its later members, so input
 * order shapes the result. The clusters hold the caller's pointers, and the records must outlive
 * them.
 */
#include "matching/award_clusters.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "funding/funded_project_key.hpp"
#include "matching/sponsor_key.hpp"

namespace orvanta {

namespace {

// The sources of the university's own sponsored-projects accounting, whose
// amount is the one the university booked.
bool workbookSource(const FundedProject& project) {
  return project.Source == "QRU SPA Workbook" ||
         project.Source == "QRU Sponsored Program Accounting";
}

std::int64_t awardAmountOf(const FundedProject& project) {
  return project.AttributedAmount > 0 ? project.AttributedAmount : project.AwardAmount;
}

}  // namespace

bool sameUnderlyingFundedAward(const FundedProject& a, const FundedProject& b) {
  std::string keyA = projectSponsorKey(a);
  std::string keyB = projectSponsorKey(b);
  if (!keyA.empty() && !keyB.empty() && keyA != keyB) return false;
  bool bothNumbered =
      !trimSpaceView(a.AwardNumber).empty() && !trimSpaceView(b.AwardNumber).empty();
  // Without the bothNumbered test two blank numbers would count as equal. Differing numbers do not
  // settle the matter: the titles still decide.
  if (bothNumbered && norm(a.AwardNumber) == norm(b.AwardNumber)) return true;
  return awardTitleSimilarity(a.Title, b.Title) >= 0.72;
}

std::vector<AwardCluster> clusterUnderlyingAwards(const std::vector<const FundedProject*>& awards) {
  std::vector<AwardCluster> clusters;
  for (const FundedProject* award : awards) {
    auto home = std::ranges::find_if(clusters, [&](const AwardCluster& cluster) {
      return sameUnderlyingFundedAward(*cluster.front(), *award);
    });
    if (home == clusters.end()) {
      clusters.push_back({award});
    } else {
      home->push_back(award);
    }
  }
  return clusters;
}

std::int64_t clusterAwardAmount(const AwardCluster& cluster) {
  std::int64_t largest = 0;
  for (const FundedProject* award : cluster) {
    std::int64_t amount = awardAmountOf(*award);
    // A booked amount wins over a larger one elsewhere: 500000 from another source and 120000 from
    // the workbook give 120000.
    if (workbookSource(*award) && amount > 0) return amount;
    largest = std::max(largest, amount);
  }
  return largest;
}

}  // namespace orvanta
