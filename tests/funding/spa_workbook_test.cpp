/*
 * Exercises the workbook import end to end: tabs of cell texts are built into a package in memory,
 * parsed, and compared with the exact messages or rows that come back. The value parsers for
 * headers, amounts and dates are also tested directly, one of them against an independent model
 * over a whole small alphabet. Expected messages carry sheet row numbers, so the order of rows in
 * each table matters, and inserting one shifts the numbers after it. Unless a test overrides a
 * column, the fixture row supplies values that pass, with New 100 and Continuing 50.
 */
#include "funding/spa_workbook.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/text.hpp"
#include "funding/spa_fixture.hpp"

namespace orvanta {
namespace {

using spa_test::buildWorkbook;
using spa_test::dataRow;
using spa_test::standardHeader;
using spa_test::Tab;

SPAWorkbookParse parseTabs(const std::vector<Tab>& tabs, const std::vector<Faculty>& roster = {}) {
  return parseQRUSPAWorkbook(buildWorkbook(tabs), "Award data.xlsx", roster);
}

// Adds the standard header as sheet row 1, so the first data row passed in is row 2 in messages. A
// test that needs another header, or a sheet with no rows at all, builds its Tab directly.
Tab tab(std::string name, std::vector<std::vector<std::string>> rows) {
  rows.insert(rows.begin(), standardHeader());
  return {std::move(name), std::move(rows)};
}

TEST(SPAWorkbookValues, HeadersAmountsAndDates) {
  EXPECT_EQ(normalizeSPAHeader(" Budget_Date "), "budgetdate");
  EXPECT_EQ(canonicalSPAHeader("CC ID"), "ccid");
  // An empty result means the heading is not recognised. A near miss such as "CC Name" or plain
  // "Sponsor" must not be matched to a column, because the import would then read the wrong data.
  EXPECT_EQ(canonicalSPAHeader("CC Name"), "");
  EXPECT_EQ(canonicalSPAHeader("Sponsor"), "");
  EXPECT_EQ(canonicalSPAHeader("Sponsor Name"), "sponsor");

  EXPECT_DOUBLE_EQ(*parseSPAFloat("$1,234.50"), 1234.5);
  EXPECT_DOUBLE_EQ(*parseSPAFloat(" 1234.5 "), 1234.5);
  // Blank text reads as zero rather than failing, so an empty amount cell does not reject its row.
  EXPECT_DOUBLE_EQ(*parseSPAFloat(""), 0);
  EXPECT_FALSE(parseSPAFloat("(100)"));
  EXPECT_EQ(parseSPAFloat("NaN").error().text(), "invalid number \"NaN\"");
  EXPECT_FALSE(parseSPAFloat("inf"));

  struct Case {
    const char* text;
    bool readable;
    bool inFY2026;
  };
  // Readable and in range are separate outcomes: 2026-07-01 parses but falls outside FY2026, which
  // runs from 2025-07-01 to 2026-06-30, both ends included. Plain numbers such as 46000 are
  // spreadsheet day serials, here 2025-12-09, and a fraction of a day does not matter. An empty
  // date is accepted, while 2/30/2026 is refused instead of rolling over into March.
  for (const Case& c : std::vector<Case>{{"2025-07-01", true, true},
                                         {"6/30/2026", true, true},
                                         {"06/30/2026", true, true},
                                         {"20260630", true, true},
                                         {"2026-07-01", true, false},
                                         {"2025-06-30", true, false},
                                         {"46000", true, true},
                                         {"46000.99", true, true},
                                         {"", true, true},
                                         {"n/a", false, false},
                                         {"2/30/2026", false, false},
                                         {"29999", false, false}}) {
    auto t = parseSPAFiscalDate(c.text);
    EXPECT_EQ(t.has_value(), c.readable) << c.text;
    if (t) {
      EXPECT_EQ(spaFiscalDateValid(2026, *t), c.inFY2026) << c.text;
    }
  }
  // With fiscal year 0 even a 1999 date passes, so no year range is applied.
  EXPECT_TRUE(spaFiscalDateValid(0, *parseSPAFiscalDate("1999-01-01")));

  EXPECT_EQ(spaEngineeringDepartmentForCostCenter(" cc00175 ").first, "qru-eng-cse");
  EXPECT_EQ(spaEngineeringDepartmentForCostCenter("CC00179").first, "");
  // Outer spaces and the case of the cost centre must not change the ID, otherwise one unit would
  // be split in two.
  EXPECT_EQ(spaWorkbookUnitID(" Eng ", "cc1", "Name"), spaWorkbookUnitID("Eng", "CC1", " Name"));
}

TEST(SPAWorkbookParse, OnlyAnnualTabsAreRead) {
  auto none = parseTabs({tab("Summary", {dataRow({})}), tab("Pivot", {dataRow({})})});
  EXPECT_EQ(none.Messages, std::vector<std::string>{"No annual SPA sheets were found. Expected "
                                                    "tabs such as 2025, 2026, or 2027 YTD."});

  // Tabs are given out of order on purpose: rows must come back by year, 2025 first. The "2027
  // ytd" and "FY2027" tabs contribute no rows and cause no message.
  auto read = parseTabs(
      {tab("2027 YTD", {dataRow({{"awardid", "C"}})}), tab(" 2026 ", {dataRow({{"awardid", "B"}})}),
       tab("2025", {dataRow({{"awardid", "A"}})}), tab("2027 ytd", {dataRow({{"awardid", "X"}})}),
       tab("FY2027", {dataRow({{"awardid", "Y"}})})});
  // The streamed front() is evaluated only when the assertion fails, that is when there is a
  // message to show, so it does not touch an empty vector.
  ASSERT_TRUE(read.Messages.empty()) << read.Messages.front();
  const auto& rows = read.Workbook.Rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].FiscalYear, 2025);
  EXPECT_EQ(rows[1].FiscalLabel, "2026");
  EXPECT_EQ(rows[2].FiscalLabel, "2027 YTD");
  EXPECT_EQ(rows[2].DepartmentID, "qru-eng-cse");
  EXPECT_EQ(rows[2].Email, "jsmith@qru.edu");
  const auto& summary = read.Workbook.Summary;
  EXPECT_EQ(summary.ValidationStatus, "VALIDATED");
  ASSERT_EQ(summary.ValidationChecks.size(), 8u);
  // The first five entries are not tied to a tab; the per-tab ones start at index 5. They quote
  // the tab name as written, spaces included, while FiscalLabel above is trimmed.
  EXPECT_EQ(summary.ValidationChecks[5], "2025: 1 award-credit rows validated");
  EXPECT_EQ(summary.ValidationChecks[6], " 2026 : 1 award-credit rows validated");
}

