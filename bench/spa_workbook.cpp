// The sponsored-projects workbook at its expected size: 100,000 rows over
// three annual tabs. Measures parse + validation + summary (one import's
// work before the lock), index building, and a two-term row search.

#include "funding/spa_workbook.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "funding/spa_search.hpp"
#include "xlsx/zip_writer.hpp"

namespace orvanta {
namespace {

constexpr int kRows = 100'000;
// Column titles A to R, paired by position with the values built in sheet(); adding or moving one
// means changing that list and both loops that run to 18.
constexpr const char* kHeader[] = {"Cost Center Hierarchy",
                                   "CC ID",
                                   "Cost Center Name",
                                   "Investigator",
                                   "Investigator Type",
                                   "Email",
                                   "Sponsor Type",
                                   "Sponsor Name",
                                   "Award Name",
                                   "Proposal ID",
                                   "Award ID",
                                   "Grant ID",
                                   "Credit",
                                   "New",
                                   "Continuing",
                                   "Cumulative",
                                   "Month",
                                   "Budget_Date"};
// The sponsor is chosen by row number modulo the size of this list, so its length decides which
// sponsors and investigators meet on a row.
const std::vector<std::string> kSponsors = {
    "National Science Foundation", "NIH",  "DOE", "NASA", "DARPA",
    "Texas Instruments",           "USDA", "ONR"};

// Writes the text as an inline string, so the workbook needs no shared-strings part. The text goes
// in unescaped: callers must pass none of the XML markup characters. One char for the column
// limits a sheet to A to Z.
std::string cell(char column, int row, const std::string& text) {
  return std::string("<c r=\"") + column + std::to_string(row) + "\" t=\"inlineStr\"><is><t>" +
         text + "</t></is></c>";
}

// Makes one tab of count rows under a header. The from argument is the overall number of the first
// row, so the tabs continue one sequence instead of repeating the same rows.
std::string sheet(int year, int from, int count) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row "
      "r=\"1\">";
  for (int c = 0; c < 18; ++c) xml += cell(static_cast<char>('A' + c), 1, kHeader[c]);
  xml += "</row>";
  for (int i = 0; i < count; ++i) {
    // n is the number across the workbook and drives the values; r is the row in this tab,
    // starting at 2 below the header. The second tab starts with n = 33334, r = 2 and id 6334.
    int n = from + i, r = i + 2;
    // Proposal, award and grant share this number, which comes round every 9,000 rows, so each one
    // appears on 11 or 12 rows.
    std::string id = std::to_string(n % 9000);
    // Every third row is a PI, the others CO-PI. New plus continuing equals cumulative (1000.25 +
    // 500 = 1500.25), and the budget date falls in the year before the tab's: 2024-09-15 on tab
    // 2025.
    std::vector<std::string> values = {"College of Engineering",
                                       "CC0017" + std::to_string(1 + n % 8),
                                       "Unit " + std::to_string(n % 40),
                                       "Person" + std::to_string(n % 700) + ", Given",
                                       n % 3 ? "CO-PI" : "PI",
                                       "p" + std::to_string(n % 700) + "@qru.edu",
                                       "Federal",
                                       kSponsors[n % kSponsors.size()],
                                       "Award title " + id,
                                       "P-" + id,
                                       "A-" + id,
                                       "G-" + id,
                                       "100",
                                       "1000.25",
                                       "500",
                                       "1500.25",
                                       "March",
                                       std::to_string(year - 1) + "-09-15"};
    xml += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 18; ++c) xml += cell(static_cast<char>('A' + c), r, values[c]);
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

// Generates the file once and keeps its bytes, so the benchmarks parse identical input and the
// generation cost is paid only on the first call.
const std::string& workbook() {
  static const std::string bytes = [] {
    std::string out;
    // The writer hands over its output piece by piece and this sink appends it to out, which is
    // captured by reference and so must outlive the writer's last write, including the one made by
    // close().
    ZipWriter zip([&out](std::string_view b) -> Status {
      out.append(b);
      return {};
    });
    std::string book =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Adding one makes up for the integer division: 33,334 rows per tab, starting at 0, 33334 and
    // 66668. The min() below cuts the last tab to 33,332, for exactly 100,000.
    const int per = kRows / 3 + 1;
    for (int t = 0; t < 3; ++t) {
      std::string id = std::to_string(t + 1);
      // A tab is found through its rId: the workbook part names it, the relationships part maps it
      // to a sheet path, and the entry is stored under that path. All three use the same id and
      // must stay in step.
      book += "<sheet name=\"" + std::to_string(2025 + t) + "\" sheetId=\"" + id + "\" r:id=\"rId" +
              id + "\"/>";
      rels += "<Relationship Id=\"rId" + id + "\" Target=\"worksheets/sheet" + id + ".xml\"/>";
      (void)zip.addEntry("xl/worksheets/sheet" + id + ".xml",
                         sheet(2025 + t, t * per, std::min(per, kRows - t * per)));
    }
    (void)zip.addEntry("xl/workbook.xml", book + "</sheets></workbook>");
    (void)zip.addEntry("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
    (void)zip.close();
    return out;
  }();
  return bytes;
}

void reportPeakMemory(benchmark::State& state) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in KiB. It is the high-water mark of the whole process, so it includes
  // generating the workbook and any benchmark that ran earlier.
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ParseValidateSummarise(benchmark::State& state) {
  // Fetched before the loop so that generating the file is not timed.
  const std::string& bytes = workbook();
  for (auto _ : state) {
    auto parsed = parseQRUSPAWorkbook(bytes, "bench.xlsx", {});
    // Any message from the parser counts as a failed run, since the generated workbook is meant to
    // import without remarks.
    if (!parsed.Messages.empty()) state.SkipWithError(parsed.Messages.front().c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["workbook_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
  reportPeakMemory(state);
}
BENCHMARK(BM_ParseValidateSummarise)->Unit(benchmark::kMillisecond)->Iterations(3);

// Parses the workbook once and keeps just its rows, which both the index and the search benchmarks
// use.
const std::vector<spaWorkbookRow>& rows() {
  static const std::vector<spaWorkbookRow> parsed =
      parseQRUSPAWorkbook(workbook(), "bench.xlsx", {}).Workbook.Rows;
  return parsed;
}

void BM_BuildIndex(benchmark::State& state) {
  // The index is dropped at the end of each pass, so freeing it is part of the measured time.
  for (auto _ : state) benchmark::DoNotOptimize(buildSPASearchIndex(rows()));
  reportPeakMemory(state);
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// The search route over the installed index: filter every row, page 100,
// sum every match, encode the reply.
void BM_TwoTermSearch(benchmark::State& state) {
  App app;
  // The handler is called directly, without a server, on an App that has only the imported flag
  // and the index filled in.
  app.state.SPAWorkbook.Imported = true;
  app.spaSearchIndex =
      std::make_shared<const std::vector<spaSearchEntry>>(buildSPASearchIndex(rows()));
  Request req;
  req.method = "GET";
  // Two terms with a doubled space between them. Generated row n = 712 holds both: 712 % 8 is 0,
  // National Science Foundation, and 712 % 700 is 12, Person12.
  req.query = {{"q", "national  person12"}};
  for (auto _ : state) {
    // A fresh reply for each pass, so no body carries over from the one before.
    Reply reply;
    handleQRUSPASearch(app, req, reply);
    benchmark::DoNotOptimize(reply.body);
  }
  // The number of rows searched, not the number that matched.
  state.counters["rows"] = static_cast<double>(app.spaSearchIndex->size());
}
BENCHMARK(BM_TwoTermSearch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
