#include "sources/fetcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/api_keys.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using fake::FakeReply;
using fake::FakeServer;

class FetcherTest : public ::testing::Test {
 protected:
  FakeServer server;
};

TEST_F(FetcherTest, BodyIsCutAtExactlyTheLimitWithoutError) {
  struct Case {
    const char* name;
    size_t bodySize;
    size_t limit;
    bool gzip;
    size_t expected;
  };
  const Case cases[] = {
      {"longer by one", 1001, 1000, false, 1000},
      {"exactly the limit", 1000, 1000, false, 1000},
      {"shorter", 999, 1000, false, 999},
      {"gzip counts decoded bytes", 200'000, 150'000, true, 150'000},
      {"gzip within the limit", 200'000, 300'000, true, 200'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body(c.bodySize, 'x');
    for (size_t i = 0; i < body.size(); i += 7) body[i] = static_cast<char>('a' + i % 26);
    std::string path = std::string("/cap/") + std::to_string(&c - cases);
    FakeReply reply = FakeReply::text(body);
    reply.gzip = c.gzip;
    server.get(path, reply);
    Fetcher f;
    FetchReply r = f.getLimit(server.url(path), c.limit);
    ASSERT_FALSE(r.failed()) << r.error->text();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.text(), body.substr(0, c.expected));
    EXPECT_EQ(f.getLimit(server.url(path), c.limit).body.get(), r.body.get()) << "cached as cut";
    EXPECT_EQ(server.count("GET", path), 1u);
  }
}

TEST_F(FetcherTest, GetReadsUpTo30MiB) {
  const size_t limit = 31'457'280;
  server.get("/big", FakeReply::text(std::string(limit + 1, 'b'), 203));
  Fetcher f;
  FetchReply r = f.get(server.url("/big"));
  ASSERT_FALSE(r.failed()) << r.error->text();
  EXPECT_EQ(r.status, 203);
  EXPECT_EQ(r.text().size(), limit);
}

TEST_F(FetcherTest, OnlyErrorFree2xxRepliesAreCached) {
  struct Case {
    const char* path;
    FakeReply reply;
    int status;
    size_t requestsForTwoCalls;
  };
  FakeReply cut = FakeReply::text("0123456789");
  cut.cutAfter = 4;
  const Case cases[] = {
      {"/ok", FakeReply::text("page"), 200, 1},
      {"/no-content", FakeReply::text("", 204), 204, 1},
      {"/missing", FakeReply::text("no such page", 404), 404, 2},
      {"/broken", FakeReply::text("oops", 500), 500, 2},
      {"/unavailable", FakeReply::text("later", 503), 503, 2},
      {"/cut", cut, 200, 2},
  };
  Fetcher f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server.get(c.path, c.reply);
    FetchReply first = f.get(server.url(c.path));
    FetchReply second = f.get(server.url(c.path));
    EXPECT_EQ(first.status, c.status);
    EXPECT_EQ(second.status, c.status);
    EXPECT_EQ(server.count("GET", c.path), c.requestsForTwoCalls);
  }
}

TEST_F(FetcherTest, EachCallAfterAFailureGoesToTheNetworkAgain) {
  server.onSequence(
      "GET", "/flaky",
      {FakeReply::text("busy", 503), FakeReply::text("busy", 503), FakeReply::text("finally")});
  Fetcher f;
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i) statuses.push_back(f.get(server.url("/flaky?page=1")).status);
  EXPECT_EQ(statuses, (std::vector<int>{503, 503, 200, 200}));
  EXPECT_EQ(server.count("GET", "/flaky"), 3u);
  EXPECT_EQ(server.requests().back().query, "page=1");
}

TEST_F(FetcherTest, ErrorStatusComesBackAsReplyNotError) {
  server.get("/gone", FakeReply::text("gone for good", 404));
  Fetcher f;
  FetchReply r = f.get(server.url("/gone"));
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.text(), "gone for good");
}

TEST_F(FetcherTest, BodyCutShortKeepsBytesAndStatusWithError) {
  FakeReply reply = FakeReply::text("0123456789");
  reply.cutAfter = 4;
  server.get("/short", reply);
  Fetcher f;
  FetchReply r = f.get(server.url("/short"));
  ASSERT_TRUE(r.failed());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.text(), "0123");
}

