// One whole opportunity refresh pass against local fake services that answer
// at once: 1,500 NSF pages in the sitemaps, 2,000 Grants.gov listings over the
// inventories with the daily XML extract, the NSF feeds, the 18 funder pages
// and the university's news. What remains is the pass's own work: parsing,
// fusion, history, signals and the saves. The fake services run in a child
// process, so the peak memory reported is the pass's alone.
//
// Two passes: "deep" on a fresh state (as the page's Refresh button), and
// "ticker" on the state the deep pass left (as the four-hourly refresh, which
// skips the sitemap walk and reuses the stored Grants.gov records).
//
// Counters: the wall time of each group of outside reads (from the first call
// of the group to the end of its last), "own" = the pass minus those reads,
// and the peak resident memory during the pass (VmHWM, reset before it).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/e2e/world_content.hpp"
#include "process_memory.hpp"
#include "core/app.hpp"
#include "core/context.hpp"
#include "core/defaults.hpp"
#include "core/log.hpp"
#include "core/services.hpp"
#include "refresh/refresh_collectors.hpp"
#include "refresh/refresh_job.hpp"

namespace orvanta {
namespace {

using Clock = std::chrono::steady_clock;

// ---- the fake services, in a child process

// Starts the world in a child and points every service at it. The child
// serves until the parent's end of the pipe closes.
pid_t startWorldProcess() {
  int ports[2], hold[2];
  if (pipe(ports) != 0 || pipe(hold) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(ports[0]);
    close(hold[1]);
    e2e::FakeWorld world;
    e2e::buildWorld(world, e2e::largeWorld());
    std::string origins;
    for (const ServiceInfo& info : serviceTable()) origins += world.origin(info.service) + "\n";
    if (write(ports[1], origins.data(), origins.size()) < 0) _exit(1);
    close(ports[1]);
    char byte;
    while (read(hold[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(ports[1]);
  close(hold[0]);
  fcntl(hold[1], F_SETFD, FD_CLOEXEC);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(ports[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  close(ports[0]);
  std::istringstream lines(text);
  std::string origin;
  for (const ServiceInfo& info : serviceTable()) {
    if (!std::getline(lines, origin) || !setServiceOriginForTesting(info.service, origin)) {
      std::fprintf(stderr, "the fake world did not start\n");
      std::abort();
    }
  }
  return child;
}

// ---- memory

using bench_support::resetPeakMemory;
using bench_support::statusKiB;

// ---- the phase clock: each group's span from its first call to its last end

class PhaseClock {
 public:
  void reset() {
    std::lock_guard lock(mu_);
    spans_.clear();
  }

  template <class Fn>
  auto time(const std::string& phase, Fn&& fn) {
    const auto start = Clock::now();
    auto result = fn();
    const auto end = Clock::now();
    std::lock_guard lock(mu_);
    auto [it, fresh] = spans_.try_emplace(phase, Span{start, end});
    if (!fresh) {
      it->second.start = std::min(it->second.start, start);
      it->second.end = std::max(it->second.end, end);
    }
    return result;
  }

  std::map<std::string, double> seconds() const {
    std::lock_guard lock(mu_);
    std::map<std::string, double> out;
    for (const auto& [phase, span] : spans_)
      out[phase] = std::chrono::duration<double>(span.end - span.start).count();
    return out;
  }

 private:
  struct Span {
    Clock::time_point start, end;
  };
  mutable std::mutex mu_;
  std::map<std::string, Span> spans_;
};

PhaseClock phases;

// The live collectors, each call timed under its group.
RefreshCollectors timedCollectors() {
  const RefreshCollectors& live = liveRefreshCollectors();
  RefreshCollectors t = live;
  t.sitemapURLs = [&live](Fetcher& f, const Context& c) {
    return phases.time("nsf_sitemap", [&] { return live.sitemapURLs(f, c); });
  };
  t.sitemapCatalog = [&live](Fetcher& f, const std::vector<std::string>& urls,
                             const NsfCatalogProgress& p) {
    return phases.time("nsf_pages", [&] { return live.sitemapCatalog(f, urls, p); });
  };
  t.feeds = [&live](Fetcher& f) { return phases.time("nsf_feeds", [&] { return live.feeds(f); }); };
  t.feedPage = [&live](Fetcher& f, const std::string& url) {
    return phases.time("nsf_feeds", [&] { return live.feedPage(f, url); });
  };
  auto query = [](auto fn) {
    return [fn](Fetcher& f) { return phases.time("gg_queries", [&] { return fn(f); }); };
  };
  t.postedInventory = query(live.postedInventory);
  t.closedInventory = query(live.closedInventory);
  t.nsfArchivedInventory = query(live.nsfArchivedInventory);
  t.postedSearch = [&live](Fetcher& f, std::string_view agencies) {
    return phases.time("gg_queries", [&] { return live.postedSearch(f, agencies); });
  };
  t.fullPostedCatalog = [&live](App& app, Fetcher& f, std::span<const GgHit> hits,
                                std::string_view previous, const CatalogProgress& p) {
    return phases.time("gg_catalog",
                       [&] { return live.fullPostedCatalog(app, f, hits, previous, p); });
  };
  t.directSource = [&live](Fetcher& f, const SourceHealth& row) {
    return phases.time("direct", [&] { return live.directSource(f, row); });
  };
  t.news = [&live](App& app, Fetcher& f, const NsfFeeds& feeds) {
    return phases.time("signals", [&] { return live.news(app, f, feeds); });
  };
  return t;
}

// ---- the passes

struct Workspace {
  std::filesystem::path dir;
  std::unique_ptr<App> app;
};

Workspace freshWorkspace() {
  char pattern[] = "/tmp/orvanta-bench-refresh-XXXXXX";
  Workspace w{mkdtemp(pattern), std::make_unique<App>()};
  w.app->dataDir = w.dir.string();
  w.app->statePath = (w.dir / "state.json").string();
  w.app->state = defaultState();
  return w;
}

// Runs the pass once per iteration; prepare sets the state up beforehand,
// outside the timing.
void runPass(benchmark::State& bench, App& app, bool deep,
             const std::function<void(App&)>& prepare) {
  static const RefreshCollectors collectors = timedCollectors();
  std::map<std::string, double> totals;
  double peakMiB = 0, passSeconds = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    prepare(app);
    phases.reset();
    resetPeakMemory();
    const long before = statusKiB("VmRSS:");
    bench.ResumeTiming();
    const auto start = Clock::now();
    Status done = refreshAllWithContext(app, deep, Context::background(), collectors);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    bench.PauseTiming();
    if (!done) bench.SkipWithError(done.error().text().c_str());
    passSeconds += seconds;
    double reads = 0;
    for (const auto& [phase, s] : phases.seconds()) {
      totals[phase] += s;
      reads += s;
    }
    totals["own"] += seconds - reads;
    peakMiB = std::max(peakMiB, statusKiB("VmHWM:") / 1024.0);
    bench.counters["rss_before_MiB"] = before / 1024.0;
    bench.ResumeTiming();
  }
  for (const auto& [phase, s] : totals)
    bench.counters[phase + "_s"] = benchmark::Counter(s, benchmark::Counter::kAvgIterations);
  bench.counters["pass_s"] = benchmark::Counter(passSeconds, benchmark::Counter::kAvgIterations);
  bench.counters["peak_MiB"] = peakMiB;
  std::shared_lock lock(app.mu);
  bench.counters["opportunities"] = static_cast<double>(app.state.Opportunities.size());
  bench.counters["signals"] = static_cast<double>(app.state.News.size());
}

Workspace& sharedWorkspace() {
  static Workspace w = freshWorkspace();
  return w;
}

// A deep pass on a fresh state each time; the last one's state is kept for
// the ticker passes.
void BM_RefreshPassDeep(benchmark::State& bench) {
  runPass(bench, *sharedWorkspace().app, true, [](App& app) {
    std::unique_lock lock(app.mu);
    app.state = defaultState();
  });
}

// The four-hourly pass on the state the deep pass left (one untimed deep
// pass first when this one runs alone).
void BM_RefreshPassTicker(benchmark::State& bench) {
  App& shared = *sharedWorkspace().app;
  if (shared.state.Opportunities.empty())
    (void)refreshAllWithContext(shared, true, Context::background());
  const State afterDeep = [] {
    std::shared_lock lock(sharedWorkspace().app->mu);
    return sharedWorkspace().app->state;
  }();
  runPass(bench, *sharedWorkspace().app, false, [&afterDeep](App& app) {
    std::unique_lock lock(app.mu);
    app.state = afterDeep;
  });
}

BENCHMARK(BM_RefreshPassDeep)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshPassTicker)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  // Before any thread exists: the child inherits a single-threaded process.
  const pid_t world = orvanta::startWorldProcess();
  const std::string logPath = "/tmp/orvanta-bench-refresh.log";
  orvanta::logging::openFile(logPath);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  orvanta::logging::closeFile();
  std::filesystem::remove_all(orvanta::sharedWorkspace().dir);
  kill(world, SIGTERM);
  waitpid(world, nullptr, 0);
  return 0;
}
