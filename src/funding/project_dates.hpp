#pragma once

// The ledger's date conventions: the forms award sources write dates in,
// canonical ISO dates, status from an end date, and the home university's
// fiscal year (1 July to 30 June, named by the year it ends in).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// The trimmed text read with the first form that fits, as an instant in UTC
// to the second: 2024-07-01T09:30:00, the same with "Z", 2024-07-01,
// 07/01/2024, 01-July-2024, 01-Jul-2024, July 1, 2024. Month names in any
// case; impossible dates and years outside 0001-9999 are refused.
std::optional<std::chrono::sys_seconds> parseFlexibleProjectDate(std::string_view text);

// The parsed date as "YYYY-MM-DD", else the trimmed text unchanged.
std::string canonicalProjectDate(std::string_view text);

// "Completed" when the end date parses and lies before now, else "Active".
std::string projectStatusFromEnd(std::string_view endDate);

// The calendar year of a date; 0 when the text is no date.
std::int64_t projectYearForDate(std::string_view text);

// The fiscal year of a date: its year, plus one from July on; 0 when the
// text is no date.
std::int64_t qruFiscalYearForDate(std::string_view text);

}  // namespace orvanta