TEST_F(FetcherTest, CacheKeyHoldsLimitTimeoutAndExactURL) {
  server.get("/page", FakeReply::text("page"));
  Fetcher f;
  f.get(server.url("/page"));
  f.get(server.url("/page"));
  EXPECT_EQ(server.count("GET", "/page"), 1u);
  f.getLimit(server.url("/page"), 1000);
  EXPECT_EQ(server.count("GET", "/page"), 2u);
  f.getLimitTimeout(server.url("/page"), 1000, 10s);
  EXPECT_EQ(server.count("GET", "/page"), 3u);
  f.get(server.url("/page?"));
  EXPECT_EQ(server.count("GET", "/page"), 4u);
  Fetcher other;
  other.get(server.url("/page"));
  EXPECT_EQ(server.count("GET", "/page"), 5u);
  EXPECT_EQ(fetchCacheKey("https://x/y", 31'457'280, 45s), "31457280|45000000000|https://x/y");
}

TEST_F(FetcherTest, ConcurrentCallersShareOneTransfer) {
  FakeReply slow = FakeReply::text("shared page");
  slow.delay = 300ms;
  server.get("/shared", slow);
  Fetcher f;
  std::vector<std::future<FetchReply>> callers;
  for (int i = 0; i < 8; ++i)
    callers.push_back(std::async(std::launch::async, [&] { return f.get(server.url("/shared")); }));
  std::vector<FetchReply> replies;
  for (auto& c : callers) replies.push_back(c.get());
  EXPECT_EQ(server.count("GET", "/shared"), 1u);
  for (const FetchReply& r : replies) {
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.get(), replies[0].body.get()) << "the body is shared, not copied";
  }
  EXPECT_EQ(f.get(server.url("/shared")).body.get(), replies[0].body.get());
  EXPECT_EQ(server.count("GET", "/shared"), 1u);
}

// The time-out leaves a busy machine ample time to start the second caller
// while the first one's transfer is still in flight.
TEST_F(FetcherTest, WaitersGetTheSendersFailure) {
  FakeReply stuck = FakeReply::text("late");
  stuck.held = true;
  server.get("/stuck", stuck);
  Fetcher f;
  auto call = [&] { return f.getLimitTimeout(server.url("/stuck"), 1000, 5s); };
  auto first = std::async(std::launch::async, call);
  ASSERT_TRUE(server.waitForRequests(1, 60s));
  auto second = std::async(std::launch::async, call);
  FetchReply a = first.get();
  FetchReply b = second.get();
  ASSERT_TRUE(a.failed());
  ASSERT_TRUE(b.failed());
  EXPECT_TRUE(a.error->isDeadline()) << a.error->text();
  EXPECT_EQ(a.error->text(), b.error->text());
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(server.count("GET", "/stuck"), 1u);
}

TEST_F(FetcherTest, CancellationEndsASlowTransferQuickly) {
  FakeReply slow = FakeReply::text("never");
  slow.held = true;
  server.get("/slow", slow);
  server.get("/fast", FakeReply::text("fast"));
  std::stop_source stop;
  Fetcher f(Context(stop.get_token()));
  auto pending = std::async(std::launch::async, [&] { return f.get(server.url("/slow")); });
  ASSERT_TRUE(server.waitForRequests(1, 60s));
  stop.request_stop();
  // Only the cancellation can end the held transfer.
  ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
  FetchReply r = pending.get();
  ASSERT_TRUE(r.failed());
  EXPECT_TRUE(r.error->isCancelled()) << r.error->text();
  EXPECT_EQ(r.status, 0);

  FetchReply after = f.get(server.url("/fast"));
  ASSERT_TRUE(after.failed());
  EXPECT_TRUE(after.error->isCancelled());
  EXPECT_EQ(server.count("GET", "/fast"), 0u);
}

TEST_F(FetcherTest, CallContextNarrowsTheFetchersContext) {
  FakeReply slow = FakeReply::text("late");
  slow.held = true;
  server.get("/slow", slow);
  Fetcher f;
  FetchReply r = f.get(Context().withTimeout(300ms), server.url("/slow"));
  ASSERT_TRUE(r.failed());
  EXPECT_TRUE(r.error->isDeadline()) << r.error->text();

  std::stop_source stop;
  stop.request_stop();
  FetchReply cancelled = f.get(Context(stop.get_token()), server.url("/slow"));
  ASSERT_TRUE(cancelled.failed());
  EXPECT_TRUE(cancelled.error->isCancelled());
}

