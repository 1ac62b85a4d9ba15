/*
 * Pins the exact bytes the cell helpers produce, from cleaning, cutting and escaping text up to
 * whole cell elements. The later tests build on the earlier ones: a string cell shows cleaned, cut
 * and escaped text, and a data cell that cannot hold its value as a number or date falls back to
 * such a string cell. Most tests walk a table of cases with non-fatal checks, so one run reports
 * every failing row, labelled by its input or name.
 */
#include "xlsx/xlsx_cells.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orvanta {
namespace {

TEST(SanitizeExcelText, ReplacesInvalidRunsAndDropsForbiddenCharacters) {
  // Two rules meet here: characters that are validly encoded but forbidden vanish, while a run of
  // bytes that is not valid UTF-8 becomes a single U+FFFD. An encoded surrogate counts as the
  // second kind. In the control character case the length 5 keeps the NUL inside the string, and
  // "c" is appended separately because \x1Fc would be read as one hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {std::string("a\0b\x01\x1F", 5) + "c", "abc"},
      {"del\x7F", "del"},
      {"c1 \xC2\x80\xC2\x9F end", "c1  end"},                // U+0080, U+009F
      {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},                      // U+00A0 stays
      {"non\xEF\xBF\xBE\xEF\xBF\xBF", "non"},                // U+FFFE, U+FFFF
      {"bad \xFF\xFE\xFD run", "bad \xEF\xBF\xBD run"},      // one run, one U+FFFD
      {"\xC3(\xC3", "\xEF\xBF\xBD(\xEF\xBF\xBD"},            // two runs
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD"},  // one run of three bytes
      {"emoji \xF0\x9F\x98\x80", "emoji \xF0\x9F\x98\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitizeExcelText(in), out) << in;
}

TEST(TruncateExcelText, CutsInUtf16UnitsAtWholeCharacters) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  // The dots count towards the limit: "abcdef" at 5 keeps two units and adds three dots. Below 3
  // the dots do not fit, so the result is empty. In "emoji not split" the text has 6 units and
  // room for 2 before the dots; "a" takes one, the emoji needs two, so it is left out whole.
  struct Case {
    const char* name;
    std::string text;
    long limit;
    std::string expected;
  } cases[] = {
      {"within", "abcde", 5, "abcde"},
      {"over", "abcdef", 5, "ab..."},
      {"limit three", "abcd", 3, "..."},
      {"limit two", "abc", 2, ""},
      {"limit zero", "a", 0, ""},
      {"negative", "a", -4, ""},
      {"emoji counts two", emoji + emoji + emoji, 5, emoji + "..."},
      {"emoji not split", "a" + emoji + "bcd", 5, "a..."},
      {"emoji fits exactly", emoji + emoji, 4, emoji + emoji},
      {"accents count one", "\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(truncateExcelText(c.text, c.limit), c.expected) << c.name;
}

TEST(XmlEsc, EscapesInOnePassAndDropsNul) {
  // The length 18 carries the literal past its NUL. The input's own &amp; becomes &amp;amp;, yet
  // the entities just produced are not escaped again, which separate replacement passes in the
  // wrong order would do.
  EXPECT_EQ(xmlEsc(std::string("a&b<c>d\"e'f\0g&amp;", 18)),
            "a&amp;b&lt;c&gt;d&quot;e&apos;fg&amp;amp;");
}

// There is no zero digit, so 26 is Z and 27 is AA; 702 = 26 * 26 + 26 is ZZ, the last two-letter
// name. XFD is the last column of an xlsx sheet.
TEST(ColumnLetters, AreBijectiveBase26) {
  const std::pair<int, const char*> cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"},    {30, "AD"},
                                               {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (const auto& [n, letters] : cases) EXPECT_EQ(columnLetters(n), letters) << n;
}

// A space at either end or a line break brings the xml:space attribute; a leading tab does not.
// The bell and "R&D <x>" rows show that the text is also cleaned and escaped on the way.
TEST(StringCell, PreservesSpaceOnlyWhenNeeded) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", R"(<c r="B4" s="4" t="inlineStr"><is><t>plain</t></is></c>)"},
      {" leading",
       R"(<c r="B4" s="4" t="inlineStr"><is><t xml:space="preserve"> leading</t></is></c>)"},
      {"trailing ",
       R"(<c r="B4" s="4" t="inlineStr"><is><t xml:space="preserve">trailing </t></is></c>)"},
      {"two\nlines",
       "<c r=\"B4\" s=\"4\" t=\"inlineStr\"><is><t xml:space=\"preserve\">two\nlines</t></is></c>"},
      {"\ttab", "<c r=\"B4\" s=\"4\" t=\"inlineStr\"><is><t>\ttab</t></is></c>"},
      {"", R"(<c r="B4" s="4" t="inlineStr"><is><t></t></is></c>)"},
      {"R&D <x>", R"(<c r="B4" s="4" t="inlineStr"><is><t>R&amp;D &lt;x&gt;</t></is></c>)"},
      {"bell\x07", R"(<c r="B4" s="4" t="inlineStr"><is><t>bell</t></is></c>)"},
  };
  for (const auto& [text, xml] : cases) EXPECT_EQ(xlsxStringCell("B4", text, 4), xml) << text;
}

// Excel holds at most 32767 characters in a cell: 32764 plus three dots reaches that exactly, and
// a text of exactly 32767 stays uncut.
TEST(StringCell, CutsLongTextTo32764UnitsAndDots) {
  std::string cell = xlsxStringCell("A4", std::string(40000, 'x'), 4);
  EXPECT_EQ(cell, R"(<c r="A4" s="4" t="inlineStr"><is><t>)" + std::string(32764, 'x') +
                      "...</t></is></c>");
  std::string exact = std::string(32767, 'y');
  EXPECT_NE(xlsxStringCell("A4", exact, 4).find(exact + "</t>"), std::string::npos);
}

struct DataCellCase {
  const char* name;
  xlsxValue value;
  xlsxFormat format;
  const char* xml;
};

// The s attribute tells the fallbacks apart. Text in a number, money or score column keeps that
// column's style, such as s="6" for "$1,500,000", whereas an unreadable date drops to the plain
// text style 4.
TEST(DataCell, WritesEachFormatOrFallsBackToText) {
  // Dates become day serials with the time as a fraction: 2025-03-01 is 45717, and 10:00 adds
  // 10/24, or 0.41666667, with the offset ignored. Serials start at 61 for 1900-03-01, because
  // Excel counts a 29 February 1900 that never existed and earlier dates would show differently.
  // 23:00 on 1900-02-28 at -05:00 is already 1 March in UTC, but its own clock decides, so it
  // stays text.
  const DataCellCase cases[] = {
      {"integer", xlsxValue(1500000), xlsxInteger, R"(<c r="C9" s="5"><v>1500000</v></c>)"},
      {"number", xlsxValue(2025), xlsxNumber, R"(<c r="C9" s="11"><v>2025</v></c>)"},
      {"money from text with commas", xlsxValue("1,500,000"), xlsxMoney,
       R"(<c r="C9" s="6"><v>1500000</v></c>)"},
      {"money with dollar sign stays text", xlsxValue("$1,500,000"), xlsxMoney,
       R"(<c r="C9" s="6" t="inlineStr"><is><t>$1,500,000</t></is></c>)"},
      {"score", xlsxValue(0.85), xlsxScore, R"(<c r="C9" s="10"><v>0.85</v></c>)"},
      {"large double is plain", xlsxValue(1e21), xlsxNumber,
       R"(<c r="C9" s="11"><v>1000000000000000000000</v></c>)"},
      {"NaN text stays text", xlsxValue("NaN"), xlsxNumber,
       R"(<c r="C9" s="11" t="inlineStr"><is><t>NaN</t></is></c>)"},
      {"NaN double becomes text", xlsxValue(std::nan("")), xlsxScore,
       R"(<c r="C9" s="10" t="inlineStr"><is><t>NaN</t></is></c>)"},
      {"infinite double becomes text", xlsxValue(-1.0 / 0.0), xlsxMoney,
       R"(<c r="C9" s="6" t="inlineStr"><is><t>-Inf</t></is></c>)"},
      {"boolean in a number column", xlsxValue(true), xlsxInteger,
       R"(<c r="C9" s="5" t="inlineStr"><is><t>true</t></is></c>)"},
      {"date", xlsxValue("2025-03-01"), xlsxDate, R"(<c r="C9" s="7"><v>45717.00000000</v></c>)"},
      {"date time with offset, on its own clock", xlsxValue("2025-03-01T10:00:00-05:00"),
       xlsxDateTime, R"(<c r="C9" s="8"><v>45717.41666667</v></c>)"},
      {"unreadable date", xlsxValue("March 1"), xlsxDate,
       R"(<c r="C9" s="4" t="inlineStr"><is><t>March 1</t></is></c>)"},
      {"first date shown alike", xlsxValue("1900-03-01"), xlsxDate,
       R"(<c r="C9" s="7"><v>61.00000000</v></c>)"},
      {"date before 1900-03-01 stays text", xlsxValue("1900-02-28"), xlsxDate,
       R"(<c r="C9" s="4" t="inlineStr"><is><t>1900-02-28</t></is></c>)"},
      {"the ledger's no-date stays text", xlsxValue("0000-01-01"), xlsxDate,
       R"(<c r="C9" s="4" t="inlineStr"><is><t>0000-01-01</t></is></c>)"},
      {"time before 1900-03-01 stays text", xlsxValue("1899-12-31 08:00"), xlsxDateTime,
       R"(<c r="C9" s="4" t="inlineStr"><is><t>1899-12-31 08:00</t></is></c>)"},
      {"a zone does not carry a time past its own day", xlsxValue("1900-02-28T23:00:00-05:00"),
       xlsxDateTime,
       R"(<c r="C9" s="4" t="inlineStr"><is><t>1900-02-28T23:00:00-05:00</t></is></c>)"},
      {"number in a date column", xlsxValue(45717), xlsxDate,
       R"(<c r="C9" s="4" t="inlineStr"><is><t>45717</t></is></c>)"},
      {"yes", xlsxValue(true), xlsxYesNo,
       R"(<c r="C9" s="9" t="inlineStr"><is><t>Yes</t></is></c>)"},
      {"no", xlsxValue(false), xlsxYesNo,
       R"(<c r="C9" s="9" t="inlineStr"><is><t>No</t></is></c>)"},
      {"yes/no text as is", xlsxValue("maybe"), xlsxYesNo,
       R"(<c r="C9" s="9" t="inlineStr"><is><t>maybe</t></is></c>)"},
      {"text number", xlsxValue(12), xlsxText,
       R"(<c r="C9" s="4" t="inlineStr"><is><t>12</t></is></c>)"},
      {"unknown format is text", xlsxValue(1e6), static_cast<xlsxFormat>(42),
       R"(<c r="C9" s="4" t="inlineStr"><is><t>1e+06</t></is></c>)"},
  };
  for (const auto& c : cases) EXPECT_EQ(xlsxDataCell("C9", c.value, c.format), c.xml) << c.name;
}

}  // namespace
}  // namespace orvanta
