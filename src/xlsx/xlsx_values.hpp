#pragma once

// Conversions of cell values: their text form, numbers and date-times.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xlsx/xlsx_sheet.hpp"

namespace orvanta {

// A wall-clock date and time at microsecond resolution, wide enough for any
// four-digit year. A spreadsheet cell holds no zone, so it holds the time as
// the clock on the wall read it.
using ExcelTime = std::chrono::sys_time<std::chrono::microseconds>;

// The value as text: text unchanged, integers in decimal, booleans
// "true"/"false", floating-point numbers in the shortest form that reads back
// exactly (exponent form from 1e+06 up and below 1e-04). Absent is "".
std::string valueText(const xlsxValue& value);

// The value as a number when it is numeric or is text that (trimmed, commas
// removed) reads as a finite decimal number. NaN and infinities are never
// numbers: a spreadsheet cannot hold them.
std::optional<double> numberFloat(const xlsxValue& value);

// Reads RFC 3339 (with or without fraction) or "YYYY-MM-DD hh:mm:ss",
// "YYYY-MM-DD hh:mm" or "YYYY-MM-DD"; the whole trimmed text must match. An
// RFC 3339 time is its own wall-clock, the offset's local time: the program
// keeps its times with the offset where they were taken, and the workbook's
// header, the page and a deadline's day all read that clock. Moved to UTC, a
// refresh at 07:12 in Chicago would read 13:12 and a deadline late in the day
// would fall on the next.
std::optional<ExcelTime> parseExcelTime(std::string_view text);

// Days since 1899-12-30 00:00 with the fraction of the day.
double excelSerial(ExcelTime t);

// The serial of a time that spreadsheet programs show as that same time:
// from 1900-03-01 on. Earlier serials read one day off there (they count a
// 29 February 1900 that never was) or cannot be shown at all (negative), so
// earlier times have none and are written as the text they came as.
std::optional<double> excelSerialShownAlike(ExcelTime t);

// A finite number in plain decimal notation with as few digits as read back
// exactly: 1500000, 0.85.
std::string plainNumber(double d);

namespace xlsx_detail {

// A decimal integer after trimming: an optional sign, then digits only, in
// range.
std::optional<std::int64_t> wholeNumber(std::string_view s);

}  // namespace xlsx_detail

}  // namespace orvanta