TEST_F(FetcherTest, TimeoutFailsWithDeadlineAndCachesNothing) {
  FakeReply slow = FakeReply::text("late");
  slow.held = true;
  server.get("/slow", slow);
  Fetcher f;
  FetchReply r = f.getLimitTimeout(server.url("/slow"), 1000, 200ms);
  ASSERT_TRUE(r.failed());
  EXPECT_TRUE(r.error->isDeadline()) << r.error->text();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.text().empty());
}

TEST_F(FetcherTest, FollowsTenRedirectsAndRefusesTheEleventh) {
  for (int i = 0; i < 11; ++i)
    server.redirect("/hop/" + std::to_string(i), "/hop/" + std::to_string(i + 1));
  server.get("/hop/11", FakeReply::text("arrived"));
  Fetcher f;
  FetchReply ten = f.get(server.url("/hop/1"));
  ASSERT_FALSE(ten.failed()) << ten.error->text();
  EXPECT_EQ(ten.text(), "arrived");
  FetchReply eleven = f.get(server.url("/hop/0"));
  ASSERT_TRUE(eleven.failed());
  EXPECT_EQ(eleven.status, 0);
  EXPECT_TRUE(eleven.text().empty());
}

TEST_F(FetcherTest, RefusesSchemesOtherThanHttpAndHttps) {
  server.redirect("/to-file", "file:///etc/passwd");
  server.redirect("/to-ftp", "ftp://127.0.0.1/x");
  Fetcher f;
  for (std::string url : {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
                          std::string("gopher://127.0.0.1/"), server.url("/to-file"),
                          server.url("/to-ftp"), std::string("not a url"), std::string("")}) {
    SCOPED_TRACE(url);
    FetchReply r = f.get(url);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.text().empty());
  }
  EXPECT_EQ(f.postJSON("file:///etc/passwd", "{}").status, 0);
}

TEST_F(FetcherTest, ErrorTextsNameSchemeHostAndPathButNoQuery) {
  FakeReply cut = FakeReply::text("0123456789");
  cut.cutAfter = 2;
  server.get("/cut", cut);
  FakeReply slow = FakeReply::text("late");
  slow.held = true;
  server.get("/slow", slow);
  std::string refused = "http://127.0.0.1:" + std::to_string(fake::closedPort());
  struct Case {
    std::string url;
    std::string named;
  };
  const Case cases[] = {
      {refused + "/api/x?api_key=SECRET", refused + "/api/x"},
      {server.url("/cut?api_key=SECRET#frag"), server.url("/cut")},
      {server.url("/slow?api_key=SECRET"), server.url("/slow")},
      {"http://user:SECRET@127.0.0.1:1/p?api_key=SECRET", "http://127.0.0.1:1/p"},
  };
  Fetcher f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    FetchReply r = f.getLimitTimeout(c.url, 1000, 300ms);
    ASSERT_TRUE(r.failed());
    EXPECT_NE(r.error->text().find(c.named), std::string::npos) << r.error->text();
    EXPECT_EQ(r.error->text().find("SECRET"), std::string::npos) << r.error->text();
  }
}

TEST_F(FetcherTest, RefusedConnectionIsAnErrorWithStatusZero) {
  Fetcher f;
  FetchReply r = f.get("http://127.0.0.1:" + std::to_string(fake::closedPort()) + "/");
  ASSERT_TRUE(r.failed());
  EXPECT_FALSE(r.error->isCancelled());
  EXPECT_EQ(r.status, 0);
}

TEST_F(FetcherTest, DecodesGzipIncludingSeveralMembers) {
  FakeReply one = FakeReply::text("hello gzip");
  one.gzip = true;
  server.get("/one", one);
  FakeReply two = FakeReply::text(fake::gzipEncode("first ") + fake::gzipEncode("second"));
  two.headers.emplace_back("Content-Encoding", "gzip");
  server.get("/two", two);
  FakeReply bad = FakeReply::text("this is not gzip at all");
  bad.headers.emplace_back("Content-Encoding", "gzip");
  server.get("/bad", bad);
  FakeReply truncated = FakeReply::text(fake::gzipEncode(std::string(5000, 'z')).substr(0, 30));
  truncated.headers.emplace_back("Content-Encoding", "gzip");
  server.get("/truncated", truncated);

  Fetcher f;
  EXPECT_EQ(f.get(server.url("/one")).text(), "hello gzip");
  EXPECT_EQ(f.get(server.url("/two")).text(), "first second");
  EXPECT_TRUE(f.get(server.url("/bad")).failed());
  FetchReply cut = f.get(server.url("/truncated"));
  ASSERT_TRUE(cut.failed());
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(server.requests().front().header("Accept-Encoding"), "gzip");
}