TEST(SPAWorkbookParse, MissingColumnsAreListedInOrder) {
  auto header = standardHeader();
  header[2] = "CC Name";  // not an alias of the cost-centre name
  header[24] = "Date";
  // Built without tab(), which would put the intact standard header on top. Missing columns give
  // one message for the sheet, in column order, and nothing is reported about the data row.
  auto parsed = parseTabs({{"2026", {header, dataRow({})}}});
  EXPECT_EQ(parsed.Messages, std::vector<std::string>{"Sheet 2026 is missing required SPA "
                                                      "columns: ccname, budgetdate"});
}

TEST(SPAWorkbookParse, RowChecksReportTheFirstFailure) {
  // The rows are sheet rows 2 to 16, and those that pass are missing from the expected list. Row 2
  // has a bad amount but no award ID, name or grant ID, so it is skipped as blank. Row 4 is one
  // cent off 100 + 50 and passes, while row 6 is two cents off and fails. Row 7 shows that a
  // credit a hair above 100 is tolerated.
  auto parsed = parseTabs({tab(
      "2026", {
                  dataRow({{"awardid", ""}, {"awardname", ""}, {"grantid", ""}, {"new", "bad"}}),
                  dataRow({{"new", "(100)"}}),
                  dataRow({{"cumulative", "150.01"}}),
                  dataRow({{"cumulative", "150.02"}, {"credit", "101"}}),
                  dataRow({{"cumulative", "150.02"}}),
                  dataRow({{"credit", "100.000001"}}),
                  dataRow({{"credit", "100.01"}}),
                  dataRow({{"credit", "-1"}}),
                  dataRow({{"budgetdate", "2026-07-01"}}),
                  dataRow({{"budgetdate", "n/a"}}),
                  dataRow({{"budgetdate", "46000"}}),
                  dataRow({{"continuing", "NaN"}}),
                  dataRow({{"cumulative", "abc"}}),
                  dataRow({{"new", "-Infinity"}, {"credit", "ten"}}),
                  dataRow({{"credit", "ten"}}),
              })});
  // A row yields one message, from the first check it fails. Row 5 breaks both the credit range
  // and the amount identity, and credit is reported; row 15 has bad New and Credit texts, and New
  // is reported. Row 8 prints credit 100 because 100.01 is shortened for display.
  EXPECT_EQ(parsed.Messages,
            (std::vector<std::string>{
                "Sheet 2026 row 3 has an invalid amount or credit value: New is not a number",
                "Sheet 2026 row 5 has credit 101 outside 0\u2013100",
                "Sheet 2026 row 6 fails SPA amount identity: New 100.00 + Continuing 50.00 != "
                "Cumulative 150.02",
                "Sheet 2026 row 8 has credit 100 outside 0\u2013100",
                "Sheet 2026 row 9 has credit -1 outside 0\u2013100",
                "Sheet 2026 row 10 has Budget_Date \"2026-07-01\" outside FY2026",
                "Sheet 2026 row 11 has Budget_Date \"n/a\" outside FY2026",
                "Sheet 2026 row 13 has an invalid amount or credit value: Continuing is not a "
                "number",
                "Sheet 2026 row 14 has an invalid amount or credit value: Cumulative is not a "
                "number",
                "Sheet 2026 row 15 has an invalid amount or credit value: New is not a number",
                "Sheet 2026 row 16 has an invalid amount or credit value: Credit is not a number",
            }));
}

