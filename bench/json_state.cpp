// The state file: the program's own load (readStateFile: read and decode)
// and save (save(): encode into the temporary file, fsync, rename, folder
// sync), beside anchors measured in the same run on the same file:
// simdjson's DOM parse, RapidJSON's reader (DOM parse) and RapidJSON's
// writer with fsync. The synthetic state (2,000 people with profiles, 6,000
// opportunities with matches, 1,000 signals, 5,000 awards) is about 110 MB.
//
//   bench_json_state                       warm: Google Benchmark iterations
//   bench_json_state --dump=FILE           write the synthetic state file
//   bench_json_state --dump-matched=FILE   write the matched college's state
//                                          file (bench/synthetic_state.hpp)
//   bench_json_state --once=OP FILE DIR    one operation in this (fresh)
//                                          process; prints its seconds
//
// OP is load, save, read, simdjson, rapidjson-read or rapidjson-write; save
// and rapidjson-write first decode FILE (not timed) and write into DIR.
// bench/state_file_fresh.sh runs the fresh-process rounds interleaved.
//
// Decoding touches several hundred MB of fresh memory (the parser's buffers
// and the records). On virtual machines where a page fault is expensive that
// cost, not the codec, sets the figure, in the program and the anchors alike.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/writer.h>
#include <simdjson.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/app.hpp"
#include "core/state_json.hpp"
#include "core/state_store.hpp"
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

// ---- the operations, each as the program or the anchor does it

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A plain read: the whole file into one fresh buffer, which is kept.
std::size_t plainRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
  char* buffer = new char[size];
  std::size_t got = 0;
  for (ssize_t n; (n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(got))) > 0;) {
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  benchmark::DoNotOptimize(buffer);
  return got;
}

bool simdjsonParse(const std::string& path) {
  simdjson::dom::parser parser;
  simdjson::padded_string text;
  if (simdjson::padded_string::load(path).get(text)) return false;
  simdjson::dom::element root;
  return parser.parse(text).get(root) == simdjson::SUCCESS;
}

bool rapidjsonRead(const std::string& path) {
  std::string text = readText(path);
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  return !doc.HasParseError();
}

bool rapidjsonWriteSynced(const rapidjson::Document& doc, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  char buffer[1 << 16];
  rapidjson::FileWriteStream out(f, buffer, sizeof buffer);
  rapidjson::Writer<rapidjson::FileWriteStream> writer(out);
  bool ok = doc.Accept(writer);
  out.Flush();
  ok = ok && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  return std::fclose(f) == 0 && ok;
}

// An App as the program has it after a load, saving into dir.
std::unique_ptr<App> appSavingInto(const std::string& dir, State state) {
  auto app = std::make_unique<App>();
  app->dataDir = dir;
  app->statePath = (std::filesystem::path(dir) / "state.json").string();
  app->state = std::move(state);
  return app;
}

// ---- warm: the same operations repeated in one process

class StateFileFixture {
 public:
  static StateFileFixture& get() {
    static StateFileFixture f;
    return f;
  }
  const std::string& file() const { return file_; }
  const std::string& dir() const { return dir_; }

 private:
  StateFileFixture() {
    char pattern[] = "/tmp/orvanta-bench-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    file_ = dir_ + "/input.json";
    std::ofstream(file_, std::ios::binary) << sharedText();
  }
  std::string dir_, file_;
};

void setBytes(benchmark::State& st) {
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) *
                       static_cast<int64_t>(sharedText().size()));
}

void BM_Load(benchmark::State& st) {
  const auto& f = StateFileFixture::get();
  for (auto _ : st) {
    StateFileRead read = readStateFile(f.file());
    if (read.outcome != StateFileRead::Outcome::Usable) st.SkipWithError("load failed");
  }
  setBytes(st);
}

void BM_SimdjsonDOMParse(benchmark::State& st) {
  const auto& f = StateFileFixture::get();
  for (auto _ : st) {
    if (!simdjsonParse(f.file())) st.SkipWithError("parse failed");
  }
  setBytes(st);
}

