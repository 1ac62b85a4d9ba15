// The opportunities current-view export of 3,000 opportunities with 100
// matches each (300,000 match rows, about 8 million cells), from the tab's
// builder to the finished workbook in memory. Reports the time, the file
// size and the process's peak resident memory beside the snapshot's size.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "core/clock.hpp"
#include "core/state.hpp"
#include "reports/export_workbook.hpp"
#include "xlsx/xlsx_writer.hpp"

namespace {

using namespace orvanta;

State bigState() {
  State s;
  s.Departments = {Department{.ID = "d1", .Name = "Physics"}};
  for (int i = 0; i < 3000; ++i) {
    Opportunity o{.ID = "o" + std::to_string(i),
                  .Title = "Opportunity number " + std::to_string(i) + " on light and matter",
                  .Sponsor = "National Science Foundation",
                  .Number = "NSF " + std::to_string(24000 + i),
                  .Status = "Posted",
                  .Synopsis = std::string(600, 's'),
                  .NextActionDate = "2099-01-01",
                  .AwardCeiling = 500000 + i,
                  .MatchScore = i % 100};
    o.Matches = List<FacultyMatch>::emptyValue();
    for (int m = 0; m < 100; ++m) {
      o.Matches.push_back(FacultyMatch{
          .FacultyID = "f" + std::to_string(m),
          .Name = "Person " + std::to_string(m),
          .DepartmentID = "d1",
          .Score = m,
          .Reasons = {{std::string("Shared topic: optics"), std::string("Recent paper")}},
          .Themes = {{std::string("optics")}}});
    }
    s.Opportunities.push_back(std::move(o));
  }
  return s;
}

double peakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OpportunitiesCurrentView(benchmark::State& state) {
  State snapshot = bigState();
  double snapshotMB = peakResidentMB();
  ExportQuery query;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto book = buildTabWorkbook("opportunities", query, snapshot, clock::now());
    auto file = writeXLSXToString(book->sheets);
    bytes = file->size();
    benchmark::DoNotOptimize(file->data());
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["rss_after_snapshot_MB"] = snapshotMB;
  state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK(BM_OpportunitiesCurrentView)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
