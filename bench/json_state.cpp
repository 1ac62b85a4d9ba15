// Encode and decode throughput of a large synthetic state (MB/s of JSON).
//
//   bench_json_state                  run the benchmarks
//   bench_json_state --dump=FILE      write the synthetic state file and exit
//                                     (bench/python_json_compare.sh uses it)
//
// Decoding touches several hundred MB of fresh memory (the parser's buffers
// and the records). On virtual machines where a page fault is expensive that
// cost, not the codec, sets the decode figure, because glibc hands the freed
// memory back to the system between iterations. To measure the codec alone:
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000:glibc.malloc.mmap_threshold=4000000000
// or, to let malloc use transparent huge pages: GLIBC_TUNABLES=glibc.malloc.hugetlb=1

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/state_json.hpp"
#include "json/decode.hpp"
#include "synthetic_state.hpp"

namespace orvanta {
namespace {

using bench::syntheticState;

const State& sharedState() {
  static const State s = syntheticState();
  return s;
}

const std::string& sharedText() {
  static const std::string t = [] {
    std::string out;
    encodeState(sharedState(), out);
    out.reserve(out.size() + json::kParsePadding);
    return out;
  }();
  return t;
}

void BM_EncodeState(benchmark::State& st) {
  const State& s = sharedState();
  std::string out;
  for (auto _ : st) {
    out.clear();
    encodeState(s, out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_EncodeState)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeStateToFile(benchmark::State& st) {
  const State& s = sharedState();
  for (auto _ : st) {
    std::FILE* f = std::fopen("/dev/null", "wb");
    if (!f || !encodeStateToFile(s, f)) st.SkipWithError("write failed");
    if (f) std::fclose(f);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) *
                       static_cast<int64_t>(sharedText().size()));
}
BENCHMARK(BM_EncodeStateToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeState(benchmark::State& st) {
  const std::string& text = sharedText();
  for (auto _ : st) {
    auto decoded = decodeStateInPlace(text);
    if (!decoded) st.SkipWithError(decoded.error().text().c_str());
    benchmark::DoNotOptimize(decoded);
    // Freeing the decoded state is not part of reading it.
    st.PauseTiming();
    decoded = State{};
    st.ResumeTiming();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeState)->Unit(benchmark::kMillisecond)->UseRealTime();

int dump(const char* path) {
  const std::string& text = sharedText();
  std::FILE* f = std::fopen(path, "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  std::printf("%zu bytes\n", text.size());
  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  constexpr std::string_view kDump = "--dump=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(kDump)) {
    return orvanta::dump(argv[1] + kDump.size());
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
