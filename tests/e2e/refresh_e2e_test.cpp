// The opportunity refresh of the built program against a small world of fake
// outside services: started from the page's route, from the command line,
// and refused while offline.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/state_reply.hpp"
#include "core/jobs.hpp"
#include "core/progress.hpp"
#include "core/state_json.hpp"
#include "e2e/fake_world.hpp"
#include "e2e/world_content.hpp"
#include "json/decode.hpp"
#include "refresh/source_health.hpp"
#include "support/fake_server.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace orvanta::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::Program;

const Opportunity* findByID(const State& s, std::string_view id) {
  for (const Opportunity& o : s.Opportunities)
    if (o.ID == id) return &o;
  return nullptr;
}

const Opportunity* findByNumber(const State& s, std::string_view number) {
  for (const Opportunity& o : s.Opportunities)
    if (o.Number == number) return &o;
  return nullptr;
}

const SourceHealth* row(const State& s, std::string_view id) {
  for (const SourceHealth& r : s.Sources)
    if (r.ID == id) return &r;
  return nullptr;
}

std::vector<std::string> refSources(const Opportunity& o) {
  std::vector<std::string> out;
  for (const SourceRef& r : o.SourceRefs) out.push_back(r.Source);
  std::sort(out.begin(), out.end());
  return out;
}

State readState(const fs::path& path) {
  auto state = decodeState(test_support::readFile(path));
  EXPECT_TRUE(state) << (state ? "" : state.error().text());
  return state ? std::move(*state) : State{};
}

void writeState(const fs::path& path, const State& s) {
  std::string json;
  encodeState(s, json);
  test_support::writeFile(path, json);
}

// A served program: POST /api/refresh, poll /api/progress until the job
// ends, then read /api/state.
class Served {
 public:
  explicit Served(Program& program)
      : port_(program.serve()), pid_(program.lastStarted()), client_("127.0.0.1", port_) {
    client_.set_read_timeout(30, 0);
  }

  int port() const { return port_; }
  httplib::Client& client() { return client_; }

  // The job's last progress record, after the refresh ran to its end.
  Progress refresh() {
    if (!startRefresh()) return {};
    return waitForJobEnd();
  }

  bool startRefresh() {
    auto started = client_.Post("/api/refresh", "", "text/plain");
    EXPECT_TRUE(started);
    if (!started) return false;
    EXPECT_EQ(started->status, 200);
    EXPECT_EQ(started->body, "{\"started\":true}\n");
    return started->status == 200;
  }

  // A POST of a JSON body; its status.
  int post(const std::string& path, const std::string& body) {
    auto reply = client_.Post(path, body, "application/json");
    EXPECT_TRUE(reply) << path;
    return reply ? reply->status : 0;
  }

  Progress waitForJobEnd() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < end) {
      auto polled = client_.Get("/api/progress");
      if (polled && polled->status == 200) {
        auto p = json::decodeJSON<ProgressReply>(polled->body);
        if (p && !p->ProgressRecord.Running) return p->ProgressRecord;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the refresh did not end within three minutes";
    return {};
  }

  State state() {
    auto reply = client_.Get("/api/state");
    EXPECT_TRUE(reply && reply->status == 200);
    if (!reply) return {};
    auto s = json::decodeJSON<statePayload>(reply->body);
    EXPECT_TRUE(s) << (s ? "" : s.error().text());
    return s ? std::move(s->State) : State{};
  }

  int shutDown() { return Program::shutDown(client_, pid_); }

 private:
  int port_;
  pid_t pid_;
  httplib::Client client_;
};

class RefreshE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    extract = buildWorld(world, WorldSize{});
    program.addEnvironment(world.environment());
  }

  FakeWorld world;
  std::string extract;  // the daily extract's address
  Program program;
};

struct RowCase {
  const char* id;
  const char* status;
  std::int64_t count;
};

// Every source row after a refresh of the small world. The two federal rows
// warn (fewer than 25 canonical NSF records; one NIH listing only the audit
// found), Knight cannot verify its policy and the Board of Regents reaches
// one of its 18 pages.
constexpr RowCase kFirstRunRows[] = {
    {"nsf-full", "WARNING", 7},
    {"grantsgov", "WARNING", 16},
    {"qru-eng-news", "LIVE", 4},
    {"darpa", "OK", 1},
    {"onr", "OK", 1},
    {"arpae", "OK", 1},
    {"doe-science", "OK", 1},
    {"nasa", "OK", 1},
    {"iarpa", "OK", 0},
    {"simons", "OK", 1},
    {"sloan", "OK", 2},
    {"schmidt", "OK", 1},
    {"moore", "OK", 0},
    {"rwfj", "OK", 1},
    {"knight", "WARNING", 0},
    {"amazon", "OK", 1},
    {"microsoft", "OK", 1},
    {"google", "OK", 1},
    {"meta", "OK", 1},
    {"nvidia", "OK", 0},
    {"belvarnia-bor", "WARNING", 7},
};

