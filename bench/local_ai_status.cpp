// The state reply while the five local AI files are present but installed.json
// is missing (the readiness check then verifies the files' digests on every
// reply): with the digest remembered by size and modification time, and with
// a hash of every file on every reply.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/state_reply.hpp"
#include "core/app.hpp"
#include "ideamatch/local_ai.hpp"

namespace orvanta {
namespace {
namespace fs = std::filesystem;

// A data folder holding each file of the table at its minimum size.
struct Files {
  App app;
  Files() {
    std::string pattern = (fs::temp_directory_path() / "orvanta-bench-XXXXXX").string();
    app.dataDir = ::mkdtemp(pattern.data());
    fs::create_directories(localAIDir(app.dataDir));
    std::string block(1 << 20, 'x');
    for (const localAIAsset& row : localAIAssets()) {
      std::ofstream out(fs::path(localAIDir(app.dataDir)) / row.Name, std::ios::binary);
      for (std::int64_t left = row.MinBytes; left > 0; left -= block.size()) {
        out.write(block.data(), std::min<std::int64_t>(left, block.size()));
      }
    }
  }
  ~Files() { fs::remove_all(app.dataDir); }
};

void stateReply(benchmark::State& state, bool remembered) {
  static Files files;
  Request req;
  req.method = "GET";
  for (auto _ : state) {
    if (!remembered) clearLocalAIDigestCache();
    Reply reply;
    handleState(files.app, req, reply);
    benchmark::DoNotOptimize(reply);
  }
}

BENCHMARK_CAPTURE(stateReply, digest_cache, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stateReply, hash_per_reply, false)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
