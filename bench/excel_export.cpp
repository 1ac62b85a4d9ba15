// The opportunities exports of 3,000 opportunities with 100 matches each
// (300,000 match rows, about 8 million cells), from the tab's builder to the
// finished workbook in memory: the current view, and the complete dataset
// with 5 source references and 3 teams per opportunity besides. Reports the
// time, the file size and the process's peak resident memory beside the
// snapshot's size; run one at a time (--benchmark_filter) to read each peak.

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

// Expects o.ID to be set already, since each reference's URL and external ID are built from it:
// "o7" with r = 2 gives the external ID "o7-2".
void addSourcesAndTeams(Opportunity& o) {
  for (int r = 0; r < 5; ++r) {
    o.SourceRefs.push_back(SourceRef{.Source = "Source " + std::to_string(r),
                                     .SourceClass = "federal",
                                     .URL = "https://example.org/" + o.ID + "/" + std::to_string(r),
                                     .ExternalID = o.ID + "-" + std::to_string(r),
                                     .RetrievedAt = "2026-12-01T10:00:00Z"});
  }
  for (int t = 0; t < 3; ++t) {
    TeamRecommendation team{.Rank = t + 1, .Score = 70 - t, .Mode = "balanced"};
    for (int m = 0; m < 4; ++m) {
      // t * 4 + m gives each team four people of its own: team 0 has f0 to f3, team 2 has f8 to
      // f11. All of them are among the f0 to f99 that bigState puts in the matches.
      team.FacultyIDs.push_back("f" + std::to_string(t * 4 + m));
      team.FacultyNames.push_back("Person " + std::to_string(t * 4 + m));
    }
    team.Rationale = "Covers optics, matter and instruments between them.";
    o.Teams.push_back(std::move(team));
  }
}

// Every value derives from the loop counters, so each run exports the same data. Only one
// department and the opportunities are filled in; the matches carry their people's names
// themselves.
State bigState(bool withSourcesAndTeams = false) {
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
    // The same hundred people recur in every opportunity, with scores rising from 0 to 99 in list
    // order.
    for (int m = 0; m < 100; ++m) {
      o.Matches.push_back(FacultyMatch{
          .FacultyID = "f" + std::to_string(m),
          .Name = "Person " + std::to_string(m),
          .DepartmentID = "d1",
          .Score = m,
          .Reasons = {{std::string("Shared topic: optics"), std::string("Recent paper")}},
          .Themes = {{std::string("optics")}}});
    }
    if (withSourcesAndTeams) addSourcesAndTeams(o);
    // Moved, so that the hundred matches are not copied; o must be complete by this point.
    s.Opportunities.push_back(std::move(o));
  }
  return s;
}

// On Linux ru_maxrss is in kilobytes, hence the single division by 1024. It is a high-water mark
// for the whole process and never falls when memory is freed.
double peakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void exportOpportunities(benchmark::State& state, const ExportQuery& query,
                         bool withSourcesAndTeams) {
  State snapshot = bigState(withSourcesAndTeams);
  // Read before the first export, because the peak can only rise: its growth by the end of the run
  // is what exporting needed beyond building the snapshot.
  double snapshotMB = peakResidentMB();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto book = buildTabWorkbook("opportunities", query, snapshot, clock::now());
    // The workbook is still alive while the file is written, so the peak covers both together.
    auto file = writeXLSXToString(book->sheets);
    bytes = file->size();
    benchmark::DoNotOptimize(file->data());
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["rss_after_snapshot_MB"] = snapshotMB;
  state.counters["peak_rss_MB"] = peakResidentMB();
}

void BM_OpportunitiesCurrentView(benchmark::State& state) {
  exportOpportunities(state, ExportQuery{}, false);
}
// One iteration is fixed, otherwise the library would choose the count itself and repeat the
// export.
BENCHMARK(BM_OpportunitiesCurrentView)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpportunitiesCompleteDataset(benchmark::State& state) {
  // The "raw" mode asks for the complete dataset, so this snapshot also gets the sources and
  // teams.
  exportOpportunities(state, ExportQuery{{"mode", "raw"}}, true);
}
BENCHMARK(BM_OpportunitiesCompleteDataset)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