void expectRows(const State& s) {
  ASSERT_EQ(s.Sources.size(), std::size(kFirstRunRows));
  for (const RowCase& c : kFirstRunRows) {
    const SourceHealth* r = row(s, c.id);
    ASSERT_NE(r, nullptr) << c.id;
    EXPECT_EQ(r->Status, c.status) << c.id << ": " << r->Message;
    EXPECT_EQ(r->Count, c.count) << c.id << ": " << r->Message;
  }
}

std::map<std::string, int> signalsBySource(const State& s) {
  std::map<std::string, int> out;
  for (const NewsItem& n : s.News) ++out[n.Source];
  return out;
}

TEST_F(RefreshE2E, RefreshFromThePageFusesEverySourceAndCarriesMarksIntoTheNextRun) {
  std::string firstSeen;
  {
    Served served(program);
    ASSERT_NE(served.port(), 0);
    const Progress done = served.refresh();
    EXPECT_EQ(done.Stage, "Partial refresh");
    EXPECT_EQ(done.Percent, 100);
    EXPECT_EQ(done.Error, "");
    const State s = served.state();

    // The NSF page and its Grants.gov listing are one opportunity.
    const Opportunity* fused = findByNumber(s, "NSF 26-100");
    ASSERT_NE(fused, nullptr);
    EXPECT_EQ(fused->Title, "Quantum Materials Research Program");
    EXPECT_EQ(refSources(*fused),
              (std::vector<std::string>{"Grants.gov XML extract", "NSF Direct"}));
    EXPECT_EQ(findByID(s, "gg-350000"), nullptr);
    firstSeen = fused->FirstSeen;
    // The feed-only letter, a detail-service listing, and official history.
    ASSERT_NE(findByNumber(s, "NSF 26-040"), nullptr);
    ASSERT_NE(findByID(s, "gg-360003"), nullptr);
    EXPECT_EQ(refSources(*findByID(s, "gg-360003")), (std::vector<std::string>{"Grants.gov"}));
    ASSERT_NE(findByID(s, "gg-340000"), nullptr);
    EXPECT_TRUE(findByID(s, "gg-340000")->Historical);
    ASSERT_NE(findByNumber(s, "NSF 21-100"), nullptr);
    EXPECT_TRUE(findByNumber(s, "NSF 21-100")->Historical);
    EXPECT_EQ(s.Opportunities.size(), 41u);

    expectRows(s);
    EXPECT_EQ(s.OpportunityRefreshStatus, "PARTIAL");
    EXPECT_EQ(s.OpportunityRefreshFailedSources.size(), 4u);
    // The log's end line carries what the state now holds.
    const std::string ended = program.logLine("opportunity refresh ended after ");
    EXPECT_TRUE(ended.ends_with(fmt::format(
        ": Partial refresh — {} · 41 opportunities · {} signals · 17 sources ok · 4 failed",
        s.OpportunityRefreshMessage, s.News.size())))
        << ended;

    const NSFCoverage& c = s.NSFCoverage;
    EXPECT_EQ(std::tuple(c.RobotsSitemaps, c.SitemapFiles, c.SitemapCandidates, c.SitemapActive,
                         c.SitemapErrors),
              std::tuple(1, 2, 8, 6, 0));
    EXPECT_EQ(std::tuple(c.GrantsGovNSF, c.GrantsGovNSFFiltered, c.GrantsGovAllPostedScanned,
                         c.GrantsGovXMLNSF),
              std::tuple(3, 3, 10, 3));
    EXPECT_EQ(std::tuple(c.RSSLatest, c.RSSDeadlines, c.CanonicalNSF, c.Overlap, c.DirectOnly,
                         c.GrantsGovOnly),
              std::tuple(4, 2, 7, 3, 4, 0));
    EXPECT_EQ(c.GrantsGovXMLSource, extract);
    EXPECT_FALSE(c.LastFullCatalog.empty());

    const auto signals = signalsBySource(s);
    EXPECT_EQ(signals.at("QRU College of Engineering"), 4);
    EXPECT_EQ(signals.at("NSF Funding Updates"), 4);
    EXPECT_EQ(signals.at("NSF News"), 3);
    EXPECT_EQ(signals.at("Grants.gov Forecasts"), 2);

    // Linked from a sitemap and from both feeds, read once in the pass.
    EXPECT_EQ(world.count(Service::NsfWeb, nsfPath(0)), 1u);
    EXPECT_EQ(served.shutDown(), 0);
  }

  // Between runs the user marks the fused opportunity, and DARPA's page
  // starts failing.
  State saved = readState(program.statePath());
  for (Opportunity& o : saved.Opportunities) {
    if (o.Number != "NSF 26-100") continue;
    o.Priority = true;
    o.PriorityAt = "2026-01-05T09:00:00-06:00";
    o.Tags = List<std::string>{std::vector<std::string>{"flagship"}};
  }
  writeState(program.statePath(), saved);
  world.page(Service::Darpa, "/work-with-us/opportunities", "unavailable", 500);

  Served served(program);
  ASSERT_NE(served.port(), 0);
  EXPECT_EQ(served.refresh().Stage, "Partial refresh");
  const State s = served.state();
  const Opportunity* fused = findByNumber(s, "NSF 26-100");
  ASSERT_NE(fused, nullptr);
  EXPECT_TRUE(fused->Priority);
  EXPECT_EQ(fused->PriorityAt, "2026-01-05T09:00:00-06:00");
  EXPECT_EQ(std::vector<std::string>(fused->Tags.begin(), fused->Tags.end()),
            (std::vector<std::string>{"flagship"}));
  EXPECT_EQ(fused->FirstSeen, firstSeen);

  const SourceHealth* darpa = row(s, "darpa");
  ASSERT_NE(darpa, nullptr);
  EXPECT_EQ(darpa->Status, "ERROR");
  EXPECT_EQ(darpa->Message,
            "HTTP 500 \u00b7 preserved 1 prior record(s) until a confirmed source inventory is "
            "available");
  EXPECT_EQ(darpa->Count, 1);
  EXPECT_TRUE(std::any_of(s.Opportunities.begin(), s.Opportunities.end(),
                          [](const Opportunity& o) { return o.Title == "Resilient Autonomy"; }));
  EXPECT_EQ(served.shutDown(), 0);
}

