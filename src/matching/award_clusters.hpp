#pragma once

// Records of one underlying award: an award can sit in the ledger more than
// once (the NSF's record and the sponsored-projects workbook's), and a
// person's track record counts it once.

#include <cstdint>
#include <vector>

#include "funding/funding_records.hpp"

namespace orvanta {

// Whether two ledger records are of the same award: never under two different
// sponsor keys; the same when their award numbers agree; else when their
// titles are nearly the same.
bool sameUnderlyingFundedAward(const FundedProject& a, const FundedProject& b);

using AwardCluster = std::vector<const FundedProject*>;

// One person's awards in list order, grouped: each award joins the first
// cluster whose first award is the same underlying award, else opens one.
std::vector<AwardCluster> clusterUnderlyingAwards(const std::vector<const FundedProject*>& awards);

// The amount of one cluster in whole dollars: the first workbook record with a
// positive amount, else the largest amount (0 at least). An award's amount is
// its attributed amount when positive, else its award amount.
std::int64_t clusterAwardAmount(const AwardCluster& cluster);

}  // namespace orvanta
