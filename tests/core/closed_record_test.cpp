/*
 * Checks the rule that decides whether an opportunity counts as closed, first on a table written
 * here and then on a shared JSON file of cases. Both tests pin the clock first, because the rule
 * compares dates with today, and release it at the end. FakeOpportunity stands in for the real
 * record, and the jsonFields overloads let the decoder fill it and the case structs from the file.
 */
#include "core/closed_record.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "json/decode.hpp"

namespace orvanta {
namespace {

// The members the test reads, as the opportunity record names them.
struct FakeOpportunity {
  bool Historical = false;
  std::string Status;
  bool Rolling = false;
  std::string FullDeadline;
  std::string NextActionDate;
};

TEST(OpportunityIsClosedRecord, HistoryStatusAndPastDates) {
  clock::setFixed(*parseRFC3339("2026-03-07T08:00:00-06:00"));
  struct Case {
    const char* name;
    FakeOpportunity o;
    bool want;
  };
  // Status is matched as a substring without regard to case, so even "not closed" closes a record.
  // Rolling switches off only the date checks: past dates stay open, but "Withdrawn" still closes.
  // The date 03/01/2026 closes a record while 3/1/2026 does not, since the reader wants two digits
  // and an unreadable date counts as unknown.
  const Case cases[] = {
      {"open_future_deadline", {false, "Posted", false, "2026-04-01", ""}, false},
      {"historical", {true, "Posted", false, "2026-04-01", ""}, true},
      {"status_closed_any_case", {false, "  CLOSED ", false, "2027-01-01", ""}, true},
      {"status_not_closed_counts", {false, "not closed", false, "", ""}, true},
      {"status_canceled", {false, "Canceled by sponsor", false, "", ""}, true},
      {"status_withdrawn", {false, "Withdrawn", true, "", ""}, true},
      {"past_deadline", {false, "Posted", false, "March 6, 2026", ""}, true},
      {"deadline_today_open", {false, "Posted", false, "2026-03-07", ""}, false},
      {"past_next_action", {false, "", false, "2026-04-01", "03/01/2026"}, true},
      {"rolling_past_deadline_open", {false, "Open", true, "2025-01-01", "2025-01-01"}, false},
      {"unreadable_deadline_open", {false, "", false, "TBD", "3/1/2026"}, false},
      {"nothing_known_open", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(opportunityIsClosedRecord(c.o), c.want) << c.name;
  clock::clearFixed();
}

// The case file the page's own closed test runs too, so page and program
// cannot drift apart on which opportunities are open.
struct ClosedRuleCase {
  std::string Name;
  FakeOpportunity Record;
  bool Closed = false;
};
struct ClosedRuleFile {
  std::string Today;
  std::vector<ClosedRuleCase> Cases;
};

inline constexpr auto jsonFields(json::Tag<FakeOpportunity>) {
  using R = FakeOpportunity;
  return std::tuple{json::field("historical", &R::Historical), json::field("status", &R::Status),
                    json::field("rolling", &R::Rolling),
                    json::field("fullDeadline", &R::FullDeadline),
                    json::field("nextActionDate", &R::NextActionDate)};
}
inline constexpr auto jsonFields(json::Tag<ClosedRuleCase>) {
  using R = ClosedRuleCase;
  return std::tuple{json::field("name", &R::Name), json::field("record", &R::Record),
                    json::field("closed", &R::Closed)};
}
inline constexpr auto jsonFields(json::Tag<ClosedRuleFile>) {
  using R = ClosedRuleFile;
  return std::tuple{json::field("today", &R::Today), json::field("cases", &R::Cases)};
}


TEST(OpportunityIsClosedRecord, AgreesWithThePageOnTheSharedCases) {
  std::ifstream in(std::filesystem::path(ORVANTA_SOURCE_DIR) / "tests/fixtures/closed_rule_cases.json");
  std::stringstream text;
  text << in.rdbuf();
  auto file = json::parseAndDecode<ClosedRuleFile>(text.str());
  // Stop here on a decoding error, as the lines below read through the result.
  ASSERT_TRUE(file) << file.error().message;
  // An empty list would let the loop pass without checking anything.
  ASSERT_FALSE(file->Cases.empty());
  // Noon at -06:00 is 18:00 UTC, the same calendar day in every zone from UTC-12 up to just below
  // UTC+6, so the machine's own zone rarely matters.
  clock::setFixed(*parseRFC3339(file->Today + "T12:00:00-06:00"));
  for (const auto& c : file->Cases) EXPECT_EQ(opportunityIsClosedRecord(c.Record), c.Closed) << c.Name;
  clock::clearFixed();
}

}  // namespace
}  // namespace orvanta
