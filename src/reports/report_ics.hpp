#pragma once

// The deadline calendar: one all-day iCalendar event (RFC 5545) per current
// opportunity with a readable next action date.

#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/state.hpp"

namespace orvanta {

// The calendar text, CR LF line ends, lines folded at 75 octets. Rolling
// opportunities and those without a date that deadlineDate reads (a time
// stamp gives its day) are left out.
// now stamps every event (DTSTAMP).
std::string deadlineICS(const State& snapshot, TimePoint now);

// A TEXT value: backslash, ";" and "," escaped, each line break (CR LF, LF or
// CR) as "\n"; other control characters except tab, which the format does
// not allow in text, are dropped.
std::string icsEscape(std::string_view text);

}  // namespace orvanta
