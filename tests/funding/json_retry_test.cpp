/*
 * Runs getJSONRetry and postJSONRetry against a local fake server and pins which failures are
 * tried again, how long each pause is and what error comes back. The fixture swaps the real pause
 * for a hook that only notes its length, so nothing sleeps between attempts. The tests then
 * compare the noted pauses, the request count and the error or the answer read.
 */
#include "funding/json_retry.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "sources/fetcher.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using fake::FakeReply;
using fake::FakeServer;

struct Answer {
  std::string value;
};

// Judges a body by its first bytes alone and keeps all of it, so a good answer compares equal to
// the raw JSON text, not to the number inside.
Status readAnswer(const std::string& body, Answer& out) {
  if (body.rfind("{\"value\":", 0) != 0) return fail("decode: not an answer");
  out.value = body;
  return {};
}

class JSONRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setJSONRetryWaitForTesting([this](const Context& ctx, std::chrono::nanoseconds d) {
      waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
      // Stopping inside the pause puts the cancellation between the first reply and a second
      // request; the false returned below then ends the retries.
      if (cancelOnWait) stop.request_stop();
      return !ctx.cancelled();
    });
  }
  // The hook captures this fixture, so it has to go before the fixture is destroyed.
  void TearDown() override { setJSONRetryWaitForTesting(nullptr); }

  Status get(Fetcher& fetcher) {
    return getJSONRetry(fetcher, server.url("/a"),
                        [this](const std::string& b) { return readAnswer(b, answer); });
  }
  Status post(Fetcher& fetcher) {
    return postJSONRetry(fetcher, server.url("/a"), "{}",
                         [this](const std::string& b) { return readAnswer(b, answer); });
  }

  FakeServer server;
  std::stop_source stop;
  bool cancelOnWait = false;
  std::vector<long long> waits;
  Answer answer;
};

TEST_F(JSONRetryTest, GetRetryTable) {
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    std::string error;  // empty: success
    std::vector<long long> waits;
    size_t requests;
  };
  // A lasting failure gives three requests and three pauses, the 3600 ms one after the final
  // request. A lone reply in a sequence answers repeated requests too.
  const std::vector<Case> cases = {
      {"404 fails at once", {FakeReply::text("gone", 404)}, "HTTP 404", {}, 1},
      {"503 three times", {FakeReply::text("busy", 503)}, "HTTP 503", {1200, 2400, 3600}, 3},
      {"429 then 200", {FakeReply::text("", 429), FakeReply::json("{\"value\":1}")}, "", {1200}, 2},
      // The fetcher caches every 2xx body: the retry must fetch a new copy.
      {"bad body then good",
       {FakeReply::json("<html>"), FakeReply::json("{\"value\":2}")},
       "",
       {1200},
       2},
      {"bad body three times",
       {FakeReply::json("<html>")},
       "decode: not an answer",
       {1200, 2400, 3600},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.onSequence("GET", "/a", c.replies);
    server.clearRequests();
    waits.clear();
    // A new Fetcher for each case keeps a body cached by an earlier case from answering for the
    // same URL.
    Fetcher fetcher;
    Status s = get(fetcher);
    if (c.error.empty()) {
      EXPECT_TRUE(s.has_value()) << s.error().text();
    } else {
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().text(), c.error);
    }
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(server.count("GET", "/a"), c.requests);
  }
}

TEST_F(JSONRetryTest, TransportErrorIsRetried) {
  Fetcher fetcher;
  // The reader accepts any body, so only the failed connection can cause the pauses.
  Status s = getJSONRetry(fetcher, "http://127.0.0.1:" + std::to_string(fake::closedPort()) + "/a",
                          [](const std::string&) { return Status{}; });
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(waits, (std::vector<long long>{1200, 2400, 3600}));
}

TEST_F(JSONRetryTest, PostErrorCarriesTrimmedBody) {
  server.on("POST", "/a", FakeReply::text("  bad criteria \n", 400));
  Fetcher fetcher;
  Status s = post(fetcher);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().text(), "HTTP 400: bad criteria");
  EXPECT_TRUE(waits.empty());

  // Unlike the 400 above, a 500 is tried again.
  server.onSequence("POST", "/a", {FakeReply::text("x", 500), FakeReply::json("{\"value\":3}")});
  ASSERT_TRUE(post(fetcher).has_value());
  EXPECT_EQ(answer.value, "{\"value\":3}");
}

TEST_F(JSONRetryTest, CancelDuringWaitReturnsAtOnce) {
  server.get("/a", FakeReply::text("busy", 503));
  cancelOnWait = true;
  Fetcher fetcher(Context(stop.get_token()));
  Status s = get(fetcher);
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(s.error().isCancelled());
  EXPECT_EQ(server.count("GET", "/a"), 1u);
}

}  // namespace
}  // namespace orvanta
