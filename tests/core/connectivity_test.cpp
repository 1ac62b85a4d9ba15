/*
 * Tests the online check at two levels. The ProbeInternet tests send real HTTP requests to local
 * fake servers and refusing ports, and look at the verdict and the headers sent. The
 * ConnectivityCache tests replace the probe with a counted script on a pinned clock, so they can
 * tell when a stored verdict is reused and when a new probe runs. On top of that cache they check
 * the offline guard, the route handler and the background monitor.
 */
#include "core/connectivity.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/clock.hpp"
#include "core/services.hpp"
#include "json/encode.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using fake::FakeReply;
using fake::FakeServer;

// 2026-03-04 15:05:00 UTC, 09:05 in Chicago.
const TimePoint kNow = std::chrono::sys_days{std::chrono::March / 4 / 2026} + 15h + 5min;

std::string refusingURL(std::string_view path = "/") {
  return "http://127.0.0.1:" + std::to_string(fake::closedPort()) + std::string(path);
}

// With three endpoints that refuse, the verdict hangs on the last one alone: one reply among four
// is enough for online.
std::vector<std::string> threeRefusingAnd(std::string url) {
  return {refusingURL(), refusingURL(), refusingURL(), std::move(url)};
}

TEST(ProbeInternet, AnyFinalReplyMeansOnline) {
  FakeServer server;
  server.get("/ok", FakeReply::text("ok"));
  server.get("/unavailable", FakeReply::text("down", 503));
  server.get("/large", FakeReply::text(std::string(1 << 20, 'x')));
  server.redirect("/moved", "/ok");
  // The redirect itself is a reply, but it must not count: only the response at the end of the
  // chain does, and here nothing answers there.
  server.redirect("/moved-away", refusingURL());
  struct Case {
    const char* name;
    std::vector<std::string> urls;
    bool online;
    std::string_view reason;
  };
  // Any HTTP status proves that the network works, so 503 and 404 count as online. The reason
  // stays empty when online.
  const Case cases[] = {
      {"200", threeRefusingAnd(server.url("/ok")), true, ""},
      {"503 still online", threeRefusingAnd(server.url("/unavailable")), true, ""},
      {"404 still online", threeRefusingAnd(server.url("/missing")), true, ""},
      {"body stopped at 256 bytes", threeRefusingAnd(server.url("/large")), true, ""},
      {"redirect followed", threeRefusingAnd(server.url("/moved")), true, ""},
      {"redirect to a refusing port", threeRefusingAnd(server.url("/moved-away")), false,
       kProbeUnreachable},
      {"every port refuses", threeRefusingAnd(refusingURL()), false, kProbeUnreachable},
      {"not a web address", threeRefusingAnd("ftp://127.0.0.1/"), false, kProbeUnreachable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeVerdict v = probeInternet(Context::background(), c.urls);
    EXPECT_EQ(v.online, c.online);
    EXPECT_EQ(v.reason, c.reason);
  }
}

TEST(ProbeInternet, SilentServersEndWithinTheBudget) {
  FakeServer server;
  FakeReply never = FakeReply::text("late");
  // Longer than the 10 s allowed below, so a probe that waited for the server would fail the test.
  never.delay = 30s;
  server.get("/", never);
  std::vector<std::string> urls(4, server.url("/"));

  // The reply header never comes: every endpoint gives up on it.
  auto start = std::chrono::steady_clock::now();
  ProbeVerdict v = probeInternet(Context::background(), urls);
  EXPECT_FALSE(v.online);
  EXPECT_EQ(v.reason, kProbeUnreachable);
  // The probe's own limits end it, not the server's delay.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

  // The time runs out before any endpoint has given up.
  v = probeInternet(Context::background().withTimeout(200ms), urls);
  EXPECT_FALSE(v.online);
  EXPECT_EQ(v.reason, kProbeTimedOut);
}

TEST(ProbeInternet, SendsItsHeadersOnFreshConnections) {
  FakeServer server;
  server.get("/", FakeReply::text("ok"));
  std::vector<std::string> urls = threeRefusingAnd(server.url("/"));
  ASSERT_TRUE(probeInternet(Context::background(), urls).online);
  ASSERT_TRUE(probeInternet(Context::background(), urls).online);
  auto seen = server.requests();
  // One request per probe: the endpoint that answers is asked once each time.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("User-Agent"), "Orvanta/2.2.86 connectivity-check");
  EXPECT_EQ(seen[0].header("Accept"), "text/plain,application/json,text/html;q=0.5,*/*;q=0.1");
  // A reused connection would show the same client port twice. A fresh one proves that the network
  // works now, not that an old socket is still open.
  EXPECT_NE(seen[0].remotePort, seen[1].remotePort);
}

// Only the origins are replaced; the paths and the order of the endpoints stay fixed.
TEST(ProbeInternet, EndpointsComeFromTheServiceSettings) {
  ASSERT_TRUE(setServiceOriginForTesting(Service::ConnectTest, "http://127.0.0.1:4001"));
  ASSERT_TRUE(setServiceOriginForTesting(Service::OpenAlex, "http://127.0.0.1:4002"));
  ASSERT_TRUE(setServiceOriginForTesting(Service::Crossref, "http://127.0.0.1:4003"));
  ASSERT_TRUE(setServiceOriginForTesting(Service::NsfWeb, "http://127.0.0.1:4004"));
  EXPECT_EQ(connectivityProbeURLs(), (std::vector<std::string>{
                                         "http://127.0.0.1:4001/connecttest.txt",
                                         "http://127.0.0.1:4002/works?per-page=1",
                                         "http://127.0.0.1:4003/works?rows=0",
                                         "http://127.0.0.1:4004/",
                                     }));
  // The origins are shared by the whole process, so later tests would otherwise probe these ports.
  resetServiceSettingsForTesting();
}

// An App whose probe is scripted and counted, on a pinned clock.
class ConnectivityCache : public testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(kNow);
    // The script reads verdict when it is called, so a test can change the answer after SetUp.
    app.internetProbe = [this](const Context&) {
      ++probes;
      return verdict;
    };
  }
  void TearDown() override { clock::clearFixed(); }

  App app;
  ProbeVerdict verdict{.online = true};
  // Atomic because some tests probe from other threads while the test thread reads the count.
  std::atomic<int> probes = 0;
};

