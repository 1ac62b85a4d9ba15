#pragma once

// Reading one NSF funding-opportunity page, and the page-reading helpers the
// other collectors share: the first h1, award amounts, expected awards,
// directorates, loose dates and a same-host test.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "refresh/opportunity_records.hpp"

namespace orvanta {

// The page says it is open: an active-opportunity or anytime phrase, or a
// due-date heading together with a date no older than a day.
bool isNSFCurrentOpportunity(std::string_view plainText);
// The page says it is archived.
bool isNSFArchivedOpportunity(std::string_view plainText);

// The record of an NSF page (plainText is stripHTML of html); nullopt when the
// page has no title.
std::optional<Opportunity> parseNSFPage(std::string_view pageURL, std::string_view html,
                                        std::string_view plainText);

// The cleaned text of the page's first h1; empty when there is none.
std::string extractH1(std::string_view html);

// Up to five "Directorate for"/"Office of" lines, without repeats, joined "; ".
std::string extractDirectorates(std::string_view plainText);

struct AwardMoney {
  std::int64_t floor = 0;
  std::int64_t ceiling = 0;
  std::int64_t programFunding = 0;

  bool operator==(const AwardMoney&) const = default;
};
// Dollar amounts of the award section (else the whole text): the largest and,
// with two or more, the smallest single award, and the largest programme total.
AwardMoney extractMoneyFromNSF(std::string_view plainText);

// The expected number of awards (the upper end of a rising range); 0 when
// not stated.
std::int64_t extractExpectedAwards(std::string_view plainText);

// The earliest date no older than a day that the text mentions, else the
// whole text read as a date, as "YYYY-MM-DD"; empty when neither.
std::string normalizeLooseDate(std::string_view text);

// Both URLs have the same host and port (ignoring case); false when either
// does not parse.
bool isSameHost(std::string_view a, std::string_view b);

}  // namespace orvanta