// The import routes' limits: an amount beyond 10^12 dollars either way, or a
// text over 2,000 characters, is refused naming its column.
TEST(SPAWorkbookParse, AmountsAndTextsBeyondTheLimitsAreRefused) {
  // Row 3 also breaks the amount identity, since 0 + 0 is not 1e300, so the limit must be checked
  // first. Row 6 holds 2,000 characters but 2,001 bytes in UTF-8 and passes, which shows that
  // length is counted in characters. Row 7 sits exactly on the amount limit and passes, so the
  // bound is inclusive.
  auto parsed =
      parseTabs({tab("2026", {
                                 dataRow({{"new", "2000000000000"},
                                          {"continuing", "-1000000000000"},
                                          {"cumulative", "1000000000000"}}),
                                 dataRow({{"new", "0"},
                                          {"continuing", "0"},
                                          {"cumulative", spa_test::typedCell("", "1e300")}}),
                                 dataRow({{"new", "1e999"}}),
                                 dataRow({{"awardname", std::string(2001, 'a')}}),
                                 dataRow({{"sponsor", std::string(1999, 's') + "\u00e9"}}),
                                 dataRow({{"new", "1,000,000,000,000"},
                                          {"continuing", "0"},
                                          {"cumulative", "$1,000,000,000,000"}}),
                             })});
  EXPECT_EQ(parsed.Messages,
            (std::vector<std::string>{
                "Sheet 2026 row 2: New must be between -1,000,000,000,000 and "
                "1,000,000,000,000 dollars",
                "Sheet 2026 row 3: Cumulative must be between -1,000,000,000,000 and "
                "1,000,000,000,000 dollars",
                "Sheet 2026 row 4 has an invalid amount or credit value: New is not a number",
                "Sheet 2026 row 5: awardname is too long (2,000 character maximum)",
            }));
}

