/*
 * Turns values into the XML of worksheet cells. appendDataCell picks a writer by column format;
 * the number and date writers emit a numeric cell when the value converts, and otherwise fall back
 * to appendStringCell, so odd input stays visible as text. Text is cleaned, cut to the cell limit
 * and escaped, in that order, on its way into the shared TextOut. The functions that return a
 * string wrap the same path around a TextOut of their own.
 */
#include "xlsx/xlsx_cells.hpp"

#include <fmt/format.h>

#include <iterator>

#include "core/text.hpp"
#include "json/utf8.hpp"
#include "xlsx/xlsx_values.hpp"

namespace orvanta {

namespace {

// Counted in UTF-16 units, as truncateExcelText does, not in bytes or characters.
constexpr long kCellTextLimit = 32767;

bool keepChar(char32_t cp) {
  if (cp == U'\t' || cp == U'\n' || cp == U'\r') return true;
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
  return cp != 0xFFFE && cp != 0xFFFF;
}

// Most cell texts are short printable ASCII and need neither cleaning nor
// cutting.
bool plainAsciiCellText(std::string_view text) {
  // Bytes equal UTF-16 units only for ASCII; a longer text takes the full path, which counts
  // properly.
  if (text.size() > static_cast<std::size_t>(kCellTextLimit)) return false;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and
    // would be taken for controls.
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b >= 0x7F) return false;
  }
  return true;
}

// Without xml:space="preserve" a spreadsheet may drop spaces at the edges of the text.
bool needsPreserve(std::string_view text) {
  return !text.empty() &&
         (text.front() == ' ' || text.back() == ' ' || text.find('\n') != std::string_view::npos);
}

int numericStyle(xlsxFormat format) {
  switch (format) {
    case xlsxInteger:
      return xlsxStyleInteger;
    case xlsxNumber:
      return xlsxStyleNumber;
    case xlsxMoney:
      return xlsxStyleMoney;
    default:
      return xlsxStyleScore;
  }
}

// ref and v go into the XML unescaped, so they must be a plain cell reference and a formatted
// number.
void appendValueCell(TextOut& out, std::string_view ref, int style, std::string_view v) {
  out.put("<c r=\"");
  out.put(ref);
  out.put("\" s=\"");
  out.put(std::to_string(style));
  out.put("\"><v>");
  out.put(v);
  out.put("</v></c>");
}

// Writes the value's text form as a string cell, without copying text values.
void appendTextForm(TextOut& out, std::string_view ref, const xlsxValue& value, int style) {
  if (auto* s = std::get_if<std::string>(&value.v)) {
    appendStringCell(out, ref, *s, style);
  } else {
    appendStringCell(out, ref, valueText(value), style);
  }
}

// A value that is no number is written as text but keeps the column's numeric style.
void appendNumberCell(TextOut& out, std::string_view ref, const xlsxValue& value,
                      xlsxFormat format) {
  int style = numericStyle(format);
  if (auto number = numberFloat(value)) {
    appendValueCell(out, ref, style, plainNumber(*number));
  } else {
    appendTextForm(out, ref, value, style);
  }
}

// A date before 1900-03-01 (the ledger's "0000-01-01" for no date among
// them) stays the text it came as: no serial shows it as that date.
void appendDateCell(TextOut& out, std::string_view ref, const xlsxValue& value, xlsxFormat format) {
  std::string text = valueText(value);
  auto time = parseExcelTime(text);
  // Text that does not parse and a time without a matching serial both end as nullopt, and so as a
  // plain text cell.
  auto serial = time ? excelSerialShownAlike(*time) : std::nullopt;
  if (!serial) {
    appendStringCell(out, ref, text, xlsxStyleText);
    return;
  }
  int style = format == xlsxDate ? xlsxStyleDate : xlsxStyleDateTime;
  // Eight decimals of a day are steps of about 0.9 ms, fine enough to keep whole seconds.
  appendValueCell(out, ref, style, fmt::format("{:.8f}", *serial));
}

void appendYesNoCell(TextOut& out, std::string_view ref, const xlsxValue& value) {
  if (auto* b = std::get_if<bool>(&value.v)) {
    appendStringCell(out, ref, *b ? "Yes" : "No", xlsxStyleYesNo);
  } else {
    appendTextForm(out, ref, value, xlsxStyleYesNo);
  }
}

}  // namespace

