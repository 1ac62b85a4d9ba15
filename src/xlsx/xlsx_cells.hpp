#pragma once

// Cell elements of a worksheet and the text helpers they rely on.

#include <string>
#include <string_view>

#include "xlsx/text_out.hpp"
#include "xlsx/xlsx_sheet.hpp"

namespace orvanta {

// The cell formats of the fixed stylesheet.
enum xlsxCellStyle : int {
  xlsxStyleDefault = 0,
  xlsxStyleTitle = 1,
  xlsxStyleNote = 2,
  xlsxStyleHeader = 3,
  xlsxStyleText = 4,
  xlsxStyleInteger = 5,
  xlsxStyleMoney = 6,
  xlsxStyleDate = 7,
  xlsxStyleDateTime = 8,
  xlsxStyleYesNo = 9,
  xlsxStyleScore = 10,
  xlsxStyleNumber = 11,
};

// Each run of invalid UTF-8 becomes one U+FFFD; characters that XML 1.0 or
// the spreadsheet cannot hold (controls other than tab, LF and CR, U+007F to
// U+009F, U+FFFE, U+FFFF) are dropped.
std::string sanitizeExcelText(std::string_view text);

// Cuts a text to limit UTF-16 units: the longest whole-character prefix
// within limit - 3 units followed by "..." (when limit >= 3). A limit of 0 or
// less gives "".
std::string truncateExcelText(std::string_view text, long limit);

// Escapes & < > " ' and removes NUL, in one pass.
std::string xmlEsc(std::string_view text);
void appendXmlEsc(std::string& out, std::string_view text);

// Bijective base-26 letters of a 1-based column: 1 = A, 27 = AA, 703 = AAA.
std::string columnLetters(int column);

// The <c> element of an inline-string cell.
std::string xlsxStringCell(std::string_view ref, std::string_view text, int style);
// The <c> element of a value in a column of the given format.
std::string xlsxDataCell(std::string_view ref, const xlsxValue& value, xlsxFormat format);

void appendStringCell(TextOut& out, std::string_view ref, std::string_view text, int style);
void appendDataCell(TextOut& out, std::string_view ref, const xlsxValue& value, xlsxFormat format);

}  // namespace orvanta
