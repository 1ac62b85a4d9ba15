// Edits on a university-scale roster: a generated ~100 MB state of 5,000
// people with full scholarly profiles. A timed tool run in four phases, each
// in a fresh process so that every first figure is taken on a cold heap:
//
//   make DIR     writes DIR/state.json
//   start DIR    a plain read + simdjson parse of the file, then the
//                program's whole load of the same folder
//   edits DIR    department switches and a 5,000-row faculty import through
//                the route table while a reader asks for "/api/progress"
//                every millisecond: the longest wait of that reader is the
//                write lock's hold as the page sees it
//   clients DIR  N clients adding people for S seconds: latency p50/p99
//                against one save of the state and errors; then, with the
//                clients still editing, the process kills itself (SIGKILL)
//   verify DIR   the program's load of the folder after that kill: every
//                person a client was told was added must be there
//
// With no arguments it runs all five in a temporary folder. Run it pinned:
//   taskset -c 4,5 build/bench/bench_edit_latency [clients [seconds]]

#include <fcntl.h>
#include <fmt/format.h>
#include <simdjson.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/load_app.hpp"
#include "app/routes.hpp"
#include "core/router.hpp"
#include "core/state_json.hpp"
#include "core/state_store.hpp"
#include "support/route_call.hpp"
#include "synthetic_roster.hpp"

namespace {

using namespace orvanta;
using Clock = std::chrono::steady_clock;

constexpr int kPeople = bench::kRosterPeople;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

State generatedState() {
  State s;
  s.Version = "2.2.86";
  bench::putSyntheticRoster(s);
  s.StrongMatchThreshold = 60;
  s.MatchingStatus = "Waiting for opportunities";
  return s;
}

DataDirectory folder(const std::string& dir) { return DataDirectory{dir, "", ""}; }

// Asks for "/api/progress" every millisecond and keeps the longest answer.
class ProgressReader {
 public:
  explicit ProgressReader(const Router& router) : router_(router), thread_([this] { run(); }) {}
  ~ProgressReader() {
    stop_ = true;
    thread_.join();
  }
  // The longest wait since the last call.
  double takeLongestMs() { return longestUs_.exchange(0) / 1000.0; }