std::string sanitizeExcelText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inInvalidRun = false;
  for (std::size_t i = 0; i < text.size();) {
    Utf8Step c = decodeUTF8(text, i);
    if (!c.valid) {
      // The bytes FF FE between a and b give a, one U+FFFD, b. A valid character ends the run even
      // when keepChar then drops it.
      if (!inInvalidRun) out += json::kReplacementCharacter;
      inInvalidRun = true;
    } else {
      inInvalidRun = false;
      if (keepChar(c.cp)) out.append(text.substr(i, c.length));
    }
    i += c.length;
  }
  return out;
}

std::string truncateExcelText(std::string_view text, long limit) {
  if (limit <= 0) return {};
  long units = 0;
  std::size_t cut = 0;  // byte length of the longest prefix within limit - 3
  // With limit 5, keep is 2: "abcde" is returned whole, while "abcdef" reaches 6 units and becomes
  // "ab...". A limit of 1 or 2 leaves keep at 0.
  const long keep = limit >= 3 ? limit - 3 : 0;
  for (std::size_t i = 0; i < text.size();) {
    Utf8Step c = decodeUTF8(text, i);
    // Characters above U+FFFF take a surrogate pair in UTF-16.
    units += c.cp > 0xFFFF ? 2 : 1;
    i += c.length;
    if (units <= keep) cut = i;
    if (units > limit) {
      std::string out(text.substr(0, cut));
      if (limit >= 3) out += "...";
      return out;
    }
  }
  return std::string(text);
}

void appendXmlEsc(std::string& out, std::string_view text) {
  std::size_t start = 0;
  // Ordinary bytes are copied in runs, from start up to the next byte that needs replacing.
  auto flushRun = [&](std::size_t end) { out.append(text.data() + start, end - start); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* rep = nullptr;
    switch (text[i]) {
      case '&':
        rep = "&amp;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '"':
        rep = "&quot;";
        break;
      case '\'':
        rep = "&apos;";
        break;
      case '\0':
        rep = "";
        break;
      default:
        // This continues the for loop, so the byte just extends the pending run.
        continue;
    }
    flushRun(i);
    out += rep;
    start = i + 1;
  }
  flushRun(text.size());
}

std::string xmlEsc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendXmlEsc(out, text);
  return out;
}

std::string columnLetters(int column) {
  std::string letters;
  // Subtracting 1 first makes up for the missing zero digit: 28 gives B and leaves 1, which gives
  // A, so "AB"; 26 gives Z and leaves 0. Zero or less gives "".
  for (; column > 0; column = (column - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  }
  return letters;
}

void appendStringCell(TextOut& out, std::string_view ref, std::string_view text, int style) {
  std::string cleaned;
  if (!plainAsciiCellText(text)) {
    // Cleaning comes first because it changes the length. Escaping follows the cut, so entities
    // neither count towards the limit nor get split.
    cleaned = truncateExcelText(sanitizeExcelText(text), kCellTextLimit);
    // text now views cleaned, which therefore has to live until the end of the function.
    text = cleaned;
  }
  out.put("<c r=\"");
  out.put(ref);
  out.put("\" s=\"");
  out.put(std::to_string(style));
  out.put(needsPreserve(text) ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                              : "\" t=\"inlineStr\"><is><t>");
  appendXmlEsc(out.buffer(), text);
  out.put("</t></is></c>");
}

void appendDataCell(TextOut& out, std::string_view ref, const xlsxValue& value, xlsxFormat format) {
  switch (format) {
    case xlsxInteger:
    case xlsxNumber:
    case xlsxMoney:
    case xlsxScore:
      appendNumberCell(out, ref, value, format);
      return;
    case xlsxDate:
    case xlsxDateTime:
      appendDateCell(out, ref, value, format);
      return;
    case xlsxYesNo:
      appendYesNoCell(out, ref, value);
      return;
    default:
      appendTextForm(out, ref, value, xlsxStyleText);
      return;
  }
}

std::string xlsxStringCell(std::string_view ref, std::string_view text, int style) {
  TextOut out;
  appendStringCell(out, ref, text, style);
  return out.take();
}

std::string xlsxDataCell(std::string_view ref, const xlsxValue& value, xlsxFormat format) {
  TextOut out;
  appendDataCell(out, ref, value, format);
  return out.take();
}

}  // namespace orvanta
