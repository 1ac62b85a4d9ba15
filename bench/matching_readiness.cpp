// Lock holds of the matching bookkeeping on the large synthetic state (2,000
// people, 6,000 opportunities with 20 matches, 1,000 signals, 5,000 awards).
//
//   bench_matching_readiness
//
// write_lock_ms / read_lock_ms: the longest time a probe thread waited for
// mu while the measured call ran, which is how long the call held the lock
// against it. The snapshot's "bytes" is the heap the copy occupies.
//
// Copies land in memory that glibc may have handed back to the system after
// the previous copy was freed; on virtual machines where a first-touched page
// is costly that sets the copy's time. To compare with an allocator that
// keeps freed memory, run with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000:glibc.malloc.mmap_threshold=33554432

#include "matching/matching_readiness.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "app/state_reply.hpp"
#include "core/app.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/matching_pending.hpp"
#include "matching/matching_snapshot.hpp"
#include "synthetic_state.hpp"

namespace orvanta {
namespace {

using Clock = std::chrono::steady_clock;

// The synthetic state under an enabled hierarchy, with its baseline recorded.
State rosterState() {
  State s = bench::syntheticState();
  s.Institutions = {{.ID = "qru", .Enabled = true}};
  s.Colleges = {{.ID = "qru-eng", .InstitutionID = "qru", .Enabled = true}};
  for (int d = 0; d < 9; ++d) {
    s.Departments.push_back(
        {.ID = bench::text("qru-eng-d", d), .CollegeID = "qru-eng", .Enabled = true});
  }
  s.MatchingBaseline = snapshotMatchingBaseline(s);
  return s;
}

App& sharedApp() {
  static App* app = [] {
    auto* a = new App;
    a->state = rosterState();
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orvanta-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    a->dataDir = dir.string();
    a->statePath = (dir / "state.json").string();
    return a;
  }();
  return *app;
}

// Waits on mu (shared or exclusive) in a loop while a call runs and keeps
// the longest wait.
class LockProbe {
 public:
  LockProbe(std::shared_mutex& mu, bool exclusive)
      : thread_([this, &mu, exclusive] {
          while (!stop_) {
            auto t0 = Clock::now();
            if (exclusive) {
              std::unique_lock lock(mu);
            } else {
              std::shared_lock lock(mu);
            }
            longest_ = std::max(longest_.load(), Clock::now() - t0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  double stopMs() {
    stop_ = true;
    thread_.join();
    return std::chrono::duration<double, std::milli>(longest_.load()).count();
  }

 private:
  std::atomic<bool> stop_ = false;
  std::atomic<Clock::duration> longest_{};
  std::thread thread_;
};

void BM_MarkMatchingPending(benchmark::State& st) {
  App& app = sharedApp();
  double worst = 0;
  for (auto _ : st) {
    app.state.Faculty[7].Research += " x";  // a real change: the mark goes pending
    LockProbe probe(app.mu, false);
    markMatchingPending(app, "bench edit");
    worst = std::max(worst, probe.stopMs());
  }
  st.counters["write_lock_ms"] = worst;
}
BENCHMARK(BM_MarkMatchingPending)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MatchingInputFingerprint(benchmark::State& st) {
  const State& s = sharedApp().state;
  for (auto _ : st) benchmark::DoNotOptimize(matchingInputFingerprint(s));
}
BENCHMARK(BM_MatchingInputFingerprint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MatchingDelta(benchmark::State& st) {
  const State& s = sharedApp().state;
  for (auto _ : st) benchmark::DoNotOptimize(matchingDeltaFromBaseline(s));
}
BENCHMARK(BM_MatchingDelta)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t heapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Steady use: each copy is freed before the next is taken.
void BM_MatchingSnapshotLocked(benchmark::State& st) {
  const State& s = sharedApp().state;
  std::size_t bytes = 0;
  for (auto _ : st) {
    std::size_t before = heapInUse();
    State copy = matchingSnapshotLocked(s);
    bytes = heapInUse() - before;
    st.PauseTiming();
    { State gone = std::move(copy); }
    st.ResumeTiming();
  }
  st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MatchingSnapshotLocked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The state reply of a new state generation: the view is built under the
// read lock; a writer waits for it.
void BM_StateReply(benchmark::State& st) {
  App& app = sharedApp();
  double worst = 0;
  for (auto _ : st) {
    { StateWriteLock changed(app); }
    LockProbe probe(app.mu, true);
    Reply reply;
    handleState(app, Request{}, reply);
    benchmark::DoNotOptimize(reply);
    worst = std::max(worst, probe.stopMs());
  }
  st.counters["read_lock_ms"] = worst;
}
BENCHMARK(BM_StateReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
