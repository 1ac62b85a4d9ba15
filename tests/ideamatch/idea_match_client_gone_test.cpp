// A page that closes while its idea match runs: the server notices the closed
// connection and ends the job as cancelled.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/http_server.hpp"
#include "core/jobs.hpp"
#include "core/router.hpp"
#include "ideamatch/idea_fixture.hpp"
#include "ideamatch/idea_match_route.hpp"
#include "ideamatch/program_memory.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// Opens a loopback connection; the caller owns the descriptor and must close it. A failed connect
// is reported with EXPECT because ASSERT needs a function that returns void, so the descriptor is
// returned either way.
int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  return fd;
}

// Copies the record under a shared lock, so the test never reads it half written by the job.
Progress progressOf(App& app) {
  std::shared_lock lock(app.mu);
  return app.progress;
}

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit) {
  // The condition is tested before the deadline, so one that already holds succeeds without
  // sleeping. The steady clock keeps the limit unaffected by changes to the system time.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(IdeaMatchClientGone, ClosedConnectionCancelsTheJob) {
  test_support::TempDir dir;
  App app;
  app.dataDir = dir.str();
  app.statePath = dir / "state.json";
  app.state = test_support::ideaState();

  // The award search holds the match until its context is cancelled.
  std::atomic<bool> searching = false;
  // Runs on a server thread, hence the atomic flag: once it is set, the match is known to be
  // inside the search.
  ideaMatchFetchNSFAwardMemory = [&](const Context& ctx, std::string_view) {
    searching = true;
    sleepFor(ctx, 300s);
    return ideaMatchAwardMemoryFetchResult{};
  };

  Router router;
  router.handle("/api/idea-match",
                [&app](const Request& req, Reply& reply) { handleIdeaMatch(app, req, reply); });
  HttpServer server(router);
  // Port 0 lets the system choose a free port, which the request and the client then use.
  const int port = server.bind(0).value();
  std::thread serving([&] { (void)server.serve(); });

  // The abstract goes in unescaped, which works only while it holds no quotes, backslashes or line
  // breaks.
  const std::string body =
      R"({"useNsfAwardMemory":true,"abstract":")" + test_support::kIdeaAbstract + R"("})";
  const std::string request =
      "POST /api/idea-match HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  const int client = connectTo(port);
  ASSERT_EQ(::send(client, request.data(), request.size(), 0),
            static_cast<ssize_t>(request.size()));
  ASSERT_TRUE(waitFor([&] { return searching.load(); }, 60s));
  EXPECT_TRUE(progressOf(app).Running);

  // Only the cancellation ends the held search within the wait.
  ::close(client);
  EXPECT_TRUE(waitFor([&] { return !progressOf(app).Running; }, 60s));
  const Progress p = progressOf(app);
  EXPECT_EQ(p.Stage, "Idea Match cancelled");
  EXPECT_EQ(p.Error, "");

  // Stopping comes first, since the join waits for serve to return.
  server.stop();
  serving.join();
  // The earlier hook refers to a local flag, so it must be replaced before that flag goes out of
  // scope.
  ideaMatchFetchNSFAwardMemory = [](const Context&, std::string_view) {
    return ideaMatchAwardMemoryFetchResult{};
  };
}

}  // namespace
}  // namespace orvanta
