// A roster-wide scholarly verification run (OpenAlex only, forced) over the
// 2,000 people of the synthetic state, against a fake OpenAlex in a child
// process that answers at once with 100 works per author. Two runs: one with
// its checkpoint saves of the large state, one with saves refused (they fail
// before writing anything), so that the difference is the time the saves
// take and the second run is the run's own work.
//
// Counters: people per second of own work, the seconds of each run, the
// seconds spent in saves, and the peak resident memory during the run with
// saves (VmHWM, reset before it; the fetcher keeps every works reply).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/api_keys.hpp"
#include "core/app.hpp"
#include "core/services.hpp"
#include "core/state_store.hpp"
#include "expertise/expertise_refresh.hpp"
#include "process_memory.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_openalex.hpp"
#include "support/fake_server.hpp"
#include "synthetic_state.hpp"

namespace orvanta {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPeople = 2000;
constexpr int kWorksPerAuthor = 100;

oaInstitution homeInstitution() {
  return {.ID = fake::FakeOpenAlex::uri("I1"),
          .DisplayName = "QRU",
          .CountryCode = "US",
          .Type = "education",
          .HomepageURL = "https://www.qru.edu/"};
}

// The author of synthetic person i (who stores this id) and the works.
void addSyntheticAuthor(fake::FakeOpenAlex& world, int i) {
  const std::string id = bench::text("A5", 100000 + i);
  oaAuthor author{.ID = fake::FakeOpenAlex::uri(id),
                  .DisplayName = bench::text("Person Number ", i),
                  .WorksCount = kWorksPerAuthor,
                  .LastKnownInstitutions = {homeInstitution()}};
  std::vector<oaWork> works;
  for (int n = 0; n < kWorksPerAuthor; ++n) {
    oaTopic topic{.ID = fake::FakeOpenAlex::uri(bench::text("T1", n % 25)),
                  .DisplayName = bench::text("Topic name ", n % 25),
                  .Score = 0.9,
                  .Subfield = {.DisplayName = "Control and Systems Engineering"},
                  .Field = {.DisplayName = "Engineering"},
                  .Domain = {.DisplayName = "Physical Sciences"}};
    works.push_back(oaWork{.ID = fake::FakeOpenAlex::uri(bench::text("W", i * 1000 + n)),
                           .Title = bench::text("A study of resilient systems, part ", n),
                           .PublicationYear = 2017 + n % 9,
                           .DOI = bench::text("https://doi.org/10.1000/w", i * 1000 + n),
                           .CitedByCount = n,
                           .Topics = {topic}});
  }
  world.addAuthor(std::move(author), std::move(works));
}

// The fake OpenAlex in a child, so that its memory and work stay out of the
// run's figures. The child serves until the parent's end of the pipe closes.
pid_t startFakeOpenAlex() {
  int port[2], hold[2];
  if (pipe(port) != 0 || pipe(hold) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(port[0]);
    close(hold[1]);
    fake::FakeServer server;
    fake::FakeOpenAlex world(server);
    world.addInstitution(homeInstitution());
    for (int i = 0; i < kPeople; ++i) addSyntheticAuthor(world, i);
    const std::string origin = server.origin();
    if (write(port[1], origin.data(), origin.size()) < 0) _exit(1);
    close(port[1]);
    char byte;
    while (read(hold[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(port[1]);
  close(hold[0]);
  std::string origin(128, '\0');
  const ssize_t n = read(port[0], origin.data(), origin.size());
  close(port[0]);
  origin.resize(n > 0 ? n : 0);
  if (!setServiceOriginForTesting(Service::OpenAlex, origin)) std::abort();
  return child;
}

struct RunFigures {
  double seconds = 0;
  long peakKiB = 0;
};

RunFigures verifyRoster(bool saves) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("orvanta-bench-scholarly-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto app = std::make_unique<App>();
  app->dataDir = dir.string();
  app->statePath = (dir / "state.json").string();
  app->state = bench::syntheticState();
  if (!saves) {
    if (!save(*app)) std::abort();
    app->saveRefusal = "saves refused for the benchmark";
  }
  bench_support::resetPeakMemory();
  const auto start = Clock::now();
  {
    Fetcher fetcher;
    Status ran = refreshExpertise(*app, fetcher, true, {"openalex"});
    if (!ran && saves) std::fprintf(stderr, "run: %s\n", ran.error().text().c_str());
  }
  RunFigures figures{std::chrono::duration<double>(Clock::now() - start).count(),
                     bench_support::statusKiB("VmHWM:")};
  if (app->state.ExpertiseRefreshStatus != "COMPLETE" && saves) {
    std::fprintf(stderr, "unexpected end: %s\n", app->state.ExpertiseRefreshMessage.c_str());
  }
  app.reset();
  std::filesystem::remove_all(dir);
  return figures;
}

void BM_ScholarlyRosterRun(benchmark::State& state) {
  setConfiguredKey(ApiKey::OpenAlex, "k-bench");
  const pid_t child = startFakeOpenAlex();
  for (auto _ : state) {
    const RunFigures withSaves = verifyRoster(true);
    const RunFigures own = verifyRoster(false);
    state.counters["people_per_s_own"] = kPeople / own.seconds;
    state.counters["run_s"] = withSaves.seconds;
    state.counters["own_s"] = own.seconds;
    state.counters["saves_s"] = withSaves.seconds - own.seconds;
    state.counters["peak_MiB"] = withSaves.peakKiB / 1024.0;
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
}

BENCHMARK(BM_ScholarlyRosterRun)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
