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
#include "roster/faculty_import_template.hpp"
#include "synthetic_state.hpp"
#include "xlsx/xlsx_writer.hpp"

namespace {

using namespace orvanta;

constexpr int kPeople = 5000;
constexpr int kDepartments = 9;

std::string departmentName(int d) { return bench::text("Department ", d); }

State roster(bool wholeState) {
  State s = wholeState ? bench::syntheticState() : State{};
  s.Faculty.clear();
  s.Institutions = {Institution{.ID = "qru", .Name = "QRU", .Enabled = true, .BuiltIn = true}};
  s.Colleges = {College{.ID = "qru-eng",
                        .InstitutionID = "qru",
                        .Name = "Engineering",
                        .Enabled = true,
                        .BuiltIn = true}};
  for (int d = 0; d < kDepartments; ++d) {
    s.Departments.push_back(Department{.ID = bench::text("qru-eng-d", d),
                                       .CollegeID = "qru-eng",
                                       .Name = departmentName(d),
                                       .Enabled = true,
                                       .BuiltIn = true});
  }
  for (int i = 0; i < kPeople; ++i) s.Faculty.push_back(bench::syntheticPerson(i));
  return s;
}

// Even rows name stored people (by e-mail, with a new title), odd rows new
// people in the same departments.
std::string workbook() {
  std::vector<xlsxSheetData> sheets = facultyImportTemplateSheets();
  for (int i = 0; i < kPeople; ++i) {
    const bool stored = i % 2 == 0;
    const int person = stored ? i : kPeople + i;
    sheets[0].Rows.push_back(
        xlsxRow{"QRU", "", "Engineering", "", departmentName(person % kDepartments), "", "",
                bench::text("Person Number ", person), stored ? "Professor" : "Assistant Professor",
                bench::text("person", person) + "@example.edu", "",
                "Robotics | Machine learning | Control of distributed energy systems", "Yes"});
  }
  auto bytes = writeXLSXToString(sheets);
  return bytes ? *bytes : std::string();
}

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
