// Writes a workbook of 1,000,000 cells (text, numbers, dates) with our writer
// and, in the same run, the same cells with libxlsxwriter (in both of its
// modes); then reads our workbook back. Prints our time over the faster
// libxlsxwriter time: the target is a ratio of 1.0 or less.

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "xlsx/xlsx_reader.hpp"
#include "xlsx/xlsx_writer.hpp"

namespace {

using namespace orvanta;
namespace fs = std::filesystem;

// The texts "100,000 rows" below are written by hand and must change along with this number.
constexpr int kRows = 100'000;
// The column list in ourSheet, the headers array, the column numbers in writeLxwRow and the
// last-column index 9 all depend on this count.
constexpr int kColumns = 10;  // kRows * kColumns = 1,000,000 cells

// records() picks from these with i % 8, and from the statuses with i % 3, so the divisors must
// follow the array lengths.
const char* const kAgencies[] = {"National Science Foundation",
                                 "National Institutes of Health",
                                 "Department of Energy",
                                 "NASA",
                                 "Department of Defense",
                                 "USDA",
                                 "NOAA",
                                 "Department of Education"};
const char* const kStatuses[] = {"Open", "Closed", "Forecast"};

// One data row as plain values, shared by both writers.
struct Record {
  std::string title, agency, status, notes;
  double amount;
  int count;
  double score;
  int month, day, hour, minute;
  bool priority;
};

const std::vector<Record>& records() {
  static const std::vector<Record> rows = [] {
    std::vector<Record> out;
    // Avoids moving the records again and again as the vector grows.
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      // Row 12345 gets agency 1 (National Institutes of Health), status 0 (Open), amount 1234.5 *
      // 381 = 470,344.5, count 345, score 0.45, month 10, day 26, time 09:45 and no priority.
      // Titles and notes differ in every row while agencies and statuses repeat, so both kinds of
      // text are written. Days stop at 28, which keeps the date valid in every month.
      out.push_back({"Opportunity " + std::to_string(i) + " research program", kAgencies[i % 8],
                     kStatuses[i % 3],
                     "Letters of intent due; contact the program officer about award " +
                         std::to_string(i * 7),
                     1234.5 * (i % 997), i % 500, (i % 100) / 100.0, 1 + i % 12, 1 + i % 28, i % 24,
                     i % 60, i % 2 == 0});
    }
    return out;
  }();
  return rows;
}

// Pads to two digits for ISO dates: 9 gives "09" and 12 stays "12". Meant for values from 0 to 99.
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Built once and shared by the write and read-back benchmarks, which both ask for it before their
// timed loops.
const xlsxSheetData& ourSheet() {
  static const xlsxSheetData sheet = [] {
    xlsxSheetData s{
        .Name = "Opportunities", .Title = "Funding opportunities", .Meta = "100,000 rows"};
    // The order here must match the order of the values pushed into each row below.
    s.Columns = {{"Title", xlsxText, 0},        {"Agency", xlsxText, 0},
                 {"Status", xlsxText, 12},      {"Notes", xlsxText, 40},
                 {"Amount", xlsxMoney, 0},      {"Count", xlsxInteger, 10},
                 {"Score", xlsxScore, 10},      {"Due", xlsxDate, 12},
                 {"Updated", xlsxDateTime, 18}, {"Priority", xlsxYesNo, 10}};
    for (const Record& r : records()) {
      // Our writer gets dates as ISO text: row 12345 gives "2025-10-26" and
      // "2025-10-26T09:45:00Z". The year must equal the one in writeLxwRow for the two workbooks
      // to hold the same dates.
      std::string date = "2025-" + two(r.month) + "-" + two(r.day);
      s.Rows.push_back({r.title, r.agency, r.status, r.notes, r.amount, r.count, r.score, date,
                        date + "T" + two(r.hour) + ":" + two(r.minute) + ":00Z", r.priority});
    }
    return s;
  }();
  return sheet;
}

// The two writers use different names, so neither overwrites the other's workbook; both modes of
// libxlsxwriter share one.
fs::path outputPath(const char* name) { return fs::temp_directory_path() / name; }