// Amount and credit cells: a number cell as written, or text that is a plain
// number whose commas stand only between groups of three digits. Everything
// else is refused naming the row and the column, never read as another sum.
TEST(SPAWorkbookParse, AmountCellsAreNumbersOrPlainNumberTexts) {
  using spa_test::typedCell;
  // The cell type decides how the content is read. An exponent is fine in a number cell but
  // refused as text ("1e3"), and "1,234" is fine as text but refused in a number cell. The dollar
  // sign must precede the minus: "$-5" is taken, "-$5" is not.
  struct Case {
    std::string cell;
    std::optional<double> value{};  // nothing: refused
    const char* refusal = "is not a number";
  } cases[] = {
      {typedCell("", "1234.5"), 1234.5},
      {typedCell("n", "1.5E+3"), 1500},
      {typedCell("", ""), 0},
      {typedCell("", "-20"), -20},
      {"$1,234.50", 1234.5},
      {" 1,234 ", 1234},
      {"1,234,567.25", 1234567.25},
      {"-1,000", -1000},
      {"$-5", -5},
      {"+7", 7},
      {".5", 0.5},
      {"12345", 12345},
      {"", 0},
      {typedCell("str", "2,000"), 2000},
      {typedCell("b", "1"), std::nullopt, "must be a number, not a boolean"},
      {typedCell("b", "0"), std::nullopt, "must be a number, not a boolean"},
      {typedCell("e", "#N/A")},
      {typedCell("d", "2026-01-01")},
      {typedCell("", "1,234")},
      {typedCell("", "$5")},
      {"0,1"},
      {"1,"},
      {",1"},
      {"1,23"},
      {"1,2345"},
      {"12,34,567"},
      {"1234,567"},
      {"1,234.5,6"},
      {"1.000,50"},
      {"1 234"},
      {"1."},
      {"1e3"},
      {"$"},
      {"-"},
      {"$$1"},
      {"-$5"},
      {"--1"},
      {"(100)"},
      {"0x10"},
      {"TRUE"},
      {"NaN"},
      {"inf"},
      {"\u0661\u0662"},  // Arabic-Indic digits
  };
  std::vector<std::vector<std::string>> rows;
  for (const Case& c : cases) {
    // Continuing stays at the fixture's 50, so Cumulative must be New + 50 or an accepted cell
    // would fail the amount identity instead. For "$1,234.50" that is 1284.5.
    std::string cumulative = c.value ? fmt::format("{}", *c.value + 50) : "50";
    rows.push_back(dataRow({{"new", c.cell}, {"cumulative", cumulative}}));
  }
  auto parsed = parseTabs({tab("2026", rows)});
  std::vector<std::string> want;
  std::vector<double> read;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].value) continue;
    // Index 0 is sheet row 2, below the header. The table has to stay small enough that refusals
    // do not exceed 100, where the import starts to omit messages.
    want.push_back(fmt::format("Sheet 2026 row {} has an invalid amount or credit value: New {}",
                               i + 2, cases[i].refusal));
  }
  EXPECT_EQ(parsed.Messages, want);

  // The accepted cells alone import, each with the value it shows.
  rows.clear();
  // A second workbook is needed because the first one has refused rows; this one must parse
  // without messages before its values are compared.
  for (const Case& c : cases) {
    if (c.value)
      rows.push_back(dataRow({{"new", c.cell}, {"cumulative", fmt::format("{}", *c.value + 50)}}));
  }
  auto accepted = parseTabs({tab("2026", rows)});
  ASSERT_TRUE(accepted.Messages.empty()) << accepted.Messages.front();
  // Counts accepted cases only, since the refused ones have no row in this workbook.
  std::size_t next = 0;
  for (const Case& c : cases) {
    if (!c.value) continue;
    EXPECT_DOUBLE_EQ(accepted.Workbook.Rows[next++].New, *c.value) << c.cell;
  }
}

