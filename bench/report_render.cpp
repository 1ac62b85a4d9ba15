// The two reports that group matches by person and by department, rendered
// from the large synthetic state (2,000 people, 6,000 opportunities with 20
// matches each) under an enabled hierarchy of nine departments.
//
//   bench_report_render
//
// Target: each body under 1 s. html_MB is the size of the rendered body;
// peak_rss_delta_MB the growth of the process's peak resident memory during
// the render, over the snapshot already in memory.

#include <benchmark/benchmark.h>

#include <string>

#include "process_memory.hpp"
#include "reports/report_html.hpp"
#include "synthetic_state.hpp"

namespace orvanta {
namespace {

const State& snapshot() {
  static const State s = [] {
    State st = bench::syntheticState();
    st.Institutions = {{.ID = "qru", .Enabled = true}};
    st.Colleges = {{.ID = "qru-eng", .InstitutionID = "qru", .Enabled = true}};
    for (int d = 0; d < 9; ++d) {
      st.Departments.push_back({.ID = bench::text("qru-eng-d", d),
                                .CollegeID = "qru-eng",
                                .Name = bench::text("Department ", d),
                                .Enabled = true});
    }
    return st;
  }();
  return s;
}

template <void (*Render)(std::string&, const State&)>
void BM_Render(benchmark::State& state) {
  const State& s = snapshot();
  std::size_t bytes = 0;
  bench_support::resetPeakMemory();
  long before = bench_support::statusKiB("VmHWM:");
  for (auto _ : state) {
    std::string out;
    Render(out, s);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["html_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_delta_MB"] =
      static_cast<double>(bench_support::statusKiB("VmHWM:") - before) / 1024.0;
}
BENCHMARK(BM_Render<renderFacultyDigest>)
    ->Name("FacultyDigest")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Render<renderDepartmentPortfolio>)
    ->Name("DepartmentPortfolio")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
