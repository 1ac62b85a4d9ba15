// The test build's stand-in for libFuzzer: one program that holds every fuzz
// target, each with its entry points renamed for it (fuzzOne_<target>,
// fuzzInit_<target>; see CMakeLists.txt). It runs the named target once over
// the empty input (libFuzzer's first input too), then over every file of the
// folders and files named after it, in name order. A crash or a sanitizer
// report ends the program, so the test fails on that input; each input is
// named before it runs.
// Usage: fuzz_replay TARGET SEED_FOLDER_OR_FILE...

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"

// Only some targets set themselves up before their first input.
#define FUZZ_TARGET(name)                                                    \
  extern "C" int fuzzOne_##name(const std::uint8_t* data, std::size_t size); \
  extern "C" __attribute__((weak)) int fuzzInit_##name(int* argc, char*** argv);
#include "replay_targets.inc"
#undef FUZZ_TARGET

namespace {

namespace fs = std::filesystem;

struct Target {
  std::string_view name;
  int (*one)(const std::uint8_t*, std::size_t);
  int (*init)(int*, char***);  // null when the target has none
};

const Target kTargets[] = {
#define FUZZ_TARGET(name) {#name, fuzzOne_##name, fuzzInit_##name},
#include "replay_targets.inc"
#undef FUZZ_TARGET
};

const Target* findTarget(std::string_view name) {
  for (const Target& target : kTargets) {
    if (target.name == name) return &target;
  }
  return nullptr;
}

// The seed files below the named folders (and the named files), in name
// order, so that every run replays them alike.
std::vector<fs::path> seedFiles(int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    const fs::path named = argv[i];
    if (fs::is_regular_file(named)) files.push_back(named);
    if (!fs::is_directory(named)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(named)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void runOne(const Target& target, const std::string& name, const std::string& bytes) {
  std::fprintf(stderr, "%s: %s (%zu bytes)\n", std::string(target.name).c_str(), name.c_str(),
               bytes.size());
  // libFuzzer hands the empty input over as a valid pointer and no bytes.
  const std::uint8_t none = 0;
  const auto* data = bytes.empty() ? &none : reinterpret_cast<const std::uint8_t*>(bytes.data());
  target.one(data, bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  const Target* target = argc > 1 ? findTarget(argv[1]) : nullptr;
  const std::vector<fs::path> files = seedFiles(argc, argv);
  if (!target || files.empty()) {
    std::fputs("usage: fuzz_replay TARGET SEED_FOLDER_OR_FILE... (a known target, and seeds)\n",
               stderr);
    return 2;
  }
  if (target->init) target->init(&argc, &argv);
  runOne(*target, "the empty input", "");
  for (const fs::path& file : files) runOne(*target, file.string(), readBytes(file));
  std::printf("%s: replayed the empty input and %zu seed files\n", argv[1], files.size());
  orvanta::fuzz::removeScratchFolder();
  return 0;
}