void BM_OrvantaWrite(benchmark::State& state) {
  const xlsxSheetData& sheet = ourSheet();
  fs::path path = outputPath("orvanta-bench-ours.xlsx");
  for (auto _ : state) {
    // Mode "wb" empties the file, so each iteration writes a whole workbook from the start.
    // Opening and closing are part of the measured time.
    FILE* f = std::fopen(path.c_str(), "wb");
    // Takes the workbook chunk by chunk. A short write, as on a full disk, becomes a failed
    // Status. The sink holds only the file pointer, so the file must stay open until writeXLSX
    // returns.
    auto sink = [f](std::string_view chunk) -> Status {
      if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) return fail("write");
      return {};
    };
    auto st = writeXLSX(sink, {sheet});
    std::fclose(f);
    if (!st) state.SkipWithError(st.error().text().c_str());
  }
  // Measured after the loop, once the last file is closed and its buffered bytes are on record.
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
  // kIsRate divides the total by the elapsed time; three iterations count as 3,000,000 cells.
  state.counters["cells/s"] = benchmark::Counter(double(kRows) * kColumns * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

// The workbook owns these formats, so the pointers are valid only until workbook_close.
struct LxwFormats {
  lxw_format *title, *note, *header, *text, *integer, *money, *date, *datetime, *yesno, *score;
};

LxwFormats lxwFormats(lxw_workbook* wb) {
  // Common base of the data cell formats. Horizontal and vertical alignment are stored apart, so
  // the second call does not undo the first. A null numFormat leaves the general number format.
  auto bordered = [wb](const char* numFormat, uint8_t align) {
    lxw_format* f = workbook_add_format(wb);
    format_set_border(f, LXW_BORDER_THIN);
    format_set_align(f, align);
    format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    if (numFormat) format_set_num_format(f, numFormat);
    return f;
  };
  LxwFormats f{};
  f.title = workbook_add_format(wb);
  format_set_bold(f.title);
  format_set_font_size(f.title, 16);
  format_set_bg_color(f.title, 0x4A2C82);
  f.note = workbook_add_format(wb);
  format_set_italic(f.note);
  f.header = workbook_add_format(wb);
  format_set_bold(f.header);
  format_set_bg_color(f.header, 0xF2C14E);
  format_set_border(f.header, LXW_BORDER_THIN);
  format_set_text_wrap(f.header);
  f.text = bordered(nullptr, LXW_ALIGN_LEFT);
  format_set_text_wrap(f.text);
  f.integer = bordered("#,##0", LXW_ALIGN_RIGHT);
  // The part after the semicolon is for negative amounts: 1234.5 shows as $1,235 and -1234.5 as a
  // red -$1,235.
  f.money = bordered("$#,##0;[Red]-$#,##0", LXW_ALIGN_RIGHT);
  f.date = bordered("m/d/yyyy", LXW_ALIGN_CENTER);
  f.datetime = bordered("m/d/yyyy h:mm AM/PM", LXW_ALIGN_CENTER);
  f.yesno = bordered(nullptr, LXW_ALIGN_CENTER);
  f.score = bordered(nullptr, LXW_ALIGN_CENTER);
  format_set_bold(f.score);
  return f;
}

// Rows must be passed in rising order: in constant memory mode the library writes a row out once a
// later one starts and cannot go back to it.
void writeLxwRow(lxw_worksheet* ws, const LxwFormats& f, lxw_row_t row, const Record& r) {
  worksheet_write_string(ws, row, 0, r.title.c_str(), f.text);
  worksheet_write_string(ws, row, 1, r.agency.c_str(), f.text);
  worksheet_write_string(ws, row, 2, r.status.c_str(), f.text);
  worksheet_write_string(ws, row, 3, r.notes.c_str(), f.text);
  worksheet_write_number(ws, row, 4, r.amount, f.money);
  worksheet_write_number(ws, row, 5, r.count, f.integer);
  worksheet_write_number(ws, row, 6, r.score, f.score);
  // A time of midnight makes this a whole-day value; the next line keeps the hour and minute.
  lxw_datetime due = {2025, r.month, r.day, 0, 0, 0};
  lxw_datetime updated = {2025, r.month, r.day, r.hour, r.minute, 0};
  worksheet_write_datetime(ws, row, 7, &due, f.date);
  worksheet_write_datetime(ws, row, 8, &updated, f.datetime);
  worksheet_write_string(ws, row, 9, r.priority ? "Yes" : "No", f.yesno);
}

void writeWithLibxlsxwriter(benchmark::State& state, bool constantMemory) {
  fs::path path = outputPath("orvanta-bench-libxlsxwriter.xlsx");
  const char* headers[] = {"Title", "Agency", "Status", "Notes",   "Amount",
                           "Count", "Score",  "Due",    "Updated", "Priority"};
  for (auto _ : state) {
    // With constant_memory the library keeps only the current row and writes strings into the
    // cells instead of a shared table, which changes both speed and file size.
    lxw_workbook_options options = {
        .constant_memory = constantMemory, .tmpdir = nullptr, .use_zip64 = LXW_FALSE};
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Opportunities");
    // Made anew in each iteration, because closing the previous workbook freed its formats.
    LxwFormats f = lxwFormats(wb);
    worksheet_set_column(ws, 0, 9, 20, nullptr);
    // Keeps rows 0 to 2 (title, note and headers) in view while the data scrolls.
    worksheet_freeze_panes(ws, 3, 0);
    // Rows count from 0: the headers are in row 2 and the last record is in row kRows + 2 =
    // 100,002.
    worksheet_autofilter(ws, 2, 0, kRows + 2, 9);
    if (!constantMemory) {  // merges need rows kept in memory
      worksheet_merge_range(ws, 0, 0, 0, 9, "Funding opportunities", f.title);
      worksheet_merge_range(ws, 1, 0, 1, 9, "100,000 rows", f.note);
    } else {
      worksheet_write_string(ws, 0, 0, "Funding opportunities", f.title);
      worksheet_write_string(ws, 1, 0, "100,000 rows", f.note);
    }
    for (int c = 0; c < kColumns; ++c) worksheet_write_string(ws, 2, c, headers[c], f.header);
    const auto& rows = records();
    // The offset skips the three top rows, so record 0 goes to row 3 and record 99,999 to row
    // 100,002.
    for (int i = 0; i < kRows; ++i) writeLxwRow(ws, f, static_cast<lxw_row_t>(i + 3), rows[i]);
    // Closing assembles the file and frees the workbook with its sheet and formats, so it belongs
    // in the timed part, and wb, ws and f must not be used afterwards.
    if (workbook_close(wb) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter failed");
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
  state.counters["cells/s"] = benchmark::Counter(double(kRows) * kColumns * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

void BM_LibxlsxwriterWrite(benchmark::State& state) { writeWithLibxlsxwriter(state, false); }
void BM_LibxlsxwriterConstantMemoryWrite(benchmark::State& state) {
  writeWithLibxlsxwriter(state, true);
}

void BM_OrvantaReadBack(benchmark::State& state) {
  // The workbook is made in memory before the loop, so only reading is timed and no disk is
  // involved.
  auto bytes = writeXLSXToString({ourSheet()});
  // Grows across all iterations, which is why the rate below is not multiplied by their number.
  std::size_t cells = 0;
  for (auto _ : state) {
    SPAWorkbookSheets book = readSPAWorkbookSheets(*bytes);
    if (!book.Messages.empty()) state.SkipWithError(book.Messages.front().c_str());
    // The key must equal the sheet name set in ourSheet.
    for (const auto& row : book.Sheets["Opportunities"].Rows) {
      cells += xlsxRowValues(row, book.SharedStrings).size();
    }
  }
  state.counters["cells/s"] = benchmark::Counter(double(cells), benchmark::Counter::kIsRate);
}

// Wall-clock time also counts waiting for the disk, which CPU time would miss. These options add
// suffixes to the reported name, which RatioReporter::find allows for.
BENCHMARK(BM_OrvantaWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LibxlsxwriterWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LibxlsxwriterConstantMemoryWrite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(BM_OrvantaReadBack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Keeps each benchmark's time per iteration to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Called as results arrive. It stores the times and then lets the console reporter print as
  // usual; if a name comes again, the later time replaces the earlier.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatio() const {
    double ours = find("BM_OrvantaWrite");
    // If a filter left out either mode, its -1 is the smaller value and no ratio is printed.
    double theirs =
        std::min(find("BM_LibxlsxwriterWrite"), find("BM_LibxlsxwriterConstantMemoryWrite"));
    if (ours > 0 && theirs > 0) {
      // The write benchmarks share one time unit, so it cancels out: 600 ms against 800 ms prints
      // 0.750.
      std::printf("ratio (our write time / faster libxlsxwriter write time) = %.3f\n",
                  ours / theirs);
    }
  }

 private:
  double find(const std::string& prefix) const {
    for (const auto& [name, t] : times_) {
      // Accepts the bare name or the name followed by "/" and options. The slash stops a longer
      // benchmark name with the same beginning from matching.
      if (name.rfind(prefix + "/", 0) == 0 || name == prefix) return t;
    }
    return -1;
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Must follow the run, which fills the reporter's times.
  reporter.printRatio();
  return 0;
}