TEST_F(ConnectivityCache, UnknownBeforeTheFirstProbe) {
  // Taking a snapshot only reads the cache, so no probe runs and the JSON leaves out the time and
  // message.
  ConnectivitySnapshot s = connectivitySnapshot(app);
  EXPECT_FALSE(s.Known);
  EXPECT_EQ(json::encodeJSON(s), "{\"online\":false,\"known\":false}");
  EXPECT_EQ(probes, 0);
}

TEST_F(ConnectivityCache, RecordsTheVerdictWithItsTime) {
  struct Case {
    const char* name;
    ProbeVerdict verdict;
    const char* json;
  };
  // A reason is dropped when online, and one made only of white space is treated as none, which
  // avoids a message ending in a bare separator.
  const Case cases[] = {
      {"online",
       {.online = true, .reason = "ignored"},
       "{\"online\":true,\"known\":true,\"checkedAt\":\"2026-03-04T09:05:00-06:00\","
       "\"message\":\"Online\"}"},
      {"offline with a reason",
       {.online = false, .reason = std::string(kProbeUnreachable)},
       "{\"online\":false,\"known\":true,\"checkedAt\":\"2026-03-04T09:05:00-06:00\","
       "\"message\":\"Offline · No public Internet endpoint could be reached\"}"},
      {"offline with a blank reason",
       {.online = false, .reason = " \t"},
       "{\"online\":false,\"known\":true,\"checkedAt\":\"2026-03-04T09:05:00-06:00\","
       "\"message\":\"Offline\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The forced refresh below probes again although the clock stands still, so each case replaces
    // the verdict of the one before.
    verdict = c.verdict;
    EXPECT_EQ(json::encodeJSON(refreshConnectivity(app, true)), c.json);
    EXPECT_EQ(json::encodeJSON(connectivitySnapshot(app)), c.json);
  }
}

TEST_F(ConnectivityCache, ReusesAYoungResult) {
  struct Case {
    const char* name;
    bool online;
    std::chrono::seconds wait;
    int probes;  // after a first refresh and a second one `wait` later
  };
  // An online verdict is reused while younger than 10 s and an offline one while younger than 3 s,
  // so recovery is noticed sooner. At exactly the limit a new probe runs: 9 s gives one probe, 10
  // s gives two. A clock set back makes the age negative, which also counts as old.
  const Case cases[] = {
      {"online, 5 s later", true, 5s, 1},   {"online, 9 s later", true, 9s, 1},
      {"online, 10 s later", true, 10s, 2}, {"offline, 2 s later", false, 2s, 1},
      {"offline, 3 s later", false, 3s, 2}, {"offline, 5 s later", false, 5s, 2},
      {"clock set back", true, -60s, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new App starts with an empty cache, so the first refresh of each case has to probe. The
    // copied script still counts in the fixture.
    App fresh;
    fresh.internetProbe = app.internetProbe;
    verdict.online = c.online;
    probes = 0;
    clock::setFixed(kNow);
    refreshConnectivity(fresh, false);
    clock::advance(c.wait);
    refreshConnectivity(fresh, false);
    EXPECT_EQ(probes, c.probes);
  }
}

TEST_F(ConnectivityCache, ForcedRefreshesAlwaysProbe) {
  refreshConnectivity(app, true);
  clock::advance(1s);
  refreshConnectivity(app, true);
  Reply reply;
  EXPECT_TRUE(requireInternet(app, reply));
  // Two forced refreshes plus the guard, which also probes afresh although the last verdict has
  // just been stored.
  EXPECT_EQ(probes, 3);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "");
}

TEST_F(ConnectivityCache, OfflineGuardAnswers503WithoutLineFeed) {
  verdict = {.online = false, .reason = std::string(kProbeTimedOut)};
  Reply reply;
  EXPECT_FALSE(requireInternet(app, reply));
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body,
            "ORVANTA is offline. This action requires an internet connection. Matching and local "
            "data views remain available offline.");
}