 private:
  void run() {
    while (!stop_) {
      auto start = Clock::now();
      test_support::callRoute(router_, "GET", "/api/progress");
      long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      long seen = longestUs_.load();
      while (us > seen && !longestUs_.compare_exchange_weak(seen, us)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const Router& router_;
  std::atomic<bool> stop_{false};
  std::atomic<long> longestUs_{0};
  std::thread thread_;
};

int make(const std::string& dir) {
  App app;
  app.dataDir = dir;
  app.statePath = dir + "/state.json";
  app.state = generatedState();
  if (Status saved = save(app); !saved) {
    std::fprintf(stderr, "save: %s\n", saved.error().text().c_str());
    return 1;
  }
  std::printf("state file: %.1f MB, %d people\n", std::filesystem::file_size(app.statePath) / 1e6,
              kPeople);
  return 0;
}

int start(const std::string& dir) {
  auto t = Clock::now();
  simdjson::dom::parser parser;
  simdjson::padded_string text;
  simdjson::dom::element root;
  if (simdjson::padded_string::load(dir + "/state.json").get(text) ||
      parser.parse(text).get(root)) {
    return 1;
  }
  const double parse = msSince(t);
  t = Clock::now();
  auto app = loadAppFrom(folder(dir));
  const double load = msSince(t);
  std::printf("start: plain read+parse %.0f ms, program load %.0f ms (%.2fx); people %zu\n", parse,
              load, load / parse, app->state.Faculty.size());
  return 0;
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v.empty() ? 0 : v[v.size() / 2];
}

int edits(const std::string& dir) {
  auto app = loadAppFrom(folder(dir));
  Router router;
  registerRoutes(*app, router, [] {});
  const std::string workbook = bench::syntheticImportWorkbook();
  ProgressReader reader(router);
  std::vector<double> answered, waited;
  for (int i = 0; i < 6; ++i) {
    reader.takeLongestMs();
    auto t = Clock::now();
    std::string body = fmt::format(R"({{"type":"department","id":"qru-eng-d3","enabled":{}}})",
                                   i % 2 ? "true" : "false");
    Reply r = test_support::callRoute(router, "POST", "/api/toggle", body);
    answered.push_back(msSince(t));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waited.push_back(reader.takeLongestMs());
    if (r.status != 200) std::printf("toggle answered %d: %s\n", r.status, r.body.c_str());
  }
  std::printf(
      "toggle: first answered in %.0f ms, progress waited %.1f ms; median %.0f ms / %.1f ms\n",
      answered[0], waited[0], median(answered), median(waited));
  reader.takeLongestMs();
  auto t = Clock::now();
  Reply r = test_support::callUpload(router, "/api/import-faculty-xlsx", workbook);
  const double importMs = msSince(t);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::printf("import of %d rows (first, cold): answered %d in %.0f ms, progress waited %.1f ms\n",
              kPeople, r.status, importMs, reader.takeLongestMs());
  return 0;
}

std::string acknowledgedPath(const std::string& dir) { return dir + "/acknowledged.txt"; }

int clients(const std::string& dir, int count, int seconds) {
  auto app = loadAppFrom(folder(dir));
  Router router;
  registerRoutes(*app, router, [] {});
  std::vector<double> saves;
  for (int i = 0; i < 3; ++i) {
    auto t = Clock::now();
    if (!save(*app)) return 1;
    saves.push_back(msSince(t));
  }
  const double oneSave = median(saves);
  // Each acknowledged name is written straight to the file, so that it
  // outlives the kill below.
  const int acknowledged =
      ::open(acknowledgedPath(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (acknowledged < 0) return 1;
  std::mutex mu;
  std::vector<double> latencies;
  std::atomic<int> edits{0}, errors{0}, pastWindow{0};
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  for (int c = 0; c < count; ++c) {
    // Detached: the process ends by SIGKILL with the clients mid-edit.
    std::thread([&, c] {
      bool inWindow = true;
      for (int n = 0;; ++n) {
        std::string name = fmt::format("Client {} Person {}", c, n);
        std::string body = fmt::format(
            R"({{"collegeId":"qru-eng","departmentId":"qru-eng-d{}","name":"{}"}})", c % 9, name);
        auto t = Clock::now();
        Reply r = test_support::callRoute(router, "POST", "/api/add-faculty", body);
        double ms = msSince(t);
        if (r.status == 200) {
          name += '\n';
          if (::write(acknowledged, name.data(), name.size()) < 0) ++errors;
        }
        if (!inWindow) continue;
        ++edits;
        if (r.status != 200) ++errors;
        {
          std::lock_guard lock(mu);
          latencies.push_back(ms);
        }
        if (Clock::now() >= end) {
          inWindow = false;
          ++pastWindow;
        }
      }
    }).detach();
  }
  while (pastWindow < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::vector<double> sorted;
  {
    std::lock_guard lock(mu);
    sorted = latencies;
  }
  std::ranges::sort(sorted);
  auto pct = [&](double p) {
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, std::size_t(p * sorted.size()))];
  };
  std::printf(
      "%d clients for %d s: %d edits, p50 %.0f ms, p99 %.0f ms, max %.0f ms; one save %.0f ms "
      "(p99 = %.2fx); errors %d\n",
      count, seconds, edits.load(), pct(0.5), pct(0.99), sorted.empty() ? 0 : sorted.back(),
      oneSave, pct(0.99) / oneSave, errors.load());
  std::fflush(stdout);
  // The clients go on editing while the process is killed, so that saves and
  // answers are cut off mid-way.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ::kill(::getpid(), SIGKILL);
  return 1;
}

int verify(const std::string& dir) {
  auto app = loadAppFrom(folder(dir));
  std::unordered_set<std::string> names;
  for (const Faculty& f : app->state.Faculty) names.insert(f.Name);
  std::ifstream in(acknowledgedPath(dir));
  std::size_t told = 0, found = 0;
  for (std::string name; std::getline(in, name);) {
    ++told;
    found += names.contains(name);
  }
  std::printf("after kill -9 and restart: %zu of %zu acknowledged people in the state%s\n", found,
              told, found == told ? "" : " — ACKNOWLEDGED EDITS LOST");
  return found == told ? 0 : 1;
}

int phase(const char* self, const std::string& name, const std::string& dir,
          const std::string& extra = "") {
  std::string command = fmt::format("'{}' {} '{}' {}", self, name, dir, extra);
  return std::system(command.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc > 2 && mode == "make") return make(argv[2]);
  if (argc > 2 && mode == "start") return start(argv[2]);
  if (argc > 2 && mode == "edits") return edits(argv[2]);
  if (argc > 2 && mode == "verify") return verify(argv[2]);
  if (argc > 2 && mode == "clients") {
    return clients(argv[2], argc > 3 ? std::atoi(argv[3]) : 64, argc > 4 ? std::atoi(argv[4]) : 30);
  }
  const std::string count = argc > 1 ? argv[1] : "64";
  const std::string seconds = argc > 2 ? argv[2] : "30";
  auto dir = std::filesystem::temp_directory_path() /
             ("orvanta-edit-latency-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int rc = phase(argv[0], "make", dir.string());
  if (rc == 0) rc = phase(argv[0], "start", dir.string());
  if (rc == 0) rc = phase(argv[0], "edits", dir.string());
  if (rc == 0) {
    // The clients' phase ends by killing itself.
    const int status = phase(argv[0], "clients", dir.string(), count + " " + seconds);
    const bool killed = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
    rc = killed ? 0 : 1;
  }
  if (rc == 0) rc = phase(argv[0], "verify", dir.string());
  std::filesystem::remove_all(dir);
  return rc == 0 ? 0 : 1;
}
