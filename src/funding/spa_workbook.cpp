/*
 * Parses the sponsored-projects workbook and accepts it only as a whole. Tabs named for a fiscal
 * year are picked and ordered by year, and each tab's header row is resolved to known column
 * names. Every award row is then read through those names and validated into a typed row or a
 * message. Any message rejects the workbook and discards the rows already collected. With no
 * messages, the rows go to summarizeSPAWorkbook, and its results are returned with the rows and a
 * list of checks.
 */
#include "funding/spa_workbook.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <variant>

#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/input_limits.hpp"
#include "core/text.hpp"
#include "funding/spa_summary.hpp"
#include "xlsx/xlsx_reader.hpp"

namespace orvanta {

namespace {

// Annual tabs: four digits, optionally " YTD" in upper case, blanks around.
const RE2& spaFiscalSheetRE() {
  // Compiled on first use and then shared. The group captures the four digits that become the
  // tab's fiscal year.
  static const RE2 re(R"(^\s*(\d{4})(?:\s+YTD)?\s*$)");
  return re;
}

// Maps a header, as normalizeSPAHeader writes it, to the internal column name that RowReader is
// asked for.
struct HeaderAlias {
  std::string_view normalized;
  std::string_view column;
};

// The left side must contain lower-case letters and digits only, or it can never match. Headers
// not listed here are ignored. Columns listed here but not in kRequiredColumns, such as "task",
// may be absent and then read as blank.
constexpr std::array<HeaderAlias, 25> kHeaderAliases{{
    {"costcenterhierarchy", "hierarchy"},
    {"ccid", "ccid"},
    {"costcentername", "ccname"},
    {"qruid", "qruid"},
    {"workdayid", "workdayid"},
    {"investigator", "investigator"},
    {"investigatortype", "investigatortype"},
    {"email", "email"},
    {"sponsortype", "sponsortype"},
    {"sponsorname", "sponsor"},
    {"primesponsor", "primesponsor"},
    {"cfda", "cfda"},
    {"awardname", "awardname"},
    {"proposalid", "proposalid"},
    {"ggrecord", "ggrecord"},
    {"task", "task"},
    {"awardid", "awardid"},
    {"grantid", "grantid"},
    {"credit", "credit"},
    {"internal", "internal"},
    {"new", "new"},
    {"continuing", "continuing"},
    {"cumulative", "cumulative"},
    {"month", "month"},
    {"budgetdate", "budgetdate"},
}};

// In the order a tab's missing columns are listed.
constexpr std::array<std::string_view, 18> kRequiredColumns{
    "hierarchy",  "ccid",        "ccname",    "investigator", "investigatortype",
    "email",      "sponsortype", "sponsor",   "awardname",    "proposalid",
    "awardid",    "grantid",     "credit",    "new",          "continuing",
    "cumulative", "month",       "budgetdate"};

struct CostCenterDepartment {
  std::string_view costCenter, departmentID, department;
};

// Codes are upper-case because the lookup upper-cases its input. Two cost centers may share a
// department, as CC00177 and CC00178 do.
constexpr std::array<CostCenterDepartment, 9> kCostCenterDepartments{{
    {"CC00171", "qru-eng-bae", "Biological and Agricultural Engineering"},
    {"CC00172", "qru-eng-che", "Chemical Engineering"},
    {"CC00173", "qru-eng-cee", "Civil and Environmental Engineering"},
    {"CC00174", "qru-eng-ece", "Electrical and Computer Engineering"},
    {"CC00175", "qru-eng-cse", "Computer Science and Engineering"},
    {"CC00176", "qru-eng-cm", "Construction Management"},
    {"CC00177", "qru-eng-mie", "Mechanical and Industrial Engineering"},
    {"CC00178", "qru-eng-mie", "Mechanical and Industrial Engineering"},
    {"CC00180", "qru-eng-pete", "Petroleum Engineering"},
}};

// Fixed text, added to the summary only after a parse without messages. When a rule in validateRow
// or annualTabs changes, the matching sentence here must change with it.
constexpr const char* kFixedChecks[] = {
    "Annual tabs identified by sheet name; Cumulative and pivot tabs are not double-counted",
    "Columns resolved by header name, including 2027 YTD Workday_ID layout shift",
    "Every imported row satisfies Cumulative = New + Continuing within one cent",
    "Every imported Budget_Date falls inside its sheet fiscal year",
    ("SPA row Cumulative values are treated as credited dollars; Credit is not multiplied a "
     "second time"),
};

// Limits the messages returned, not the checking: all tabs are still read to the end.
constexpr std::size_t kMaxMessages = 100;

// The arguments pass through C varargs, so each must have exactly the type its format names; this
// is why callers cast row numbers to long long. Output beyond 511 bytes is cut off.
template <class... Args>
std::string printed(const char* format, Args... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns 0 when nothing can be read. Callers pass one to four digits they have already checked,
// so overflow cannot occur.
int toInt(std::string_view s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Callers treat the count as seconds: they add hours as multiples of 3600 and subtract 1 to reach
// the end of a day.
std::int64_t midnightUTC(const CivilDate& d) { return utcMidnight(d).time_since_epoch().count(); }

// One or two digits, then '/', for the month and the day; four digits for
// the year. leadingZeros asks for exactly two digits.
std::optional<CivilDate> parseUSDate(std::string_view s, bool leadingZeros) {
  int parts[2];
  // Each pass cuts one number and its slash off the front, month first: "7/4/2025" gives 7, then
  // 4, and leaves "2025" for the year check below.
  for (int& part : parts) {
    std::size_t slash = s.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view digits = s.substr(0, slash);
    if (!allDigits(digits) || digits.size() > 2 || (leadingZeros && digits.size() != 2)) {
      return std::nullopt;
    }
    part = toInt(digits);
    s.remove_prefix(slash + 1);
  }
  if (s.size() != 4 || !allDigits(s)) return std::nullopt;
  CivilDate d{toInt(s), parts[0], parts[1]};
  // The digit checks let "2/30/2025" through; rejecting such dates is left to this test.
  if (!d.valid()) return std::nullopt;
  return d;
}

// Tries YYYYMMDD, then the ISO form, then month/day/year. A layout that does not fit passes the
// text on to the next, and nullopt lets parseSPAFiscalDate try a spreadsheet serial number.
std::optional<CivilDate> parseCalendarLayouts(std::string_view s) {
  if (s.size() == 8 && allDigits(s)) {
    CivilDate d{toInt(s.substr(0, 4)), toInt(s.substr(4, 2)), toInt(s.substr(6, 2))};
    if (d.valid()) return d;
  }
  if (auto d = parseISODate(s)) return d;
  if (auto d = parseUSDate(s, false)) return d;
  return parseUSDate(s, true);
}

// A plain number as text: an optional sign, digits with commas only
// between groups of three, and an optional fraction. "0,1", "1," and ",1"
// are not numbers: a comma there is a decimal comma or a typing slip, and
// dropping it would store another amount.
const RE2& plainNumberRE() {
  // The pattern has no anchors, so it must be used with FullMatch. "1,234.50" and ".5" match;
  // "1234,567", "5." and "1E3" do not.
  static const RE2 re(R"([+-]?(?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d+)?|[+-]?\.\d+)");
  return re;
}

// Requires the whole text to be a number. One leading plus is removed because from_chars rejects
// it. Exponents are accepted, and so are "inf" and "nan", so callers must check for a finite value
// or a range.
std::optional<double> parseFloat(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A tab's header: column name to column number. The first cell of a name wins.
std::map<std::string, int> headerColumns(const std::map<int, std::string>& header) {
  std::map<std::string, int> columns;
  for (const auto& [column, text] : header) {
    std::string name = canonicalSPAHeader(text);
    // The map runs from the lowest column number up and emplace leaves an existing entry alone, so
    // the leftmost of two equal headers is used.
    if (!name.empty()) columns.emplace(std::move(name), column);
  }
  return columns;
}

// An empty result means that all required columns are present.
std::string missingColumns(const std::map<std::string, int>& columns) {
  std::string missing;
  for (std::string_view name : kRequiredColumns) {
    if (columns.contains(std::string(name))) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  return missing;
}

// The name is kept exactly as in the workbook, blanks included, because it is the key for finding
// the sheet again.
struct AnnualTab {
  std::string name;
  int year = 0;
};

std::vector<AnnualTab> annualTabs(const std::map<std::string, rawXLSXWorksheet>& sheets,
                                  const std::vector<std::string>& order) {
  std::vector<AnnualTab> tabs;
  for (const std::string& name : order) {
    std::string year;
    if (sheets.contains(name) && RE2::FullMatch(name, spaFiscalSheetRE(), &year)) {
      tabs.push_back({name, toInt(year)});
    }
  }
  // Tabs of the same year, such as "2027" and "2027 YTD", both stay and keep their given order.
  std::stable_sort(tabs.begin(), tabs.end(),
                   [](const AnnualTab& a, const AnnualTab& b) { return a.year < b.year; });
  return tabs;
}

// Reads one row's cells by column name, so the order of columns in a tab does not matter. It owns
// the cells but only refers to the column map, which must outlive it.
class RowReader {
 public:
  RowReader(const std::map<std::string, int>& columns, std::map<int, XLSXCell> cells)
      : columns_(columns), cells_(std::move(cells)) {}
  // A missing column and a missing cell look the same to the caller: both give empty text.
  std::string field(const std::string& name) const {
    const XLSXCell* c = cell(name);
    return c ? c->text : std::string();
  }
  // An empty text cell when the column or the cell is missing.
  XLSXCell amount(const std::string& name) const {
    const XLSXCell* c = cell(name);
    return c ? *c : XLSXCell{{}, XLSXCellKind::Text};
  }
  // The first cell over the one-line limit of the import routes, by column.
  std::optional<std::string> textProblem() const {
    // Only cells under recognized headers are checked, in alphabetical order of the internal
    // names.
    for (const auto& [name, column] : columns_) {
      auto v = cells_.find(column);
      if (v == cells_.end()) continue;
      // The qualifier is needed because the member function of the same name hides the free one.
      if (auto problem = orvanta::textProblem(TextKind::Line, name, v->second.text)) {
        return problem;
      }
    }
    return std::nullopt;
  }

 private:
  // The pointer refers into cells_ and is valid only as long as this reader.
  const XLSXCell* cell(const std::string& name) const {
    auto c = columns_.find(name);
    if (c == columns_.end()) return nullptr;
    auto v = cells_.find(c->second);
    return v == cells_.end() ? nullptr : &v->second;
  }

  const std::map<std::string, int>& columns_;
  std::map<int, XLSXCell> cells_;
};

// The row's first failure, or the validated row.
std::variant<std::string, spaWorkbookRow> validateRow(const RowReader& in, const AnnualTab& tab,
                                                      std::int64_t rowNumber) {
  const char* sheet = tab.name.c_str();
  // The checks run in a fixed order: numbers, money limits, credit range, amount identity, text,
  // then date. The first failure ends the row, so a row adds at most one message.
  auto newDollars = parseSPAAmountCell(in.amount("new"), "New");
  auto continuing = parseSPAAmountCell(in.amount("continuing"), "Continuing");
  auto cumulative = parseSPAAmountCell(in.amount("cumulative"), "Cumulative");
  auto credit = parseSPAAmountCell(in.amount("credit"), "Credit");
  // All four values must pass here before the code below may dereference them.
  for (auto* value : {&newDollars, &continuing, &cumulative, &credit}) {
    if (*value) continue;
    return printed("Sheet %s row %lld has an invalid amount or credit value", sheet,
                   static_cast<long long>(rowNumber)) +
           ": " + value->error().text();
  }
  for (auto [column, dollars] :
       {std::pair{"New", *newDollars}, {"Continuing", *continuing}, {"Cumulative", *cumulative}}) {
    if (auto problem = moneyProblem(column, dollars, false)) {
      return "Sheet " + tab.name + " row " + std::to_string(rowNumber) + ": " + *problem;
    }
  }
  // The small margin above 100 absorbs binary rounding, so a credit computed as 100.0000001 passes
  // while 100.01 fails.
  if (*credit < 0 || *credit > 100.000001) {
    return printed("Sheet %s row %lld has credit %.4g outside 0\u2013100", sheet,
                   static_cast<long long>(rowNumber), *credit);
  }
  // The limit is a little over one cent, so that a difference of exactly one cent is not rejected
  // through floating-point error: 100.00 + 50.00 against 150.01 passes, against 150.02 fails.
  if (std::fabs(*newDollars + *continuing - *cumulative) > 0.011) {
    return printed(
        "Sheet %s row %lld fails SPA amount identity: New %.2f + Continuing %.2f != Cumulative "
        "%.2f",
        sheet, static_cast<long long>(rowNumber), *newDollars, *continuing, *cumulative);
  }
  if (auto problem = in.textProblem()) {
    return "Sheet " + tab.name + " row " + std::to_string(rowNumber) + ": " + *problem;
  }
  std::string budgetDate = in.field("budgetdate");
  auto when = parseSPAFiscalDate(budgetDate);
  // A blank date parses to a time without a value, which spaFiscalDateValid accepts, so a blank
  // Budget_Date does not reject the row.
  if (!when || !spaFiscalDateValid(tab.year, *when)) {
    return "Sheet " + tab.name + " row " + std::to_string(rowNumber) + " has Budget_Date " +
           quoteText(budgetDate) + " outside FY" + std::to_string(tab.year);
  }
  spaWorkbookRow row;
  row.FiscalYear = tab.year;
  row.FiscalLabel = trimSpace(tab.name);
  row.Hierarchy = in.field("hierarchy");
  row.CostCenterID = in.field("ccid");
  row.CostCenter = in.field("ccname");
  row.QRUID = in.field("qruid");
  row.WorkdayID = in.field("workdayid");
  row.Investigator = in.field("investigator");
  // Type and e-mail are stored in one letter case; the other text fields keep the cell's text.
  row.InvestigatorType = toUpperUnicode(in.field("investigatortype"));
  row.Email = toLowerUnicode(in.field("email"));
  row.SponsorType = in.field("sponsortype");
  row.Sponsor = in.field("sponsor");
  row.PrimeSponsor = in.field("primesponsor");
  row.CFDA = in.field("cfda");
  row.AwardName = in.field("awardname");
  row.ProposalID = in.field("proposalid");
  row.GGRecord = in.field("ggrecord");
  row.Task = in.field("task");
  row.AwardID = in.field("awardid");
  row.GrantID = in.field("grantid");
  row.Credit = *credit;
  row.Internal = in.field("internal");
  row.New = *newDollars;
  row.Continuing = *continuing;
  row.Cumulative = *cumulative;
  row.Month = in.field("month");
  // Stores the text as written, not the parsed date, which serves only for the check above.
  row.BudgetDate = budgetDate;
  row.SPAUnitID = spaWorkbookUnitID(row.Hierarchy, row.CostCenterID, row.CostCenter);
  // Both fields are empty when the cost center is not in the department table.
  std::tie(row.DepartmentID, row.DepartmentDisplay) =
      spaEngineeringDepartmentForCostCenter(row.CostCenterID);
  return row;
}

// Validates one annual tab, appending its rows and messages; returns the
// number of rows it added.
std::size_t readAnnualTab(const AnnualTab& tab, const rawXLSXWorksheet& sheet,
                          const std::vector<std::string>& shared, std::vector<spaWorkbookRow>& rows,
                          std::vector<std::string>& messages) {
  if (sheet.Rows.empty()) {
    messages.push_back("Sheet " + tab.name + " is empty");
    return 0;
  }
  // The sheet's first stored row must be the header. A tab lacking required columns stops here
  // with one message, instead of one for every row.
  auto columns = headerColumns(xlsxRowValues(sheet.Rows.front(), shared));
  if (std::string missing = missingColumns(columns); !missing.empty()) {
    messages.push_back("Sheet " + tab.name + " is missing required SPA columns: " + missing);
    return 0;
  }
  std::size_t added = 0;
  for (std::size_t i = 1; i < sheet.Rows.size(); ++i) {
    const rawXLSXRow& raw = sheet.Rows[i];
    RowReader in(columns, xlsxRowCells(raw, shared));
    // Rows without award ID, award name and grant ID are skipped before validation, so blank lines
    // and total lines cause no messages.
    if (in.field("awardid").empty() && in.field("awardname").empty() &&
        in.field("grantid").empty()) {
      continue;
    }
    // Uses the row number recorded in the sheet, or else the position counted from 1: index 1,
    // right below the header, is row 2.
    std::int64_t rowNumber = raw.R != 0 ? raw.R : static_cast<std::int64_t>(i + 1);
    auto checked = validateRow(in, tab, rowNumber);
    if (auto* message = std::get_if<std::string>(&checked)) {
      messages.push_back(std::move(*message));
    } else {
      rows.push_back(std::move(std::get<spaWorkbookRow>(checked)));
      ++added;
    }
  }
  // Also added when the tab has award rows but all of them failed; it then follows their own
  // messages.
  if (added == 0) messages.push_back("Sheet " + tab.name + " contains no award rows");
  return added;
}

}  // namespace

// Makes header spelling irrelevant: "Workday_ID", "Workday ID" and "workdayid" all become
// "workdayid". Characters other than ASCII letters and digits are dropped.
std::string normalizeSPAHeader(std::string_view header) {
  std::string out;
  for (char c : asciiLower(trimSpace(header))) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// Returns empty text for an unknown header, which headerColumns takes as a column to ignore.
std::string canonicalSPAHeader(std::string_view header) {
  std::string normalized = normalizeSPAHeader(header);
  for (const HeaderAlias& alias : kHeaderAliases) {
    if (alias.normalized == normalized) return std::string(alias.column);
  }
  return {};
}

// Reads an amount typed as text, with blank counting as 0. One dollar sign is allowed at the very
// front: "$1,234.50" gives 1234.5 and "$-5" gives -5, but "-$5" fails.
Result<double> parseSPAFloat(std::string_view text) {
  std::string cleaned = trimSpace(text);
  if (cleaned.empty()) return 0.0;
  if (cleaned.starts_with('$')) cleaned.erase(0, 1);
  std::optional<double> value;
  if (RE2::FullMatch(cleaned, plainNumberRE())) {
    // Commas are removed only after the pattern has confirmed their grouping; removing them
    // earlier would turn "0,1" into 1.
    std::erase(cleaned, ',');
    value = parseFloat(cleaned);
  }
  if (!value || !std::isfinite(*value)) return fail("invalid number " + quoteText(cleaned));
  return *value;
}

// The cell's kind decides how it is read. Booleans are refused even when empty, and other empty
// cells count as 0. Number cells may use exponents, while text cells must follow the stricter
// rules of parseSPAFloat. For any other kind no value is set, so the cell is reported as not a
// number.
Result<double> parseSPAAmountCell(const XLSXCell& cell, std::string_view column) {
  if (cell.kind == XLSXCellKind::Boolean) {
    return fail(std::string(column) + " must be a number, not a boolean");
  }
  std::optional<double> value;
  if (cell.text.empty()) {
    value = 0.0;
  } else if (cell.kind == XLSXCellKind::Number) {
    value = parseFloat(cell.text);
  } else if (cell.kind == XLSXCellKind::Text) {
    if (auto read = parseSPAFloat(cell.text)) value = *read;
  }
  if (!value || !std::isfinite(*value)) return fail(notANumberProblem(column));
  return *value;
}

Result<spaTime> parseSPAFiscalDate(std::string_view text) {
  std::string s = trimSpace(text);
  // Blank is a success without a time, distinct from the failure returned for unreadable text.
  if (s.empty()) return spaTime{};
  if (auto d = parseCalendarLayouts(s)) return spaTime{midnightUTC(*d)};
  // Accepts a spreadsheet serial date only strictly between 30000 and 80000, so ordinary numbers
  // such as 2025 are not taken for dates. Counting days from 1899-12-30, 45658 is 2025-01-01.
  if (auto serial = parseFloat(s); serial && *serial > 30000 && *serial < 80000) {
    static const std::int64_t kSerialEpoch = midnightUTC({1899, 12, 30});
    // Fractions of a day are cut to whole hours: 45658.52 is 12.48 hours into the day and becomes
    // 12:00.
    return spaTime{kSerialEpoch + static_cast<std::int64_t>(*serial * 24) * 3600};
  }
  return fail("invalid budget date " + quoteText(s));
}

// Fiscal year N runs from July 1 of N-1 through the last second of June 30 of N, so 2026 covers
// 2025-07-01 to 2026-06-30. A missing time or a year of 0 or less passes.
bool spaFiscalDateValid(std::int64_t fiscalYear, const spaTime& t) {
  if (fiscalYear <= 0 || !t) return true;
  const int year = static_cast<int>(fiscalYear);
  std::int64_t start = midnightUTC({year - 1, 7, 1});
  std::int64_t end = midnightUTC({year, 7, 1}) - 1;
  return *t >= start && *t <= end;
}

// Trimming all three parts and upper-casing the cost center ID makes "cc00171" and "CC00171" one
// unit. Hierarchy and name keep their case. The search's department filter compares against this
// ID, so a change here must reach stored rows too.
std::string spaWorkbookUnitID(std::string_view hierarchy, std::string_view costCenterID,
                              std::string_view costCenter) {
  return "spa-unit-" + stableID({trimSpace(hierarchy), toUpperUnicode(trimSpace(costCenterID)),
                                 trimSpace(costCenter)});
}

std::pair<std::string, std::string> spaEngineeringDepartmentForCostCenter(
    std::string_view costCenterID) {
  // Same trimming and upper-casing as in spaWorkbookUnitID; an unlisted code returns two empty
  // strings.
  std::string code = toUpperUnicode(trimSpace(costCenterID));
  for (const auto& entry : kCostCenterDepartments) {
    if (entry.costCenter == code) {
      return {std::string(entry.departmentID), std::string(entry.department)};
    }
  }
  return {};
}

SPAWorkbookParse parseQRUSPAWorkbook(std::string_view bytes, std::string_view fileName,
                                     const std::vector<Faculty>& roster) {
  SPAWorkbookParse out;
  SPAWorkbookSheets book = readSPAWorkbookSheets(bytes);
  // If the sheets cannot be read, only the first problem is reported and no tab is examined.
  if (!book.Messages.empty()) {
    out.Messages = {book.Messages.front()};
    return out;
  }
  std::vector<std::string> names;
  for (const auto& [name, sheet] : book.Sheets) names.push_back(name);
  std::vector<AnnualTab> tabs = annualTabs(book.Sheets, names);
  if (tabs.empty()) {
    out.Messages = {
        "No annual SPA sheets were found. Expected tabs such as 2025, 2026, or 2027 YTD."};
    return out;
  }
  std::vector<spaWorkbookRow> rows;
  std::vector<std::string> messages, tabChecks;
  // Goes on after a tab with errors, so one attempt reports the problems of all annual tabs.
  for (const AnnualTab& tab : tabs) {
    std::size_t added =
        readAnnualTab(tab, book.Sheets.at(tab.name), book.SharedStrings, rows, messages);
    if (added > 0) {
      tabChecks.push_back(tab.name + ": " + std::to_string(added) + " award-credit rows validated");
    }
  }
  if (!messages.empty()) {
    if (messages.size() > kMaxMessages) {
      // The total must be taken before the list is cut: 250 messages become the first 100 plus a
      // line stating 250 in total.
      std::size_t total = messages.size();
      messages.resize(kMaxMessages);
      messages.push_back("Additional validation errors omitted (" + std::to_string(total) +
                         " total)");
    }
    out.Messages = std::move(messages);
    return out;
  }
  if (rows.empty()) {
    out.Messages = {"No SPA award rows were found in the annual tabs"};
    return out;
  }
  // Must run before rows is moved into the result below, since it reads them by reference.
  auto [summary, projects] = summarizeSPAWorkbook(rows, fileName, roster);
  summary.ValidationChecks =
      List<std::string>(std::vector<std::string>(std::begin(kFixedChecks), std::end(kFixedChecks)));
  summary.ValidationChecks.insert(summary.ValidationChecks.end(), tabChecks.begin(),
                                  tabChecks.end());
  summary.ValidationStatus = "VALIDATED";
  out.Workbook = {std::move(summary), std::move(rows), std::move(projects)};
  return out;
}

}  // namespace orvanta