TEST_F(ConnectivityCache, RouteRefreshesAnOldResultOnly) {
  Request get;
  get.method = "GET";
  Reply first, second;
  handleConnectivity(app, get, first);
  clock::advance(5s);
  handleConnectivity(app, get, second);
  // The second call comes 5 s later, within the 10 s reuse time, so its body still carries the
  // time of the first check.
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(first.header("Content-Type"), "application/json");
  EXPECT_EQ(second.body,
            "{\"online\":true,\"known\":true,\"checkedAt\":\"2026-03-04T09:05:00-06:00\","
            "\"message\":\"Online\"}\n");

  Reply wrong;
  Request post;
  post.method = "POST";
  handleConnectivity(app, post, wrong);
  EXPECT_EQ(wrong.status, 405);
  EXPECT_EQ(wrong.body, "GET required\n");
}

TEST_F(ConnectivityCache, ProbesNeverOverlap) {
  // inside counts the probes running at this moment, and most keeps the highest value seen.
  std::atomic<int> inside = 0, most = 0;
  app.internetProbe = [&](const Context&) {
    int now = ++inside;
    most = std::max(most.load(), now);
    std::this_thread::sleep_for(5ms);
    --inside;
    ++probes;
    return ProbeVerdict{.online = true};
  };
  std::vector<std::jthread> callers;
  for (int i = 0; i < 4; ++i) callers.emplace_back([&] { refreshConnectivity(app, true); });
  // Destroying the jthreads joins them, so the counts below are final.
  callers.clear();
  // Forced refreshes wait for each other but are not merged: four callers make four probes.
  EXPECT_EQ(probes, 4);
  EXPECT_EQ(most, 1);
}

TEST_F(ConnectivityCache, MonitorProbesAtOnceAndStopsWithItsContext) {
  std::stop_source stop;
  std::jthread monitor([&] { monitorConnectivity(app, Context(stop.get_token())); });
  // The real steady clock is needed here because the pinned clock never moves. The limit turns a
  // monitor that never probes into a failure instead of a hang.
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (probes == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  stop.request_stop();
  // The count rises before the verdict is stored, so the snapshot may be read only after the
  // monitor has ended.
  monitor.join();
  EXPECT_EQ(probes, 1);
  EXPECT_TRUE(connectivitySnapshot(app).Online);
}

}  // namespace
}  // namespace orvanta
