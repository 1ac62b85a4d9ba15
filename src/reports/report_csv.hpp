#pragma once

// The CSV companion of the portfolio, digest and department reports: one row
// per current opportunity.

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/state.hpp"

namespace orvanta {

// Creates the file at path (exclusively, mode 0666 before the umask) and
// writes the header and rows, LF after each. Succeeds only when every byte,
// the final flush included, was written; otherwise the file is removed.
Status writeReportCSV(const std::string& path, const State& snapshot);

// One text field as written: a leading "=", "+", "-" or "@" gets a "'" first
// so that spreadsheets do not run it as a formula; then the field is quoted
// (inner quotes doubled) when it holds a comma, a quote or a line break,
// begins with white space, or is "\.".
std::string csvTextField(std::string_view text);

}  // namespace orvanta