TEST_F(FetcherTest, SendsTheFixedHeaders) {
  server.get("/page", FakeReply::text("page"));
  server.on("POST", "/api", FakeReply::json("{\"ok\":true}"));
  Fetcher f;
  f.get(server.url("/page"));
  FetchReply posted = f.postJSON(server.url("/api?key=1"), R"({"keyword":"grid"})");
  ASSERT_FALSE(posted.failed());
  EXPECT_EQ(posted.text(), "{\"ok\":true}");

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("User-Agent"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Orvanta/2.2.86");
  EXPECT_EQ(
      seen[0].header("Accept"),
      "text/html,application/xhtml+xml,application/xml,text/csv,application/rss+xml,*/*;q=0.8");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].query, "key=1");
  EXPECT_EQ(seen[1].header("User-Agent"), "Orvanta/2.2.86");
  EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[1].header("Accept"), "application/json");
  EXPECT_EQ(seen[1].body, R"({"keyword":"grid"})");
}

TEST_F(FetcherTest, PostIsNeverCachedAndAnyStatusIsAReply) {
  server.on("POST", "/api", FakeReply::json("{\"error\":\"busy\"}", 503));
  Fetcher f;
  for (int i = 0; i < 2; ++i) {
    FetchReply r = f.postJSON(server.url("/api"), "{}");
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(r.status, 503);
  }
  EXPECT_EQ(server.count("POST", "/api"), 2u);
}

TEST_F(FetcherTest, KeepsCookiesForTheFetchersLife) {
  FakeReply login = FakeReply::text("welcome");
  login.headers.emplace_back("Set-Cookie", "session=abc; Path=/");
  server.get("/login", login);
  server.get("/page", FakeReply::text("page"));
  {
    Fetcher f;
    f.get(server.url("/login"));
    f.get(server.url("/page"));
  }
  Fetcher fresh;
  fresh.get(server.url("/page?again"));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].header("Cookie"), "session=abc");
  EXPECT_EQ(seen[2].header("Cookie"), "");
}

TEST_F(FetcherTest, ReusesIdleConnectionsWithinOneFetcher) {
  server.get("/a", FakeReply::text("a"));
  server.get("/b", FakeReply::text("b"));
  Fetcher f;
  f.get(server.url("/a"));
  f.get(server.url("/b"));
  Fetcher other;
  other.get(server.url("/a"));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
  EXPECT_NE(seen[0].remotePort, seen[2].remotePort);
}

TEST_F(FetcherTest, IgnoresProxySettingsOfTheEnvironment) {
  std::string nowhere = "http://127.0.0.1:" + std::to_string(fake::closedPort());
  setenv("http_proxy", nowhere.c_str(), 1);
  setenv("HTTP_PROXY", nowhere.c_str(), 1);
  server.get("/direct", FakeReply::text("direct"));
  Fetcher f;
  FetchReply r = f.get(server.url("/direct"));
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  ASSERT_FALSE(r.failed()) << r.error->text();
  EXPECT_EQ(r.text(), "direct");
}

TEST(FetcherOpenAlexKey, CapturedWhenTheFetcherIsMade) {
  setConfiguredKey(ApiKey::OpenAlex, "  key-one \n");
  Fetcher f;
  setConfiguredKey(ApiKey::OpenAlex, "key-two");
  Fetcher g;
  setConfiguredKey(ApiKey::OpenAlex, "");
  Fetcher none;
  EXPECT_EQ(f.openAlexKey(), "key-one");
  EXPECT_EQ(g.openAlexKey(), "key-two");
  EXPECT_EQ(none.openAlexKey(), "");
}

TEST(FetcherCorpusTable, OneEntryPerKeyForTheFetchersLife) {
  struct Entry {
    int fills = 0;
  };
  Fetcher f;
  auto a = f.crossrefCorpusEntry<Entry>("qru");
  a->fills = 3;
  EXPECT_EQ(f.crossrefCorpusEntry<Entry>("qru").get(), a.get());
  EXPECT_EQ(f.crossrefCorpusEntry<Entry>("other")->fills, 0);
  Fetcher g;
  EXPECT_EQ(g.crossrefCorpusEntry<Entry>("qru")->fills, 0);
}

}  // namespace
}  // namespace orvanta
