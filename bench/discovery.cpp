// The funded-project discovery index at the size of the real one: 500,000
// projects, 2^18 hashed features, about 60 features per project, written
// once by the tests' index builder (in a child process, so that this
// process's peak memory is the reader's own). Reports the first opening, a
// cold and a warm search of a 200-word idea, and the peak resident memory.
//
// The index is kept in $ORVANTA_BENCH_DISCOVERY_DIR (default: a folder under
// the system's temp folder) and reused when present.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "ideamatch/discovery_reader.hpp"
#include "ideamatch/discovery_tokens.hpp"
#include "support/discovery_index_builder.hpp"

namespace {

namespace fs = std::filesystem;
using orvanta::test_support::DiscoveryIndexLayout;
using orvanta::test_support::DiscoveryTestProject;

constexpr std::uint32_t kProjects = 500000;
constexpr std::uint32_t kDimension = 1u << 18;
constexpr int kFeaturesPerProject = 60;
constexpr int kIdeaWords = 200;

fs::path indexDir() {
  if (const char* dir = std::getenv("ORVANTA_BENCH_DISCOVERY_DIR")) return dir;
  return fs::temp_directory_path() / ("orvanta-bench-discovery-" + std::to_string(::getuid())) /
         "discovery_index";
}

// Word frequencies are skewed as in real text: feature f is drawn with a
// density falling like 1/sqrt(f), so a few thousand features carry most
// postings.
std::uint32_t skewedFeature(std::mt19937_64& rng) {
  const double u = std::uniform_real_distribution<double>(0, 1)(rng);
  return static_cast<std::uint32_t>(u * u * (kDimension - 1));
}

void generateProject(std::uint32_t ordinal, DiscoveryTestProject& p) {
  std::mt19937_64 rng(ordinal);
  p.id = "award-" + std::to_string(ordinal);
  p.title = "Synthetic funded project number " + std::to_string(ordinal);
  p.program = "Programme " + std::to_string(ordinal % 400);
  p.agency = ordinal % 3 ? "NSF" : "NIH";
  p.refLabels = {"Reference programme " + std::to_string(ordinal % 97)};
  for (int i = 0; i < kFeaturesPerProject; ++i) {
    p.features.emplace_back(
        skewedFeature(rng),
        static_cast<std::int16_t>(std::uniform_int_distribution<int>(500, 9000)(rng)));
  }
}

void buildIndexOnce() {
  if (fs::exists(indexDir() / "manifest.json")) return;
  const pid_t child = ::fork();
  if (child == 0) {
    DiscoveryIndexLayout layout;
    layout.dimension = kDimension;
    layout.blockSize = 256;
    orvanta::test_support::writeDiscoveryIndex(indexDir(), layout, kProjects, generateProject);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

// A 200-word idea whose words fall mostly on the common features.
const std::string& idea() {
  static const std::string text = [] {
    std::string out;
    std::mt19937_64 rng(7);
    int words = 0;
    for (int n = 0; words < kIdeaWords; ++n) {
      const std::string word = "term" + std::to_string(n);
      const std::uint32_t f = orvanta::discoveryHashToken(word, kDimension);
      if (f >= kDimension / 16 && words % 4 != 0) continue;  // three in four are common
      out += word + " ";
      ++words;
    }
    return out;
  }();
  return text;
}

double peakResidentMB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FirstOpen(benchmark::State& state) {
  for (auto _ : state) {
    auto reader = orvanta::openDiscoveryReader(indexDir());
    if (!reader) state.SkipWithError(reader.error().text().c_str());
    benchmark::DoNotOptimize(reader);
  }
  state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK(BM_FirstOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchIdea(benchmark::State& state, bool warm) {
  auto reader = orvanta::openDiscoveryReader(indexDir());
  if (!reader) return state.SkipWithError(reader.error().text().c_str());
  if (warm) (void)(*reader)->Search(idea(), 50);
  std::size_t results = 0;
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      reader = orvanta::openDiscoveryReader(indexDir());
      state.ResumeTiming();
    }
    auto found = (*reader)->Search(idea(), 50);
    if (!found) return state.SkipWithError(found.error().text().c_str());
    results = found->size();
  }
  state.counters["results"] = static_cast<double>(results);
  state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK_CAPTURE(BM_SearchIdea, cold_blocks, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SearchIdea, warm, true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  buildIndexOnce();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
