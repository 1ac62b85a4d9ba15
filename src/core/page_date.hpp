#pragma once

// Dates as the page reads them, for what the program decides in the page's
// stead (an award's activity, an opportunity's deadline in a view).

#include <optional>
#include <string_view>

#include "core/date_scanner.hpp"
#include "core/dates.hpp"
#include "core/text.hpp"

namespace orvanta {

// The first ten characters of a text that begins "YYYY-MM-DD" (a time may
// follow), "M/D/YYYY" with one or two digits of month and day, else the
// program's date forms.
inline std::optional<CivilDate> parsePageDate(std::string_view text) {
  std::string_view t = trimSpaceView(text);
  if (t.size() > 10) {
    if (auto day = parseISODate(t.substr(0, 10))) return day;
  }
  datescan::Scanner sc{t};
  auto m = sc.number(1, 2);
  if (m && sc.literal('/')) {
    auto d = sc.number(1, 2);
    if (d && sc.literal('/')) {
      auto y = sc.number(4, 4);
      if (sc.done()) return datescan::makeDate(y, m, d);
    }
  }
  return parseCivilDate(t);
}

}  // namespace orvanta