void BM_RapidJSONRead(benchmark::State& st) {
  const auto& f = StateFileFixture::get();
  for (auto _ : st) {
    if (!rapidjsonRead(f.file())) st.SkipWithError("parse failed");
  }
  setBytes(st);
}

void BM_Save(benchmark::State& st) {
  const auto& f = StateFileFixture::get();
  auto app = appSavingInto(f.dir() + "/save", sharedState());
  for (auto _ : st) {
    if (!save(*app)) st.SkipWithError("save failed");
  }
  setBytes(st);
}

void BM_RapidJSONWriteFsync(benchmark::State& st) {
  const auto& f = StateFileFixture::get();
  rapidjson::Document doc;
  doc.Parse(sharedText().data(), sharedText().size());
  for (auto _ : st) {
    if (!rapidjsonWriteSynced(doc, f.dir() + "/rapidjson.json")) st.SkipWithError("write failed");
  }
  setBytes(st);
}

// The codec alone, in memory (the design's 300 MB/s target).
void BM_EncodeStateInMemory(benchmark::State& st) {
  const State& s = sharedState();
  std::string out;
  for (auto _ : st) {
    out.clear();
    encodeState(s, out);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(st);
}

// Interleaved: each program path next to its anchors.
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimdjsonDOMParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RapidJSONRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RapidJSONWriteFsync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeStateInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- fresh process: one operation, its set-up not timed

int once(std::string_view op, const std::string& file, const std::string& dir) {
  std::unique_ptr<App> app;
  rapidjson::Document doc;
  if (op == "save") {
    auto read = readStateFile(file);
    app = appSavingInto(dir, std::move(read.state));
  } else if (op == "rapidjson-write") {
    std::string text = readText(file);
    doc.Parse(text.data(), text.size());
  }
  // What each operation builds stays alive until the process ends, as the
  // program keeps its loaded state: freeing is not part of any figure.
  StateFileRead loaded;
  simdjson::dom::parser parser;
  simdjson::padded_string padded;
  simdjson::dom::element root;
  std::string text;
  rapidjson::Document parsed;
  auto t0 = std::chrono::steady_clock::now();
  bool ok = false;
  if (op == "load") {
    loaded = readStateFile(file);
    ok = loaded.outcome == StateFileRead::Outcome::Usable;
  } else if (op == "read") {
    ok = plainRead(file) > 0;
  } else if (op == "simdjson") {
    ok = !simdjson::padded_string::load(file).get(padded) && !parser.parse(padded).get(root);
  } else if (op == "rapidjson-read") {
    text = readText(file);
    parsed.Parse(text.data(), text.size());
    ok = !parsed.HasParseError();
  } else if (op == "save") {
    ok = save(*app).has_value();
  } else if (op == "rapidjson-write") {
    ok = rapidjsonWriteSynced(doc, dir + "/rapidjson.json");
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
  if (!ok) {
    std::fprintf(stderr, "%.*s failed\n", static_cast<int>(op.size()), op.data());
    return 1;
  }
  std::printf("%.6f\n", took.count());
  // The process ends without freeing what it built, as the program's start does.
  std::fflush(stdout);
  std::_Exit(0);
}

int dump(const char* path, const std::string& text) {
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
  constexpr std::string_view kDumpMatched = "--dump-matched=";
  constexpr std::string_view kOnce = "--once=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(kDump)) {
    return orvanta::dump(argv[1] + kDump.size(), orvanta::sharedText());
  }
  if (argc == 2 && std::string_view(argv[1]).starts_with(kDumpMatched)) {
    std::string text;
    orvanta::encodeState(orvanta::bench::matchedState(), text);
    return orvanta::dump(argv[1] + kDumpMatched.size(), text);
  }
  if (argc == 4 && std::string_view(argv[1]).starts_with(kOnce)) {
    return orvanta::once(std::string_view(argv[1]).substr(kOnce.size()), argv[2], argv[3]);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