// A full refresh, marks made in the page, then a refresh cancelled while it
// waits for its first outside reply: every source and signal producer fails
// at once, and nothing the user made or the last run found is lost.
TEST_F(RefreshE2E, CancelledRefreshAfterAFullOneKeepsSignalsMarksAndPriorRecords) {
  Served served(program);
  ASSERT_NE(served.port(), 0);
  EXPECT_EQ(served.refresh().Stage, "Partial refresh");
  const State before = served.state();
  ASSERT_GE(before.News.size(), 2u);
  const std::string markedSignal = before.News[0].ID;
  const std::string taggedSignal = before.News[1].ID;
  const Opportunity* call = findByNumber(before, "NSF 26-100");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(served.post("/api/news-meta", R"({"id":")" + markedSignal + R"(","priority":true})"),
            200);
  EXPECT_EQ(served.post("/api/news-meta", R"({"id":")" + taggedSignal + R"(","tags":["watch"]})"),
            200);
  EXPECT_EQ(served.post("/api/opportunity-meta",
                        R"({"id":")" + call->ID + R"(","priority":true,"tags":["flagship"]})"),
            200);

  world.hold(Service::NsfWeb, "/robots.txt");
  ASSERT_TRUE(served.startRefresh());
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (world.count(Service::NsfWeb, "/robots.txt") < 2 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(world.count(Service::NsfWeb, "/robots.txt"), 2u);
  EXPECT_EQ(served.post("/api/cancel-work", ""), 200);
  world.release();
  EXPECT_EQ(served.waitForJobEnd().Stage, "Partial refresh");
  const State s = served.state();

  // Every signal is still there, with the marks made in the page.
  std::vector<std::string> idsBefore, idsAfter;
  for (const NewsItem& n : before.News) idsBefore.push_back(n.ID);
  for (const NewsItem& n : s.News) idsAfter.push_back(n.ID);
  std::sort(idsBefore.begin(), idsBefore.end());
  std::sort(idsAfter.begin(), idsAfter.end());
  EXPECT_EQ(idsAfter, idsBefore);
  for (const NewsItem& n : s.News) {
    EXPECT_EQ(n.Priority, n.ID == markedSignal) << n.ID;
    if (n.ID == taggedSignal) {
      EXPECT_EQ(n.Tags, (List<std::string>{{"watch"}}));
    }
  }
  // The feed names every producer that kept items; the letters ("NSF") come
  // from the stored opportunities and need no outside read.
  EXPECT_TRUE(s.NewsRefreshMessage.starts_with(
      "Prior signals kept where a producer could not be read: NSF Funding Updates (4)"))
      << s.NewsRefreshMessage;
  for (const auto& [source, n] : signalsBySource(before)) {
    if (source == "NSF") continue;
    EXPECT_NE(s.NewsRefreshMessage.find(fmt::format("{} ({})", source, n)), std::string::npos)
        << source << " in " << s.NewsRefreshMessage;
  }

  // The opportunities and the marks on them.
  EXPECT_EQ(s.Opportunities.size(), before.Opportunities.size());
  const Opportunity* marked = findByNumber(s, "NSF 26-100");
  ASSERT_NE(marked, nullptr);
  EXPECT_TRUE(marked->Priority);
  EXPECT_EQ(marked->Tags, (List<std::string>{{"flagship"}}));
  EXPECT_FALSE(marked->Historical);

  // Each direct source that had records says it kept them.
  for (const RowCase& c : kFirstRunRows) {
    const SourceHealth* r = row(s, c.id);
    ASSERT_NE(r, nullptr) << c.id;
    EXPECT_TRUE(healthStatusFailed(r->Status)) << c.id << ": " << r->Status;
    if (std::string_view(c.id) == "nsf-full" || std::string_view(c.id) == "grantsgov" ||
        std::string_view(c.id) == "qru-eng-news" || c.count == 0) {
      continue;
    }
    EXPECT_NE(r->Message.find(" \u00b7 preserved "), std::string::npos)
        << c.id << ": " << r->Message;
  }
  EXPECT_EQ(served.shutDown(), 0);
}

// The scheduled run is not deep: the first one walks the sitemaps because no
// full catalog is on record, the second, minutes later, skips the walk and
// keeps the NSF records it found.
TEST_F(RefreshE2E, UpdateOnlyRefreshesTheStateFileAndExits) {
  EXPECT_EQ(Program::waitForExit(program.start({"--update-only"}), std::chrono::minutes(3)), 0);
  const State first = readState(program.statePath());
  EXPECT_EQ(first.Opportunities.size(), 41u);
  ASSERT_NE(findByNumber(first, "NSF 26-100"), nullptr);
  EXPECT_EQ(refSources(*findByNumber(first, "NSF 26-100")),
            (std::vector<std::string>{"Grants.gov XML extract", "NSF Direct"}));
  EXPECT_FALSE(first.LastOpportunityRefresh.empty());
  EXPECT_EQ(first.OpportunityRefreshStatus, "PARTIAL");
  expectRows(first);
  EXPECT_EQ(first.NSFCoverage.SitemapActive, 6);
  ASSERT_FALSE(first.NSFCoverage.LastFullCatalog.empty());
  const std::string finished = program.logLine("scheduled update finished after ");
  EXPECT_TRUE(finished.ends_with(
      fmt::format(": 41 opportunities · {} signals · 17 sources ok · 4 failed", first.News.size())))
      << finished;
  EXPECT_EQ(world.count(Service::NsfWeb, "/robots.txt"), 1u);

  EXPECT_EQ(Program::waitForExit(program.start({"--update-only"}), std::chrono::minutes(3)), 0);
  const State second = readState(program.statePath());
  EXPECT_EQ(world.count(Service::NsfWeb, "/robots.txt"), 1u);
  const NSFCoverage& c = second.NSFCoverage;
  EXPECT_EQ(std::tuple(c.RobotsSitemaps, c.SitemapFiles, c.SitemapCandidates, c.SitemapActive),
            std::tuple(0, 0, 0, 0));
  EXPECT_EQ(c.LastFullCatalog, first.NSFCoverage.LastFullCatalog);
  // Read only from the sitemap walk: kept because that catalog did not run.
  ASSERT_NE(findByNumber(second, "NSF 26-105"), nullptr);
  EXPECT_EQ(findByNumber(second, "NSF 26-105")->FirstSeen,
            findByNumber(first, "NSF 26-105")->FirstSeen);
  EXPECT_EQ(second.Opportunities.size(), 41u);
}

TEST(RefreshOffline, TheRouteAnswers503WithoutReadingAnySource) {
  FakeWorld world;
  buildWorld(world, WorldSize{});
  // The connectivity probe's endpoints refuse connections; every other
  // service is reachable, so only the probe can stop the refresh.
  const std::string closed = "http://127.0.0.1:" + std::to_string(fake::closedPort());
  std::vector<std::string> env;
  for (const ServiceInfo& info : serviceTable()) {
    const bool probed = info.service == Service::ConnectTest || info.service == Service::OpenAlex ||
                        info.service == Service::Crossref || info.service == Service::NsfWeb;
    env.push_back(serviceEnvVar(info.service) + "=" +
                  (probed ? closed : world.origin(info.service)));
  }
  Program program;
  program.addEnvironment(env);
  Served served(program);
  ASSERT_NE(served.port(), 0);

  auto refused = served.client().Post("/api/refresh", "", "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->body,
            "ORVANTA is offline. This action requires an internet connection. Matching and local "
            "data views remain available offline.");
  EXPECT_EQ(world.count(Service::GrantsApi, "/v1/api/search2"), 0u);
  for (const SourceHealth& r : served.state().Sources) EXPECT_NE(r.Status, "QUEUED") << r.ID;
  EXPECT_EQ(served.shutDown(), 0);
}

}  // namespace
}  // namespace orvanta::e2e
