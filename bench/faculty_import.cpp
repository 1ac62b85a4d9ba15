// The faculty workbook import at its intended size: a 5,000-row workbook
// (half of it updating stored people, half adding new ones) into a roster of
// 5,000 people with full expertise profiles. Reading and validating runs
// without a lock; the apply with its undo record and the pending mark are
// what the write lock covers and must stay under 300 ms. Arg: 1 adds the rest of the
// benchmarks' synthetic state (6,000 opportunities with matches, signals and
// awards), which the import does not touch.

#include "roster/faculty_import.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "core/state_undo.hpp"
#include "matching/matching_pending.hpp"
#include "roster/faculty_import_apply.hpp"
#include "synthetic_roster.hpp"

namespace {

using namespace orvanta;

constexpr int kPeople = bench::kRosterPeople;

State roster(bool wholeState) {
  State s = wholeState ? bench::syntheticState() : State{};
  bench::putSyntheticRoster(s);
  return s;
}

std::string workbook() { return bench::syntheticImportWorkbook(); }

void BM_FacultyImportParseAndValidate(benchmark::State& bs) {
  const std::string bytes = workbook();
  for (auto _ : bs) {
    FacultyImportParse parse = parseFacultyImportWorkbook(bytes);
    if (parse.Rows.size() != kPeople || !parse.Problems.empty()) bs.SkipWithError("bad parse");
    benchmark::DoNotOptimize(parse.Rows.data());
  }
  bs.counters["workbookBytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_FacultyImportParseAndValidate)->Unit(benchmark::kMillisecond);

// What the upload does while it holds the write lock: the rows applied to
// the live roster, recording what they change, and the pending mark.
void BM_FacultyImportApplyRecorded(benchmark::State& bs) {
  const std::vector<facultyImportRow> rows = parseFacultyImportWorkbook(workbook()).Rows;
  State live = roster(bs.range(0) != 0);
  for (auto _ : bs) {
    StateUndo undo;
    facultyImportSummary summary;
    FacultyImportOutcome outcome = applyFacultyImport(live, rows, summary, undo);
    markMatchingPendingLocked(live, "Excel faculty import changed records", undo);
    bs.PauseTiming();
    if (summary.FacultyUpdated != kPeople / 2 || summary.FacultyCreated != kPeople / 2) {
      bs.SkipWithError("unexpected counts");
    }
    undo.undo(live);  // the next round imports into the same roster
    bs.ResumeTiming();
  }
  bs.counters["people"] = static_cast<double>(live.Faculty.size());
}
BENCHMARK(BM_FacultyImportApplyRecorded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