// Every text of a small alphabet up to six characters: parseSPAFloat takes
// exactly the plain numbers (one leading "$", a sign, digits either ungrouped
// or grouped by commas in threes, a fraction), each at the value it shows.
TEST(SPAWorkbookValues, TextAmountsAreReadOnlyWhenPlain) {
  // Seven characters cover each rule: two digits, comma, point, dollar, minus and a space for
  // trimming.
  const std::string alphabet = "10,.$- ";
  // The integer part as written is its digits alone or grouped in threes.
  auto grouped = [](const std::string& digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      // A comma goes wherever the digits still to come are a multiple of three: for "1000" that is
      // before index 1, giving "1,000".
      if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
      out += digits[i];
    }
    return out;
  };
  // An independent model of the accepted grammar, kept apart from the parser so that the two can
  // disagree. It returns nothing for a refused text.
  auto plain = [&](std::string s) -> std::optional<double> {
    s = trimSpace(s);
    if (s.empty()) return 0.0;
    if (s[0] == '$') s.erase(0, 1);
    std::size_t at = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    const std::size_t point = s.find('.');
    std::string whole = s.substr(at, point == std::string::npos ? std::string::npos : point - at);
    std::string fraction = point == std::string::npos ? "" : s.substr(point + 1);
    std::string digits = whole;
    std::erase(digits, ',');
    auto allDigits = [](const std::string& t) {
      return std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; });
    };
    // Only the first point splits the text, so a second point, a comma in the fraction, or an
    // inner space or dollar sign is caught here as a non-digit.
    if (!allDigits(digits) || !allDigits(fraction)) return std::nullopt;
    if (point != std::string::npos && fraction.empty()) return std::nullopt;
    if (digits.empty() && fraction.empty()) return std::nullopt;
    // Stripping commas loses their positions, so the original is compared with both legal
    // spellings: "1,00" has digits "100" but matches neither "100" nor its grouped form.
    if (whole != digits && whole != grouped(digits)) return std::nullopt;
    // An absent integer part becomes "0", so "-.1" is converted as "-0.1".
    return std::stod((at ? s.substr(0, 1) : "") + (digits.empty() ? "0" : digits) +
                     (fraction.empty() ? "" : "." + fraction));
  };
  std::size_t tried = 0, taken = 0;
  std::vector<std::string> texts = {""};
  for (int length = 1; length <= 6; ++length) {
    std::vector<std::string> longer;
    for (const std::string& t : texts) {
      // The list keeps all shorter texts too; extending just those of the previous length produces
      // each new text once.
      if (static_cast<int>(t.size()) != length - 1) continue;
      for (char c : alphabet) longer.push_back(t + c);
    }
    for (const std::string& text : longer) {
      ++tried;
      auto want = plain(text);
      auto got = parseSPAFloat(text);
      ASSERT_EQ(got.has_value(), want.has_value()) << quoteText(text);
      if (got) {
        ++taken;
        EXPECT_EQ(*got, *want) << quoteText(text);
      }
    }
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  // 7 + 49 + 343 + 2,401 + 16,807 + 117,649 = 137,256. The empty seed text is not counted, as it
  // is not tried.
  EXPECT_EQ(tried, 137256u);
  // Without this, a parser and a model that both refused everything would pass.
  EXPECT_GT(taken, 0u);
}

TEST(SPAWorkbookParse, ManyFailuresAreCappedAndEmptyTabsReported) {
  std::vector<std::vector<std::string>> bad(150, dataRow({{"new", "x"}}));
  auto parsed = parseTabs({tab("2025", bad), tab("2026", {})});
  ASSERT_EQ(parsed.Messages.size(), 101u);
  // The 100th and last detailed message: bad rows start at sheet row 2, so number 100 is row 101.
  EXPECT_EQ(parsed.Messages[99],
            "Sheet 2025 row 101 has an invalid amount or credit value: New is not a number");
  // The total counts omitted errors as well: 150 bad rows plus one "no award rows" error for each
  // of the two tabs.
  EXPECT_EQ(parsed.Messages[100], "Additional validation errors omitted (152 total)");

  // A tab whose rows were all refused reports the row error and then that it has no award rows; a
  // sheet without even a header is called empty instead.
  auto allFail = parseTabs({tab("2025", {dataRow({{"new", "x"}})}), {"2026", {}}});
  EXPECT_EQ(allFail.Messages,
            (std::vector<std::string>{"Sheet 2025 row 2 has an invalid amount or credit value: "
                                      "New is not a number",
                                      "Sheet 2025 contains no award rows", "Sheet 2026 is empty"}));
}

TEST(SPAWorkbookParse, UnreadablePackageIsOneMessage) {
  // Bytes that are not a package must come back as a message in the result, not as an exception.
  auto parsed = parseQRUSPAWorkbook("not a zip", "x.xlsx", {});
  ASSERT_EQ(parsed.Messages.size(), 1u);
}

}  // namespace
}  // namespace orvanta
