#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/browser_lifecycle.hpp"
#include "core/http_server.hpp"
#include "core/instance_check.hpp"
#include "core/runtime_files.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::readFile;
using test_support::TempDir;

TEST(BrowserLifecycle, ShutdownDueBoundaries) {
  // One hour rather than zero, because a default time point is used below to mean that no close
  // was asked for.
  BootClock::time_point t0(std::chrono::hours(1));
  struct Case {
    const char* name;
    bool stop;
    BootClock::time_point closeAt;
    // Counted from t0, not from closeAt. In the last row the gap back to the zero time point is
    // 3660 s, far over 20 s, and the answer must still be false.
    BootClock::duration later;
    bool due;
  } cases[] = {
      {"exactly 20 s", true, t0, 20s, true},
      {"just under 20 s", true, t0, 19999ms, false},
      {"setting off", false, t0, 60s, false},
      {"no close request", true, BootClock::time_point{}, 60s, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(browserCloseShutdownDue(c.stop, c.closeAt, t0 + c.later), c.due) << c.name;
  }
}

TEST(BrowserLifecycle, ResumeNeedsAGapOfMoreThanTenSeconds) {
  BootClock::time_point t0(std::chrono::hours(1));
  // A gap of exactly 10 s is not a resume; one millisecond more is.
  EXPECT_FALSE(browserLifecycleLooksResumed(t0, t0 + 10s));
  EXPECT_TRUE(browserLifecycleLooksResumed(t0, t0 + 10001ms));
  // A zero first time means there is no earlier reading, so the hour up to t0 must not count as a
  // gap.
  EXPECT_FALSE(browserLifecycleLooksResumed(BootClock::time_point{}, t0));
}

TEST(RuntimeFiles, ExactBytes) {
  TempDir dir;
  writeRuntimeFiles(dir.str(), "http://127.0.0.1:8765/");
  EXPECT_EQ(readFile(dir.path() / "runtime_url.txt"), "http://127.0.0.1:8765/");
  // The shortcut has CRLF line ends and the note below has bare LF; comparing whole strings
  // catches a change in either.
  EXPECT_EQ(readFile(dir.path() / "OPEN_ORVANTA.url"),
            "[InternetShortcut]\r\nURL=http://127.0.0.1:8765/\r\n");
  EXPECT_EQ(readFile(dir.path() / "OPEN_ORVANTA.txt"),
            "Orvanta is running at:\nhttp://127.0.0.1:8765/\n");
  EXPECT_EQ(readRuntimeURL(dir.str()), "http://127.0.0.1:8765/");
  cleanupRuntimeFiles(dir.str());
  EXPECT_FALSE(fs::exists(dir.path() / "runtime_url.txt"));
  // A missing file reads as an empty string, not as an error.
  EXPECT_EQ(readRuntimeURL(dir.str()), "");
}

// After a stop the two files a user opens stay, and say so: the note tells
// how to start the program again, the shortcut opens the note.
TEST(RuntimeFiles, AfterAStopTheySayThatOrvantaHasStopped) {
  TempDir dir;
  // The space forces escaping: "my data" on disk must become "my%20data" in the file URL.
  const fs::path data = dir.path() / "my data";
  fs::create_directories(data);
  // The running-state files come first, so the stop has to replace two of them and remove
  // runtime_url.txt.
  writeRuntimeFiles(data.string(), "http://127.0.0.1:8765/");
  writeStoppedRuntimeFiles(data.string(), "/opt/orvanta/orvanta");
  EXPECT_FALSE(fs::exists(data / "runtime_url.txt"));
  EXPECT_EQ(readFile(data / "OPEN_ORVANTA.txt"),
            "Orvanta has stopped.\nTo start it again, run:\n/opt/orvanta/orvanta\n");
  std::string folderURL = "file://" + dir.str() + "/my%20data";
  EXPECT_EQ(readFile(data / "OPEN_ORVANTA.url"),
            "[InternetShortcut]\r\nURL=" + folderURL + "/OPEN_ORVANTA.txt\r\n");

  // With no program path to print, the note falls back to general wording. This call also
  // overwrites the note from the stop above.
  writeStoppedRuntimeFiles(data.string(), "");
  EXPECT_EQ(readFile(data / "OPEN_ORVANTA.txt"),
            "Orvanta has stopped.\nTo start it again, run the Orvanta program.\n");
}

// A stand-in for a running instance: answers /api/state with a large state
// member ahead of its instance id.
class FakeInstance {
 public:
  // A non-empty body is sent as it stands, and then id and stateBytes have no effect. Otherwise
  // the reply holds stateBytes letters and a nested "instanceId" ahead of the real one, which
  // catches a reader that takes the first match. busy delays each reply.
  explicit FakeInstance(std::string id, std::string body = "", size_t stateBytes = 64 << 10,
                        std::chrono::milliseconds busy = {}) {
    std::string reply = body.empty()
                            ? "{\"state\":{\"big\":\"" + std::string(stateBytes, 'x') +
                                  "\",\"instanceId\":\"nested\"},\"instanceId\":\"" + id + "\"}"
                            : body;
    // Captures copies, since the handler runs after the constructor's locals are gone.
    router_.handle("/api/state", [reply, busy](const Request&, Reply& r) {
      std::this_thread::sleep_for(busy);
      replyJSONText(r, reply);
    });
    server_ = std::make_unique<HttpServer>(router_);
    // Port 0 lets the system pick a free port. Binding before the thread starts means url() is
    // right as soon as the constructor returns.
    port_ = server_->bind(0).value();
    thread_ = std::thread([this] { (void)server_->serve(); });
  }
  ~FakeInstance() {
    // Stop before join: the thread ends only when serve() returns.
    server_->stop();
    thread_.join();
  }
  std::string url() const { return loopbackBaseURL(port_); }
  int port() const { return port_; }

 private:
  // Declared before the server built from it, so it is destroyed after the server.
  Router router_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  int port_ = 0;
};

// Retries because the serving thread may not be answering yet. The deadline is looked at between
// attempts, so an attempt under way can run past it.
bool waitForMatch(const std::string& url, const std::string& id) {
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (runningInstanceMatches(url, id)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(InstanceCheck, ReadsOnlyTheTopLevelInstanceID) {
  FakeInstance instance("abc123");
  // The value of "s" holds an escaped quote and ends in an escaped backslash. A reader that closes
  // the string at the wrong quote loses track of the nesting and may take "no" instead of "x1".
  FakeInstance escapes("", R"({"s":"a\"b\\","k":{"instanceId":"no"}, "instanceId" : "x1"})");
  EXPECT_TRUE(waitForMatch(instance.url(), "abc123"));
  EXPECT_TRUE(runningInstanceMatches(escapes.url(), "x1"));
  EXPECT_FALSE(runningInstanceMatches(instance.url(), "nested"));
  EXPECT_FALSE(runningInstanceMatches(instance.url(), "other"));
}

// A state reply of several megabytes still answers within the check's
// budget; sanitizer builds are too slow to say anything about that.
TEST(InstanceCheck, ASeveralMegabyteStateReplyStillMatches) {
#if defined(ORVANTA_SANITIZED)
  GTEST_SKIP() << "timing budget not meaningful under sanitizers";
#endif
  // 3 << 20 is 3,145,728 letters ahead of the id. Retrying does not help a slow check, as each
  // attempt starts over and must get through the reply by itself.
  FakeInstance instance("abc123", "", 3 << 20);
  EXPECT_TRUE(waitForMatch(instance.url(), "abc123"));
}

// A copy busy encoding a large state answers late; it is still this program.
TEST(InstanceCheck, ALateReplyStillMatches) {
  // Called once without retries, so this single check has to outlast the 1.5 s delay.
  FakeInstance instance("abc123", "", 64 << 10, 1500ms);
  EXPECT_TRUE(runningInstanceMatches(instance.url(), "abc123"));
}

TEST(InstanceCheck, RefusesWhatIsNotThisProgram) {
  FakeInstance notJSON("", "hello");
  FakeInstance emptyID("", "{\"instanceId\":\"\"}");
  // The brace inside the string must not close the object, and the number 12 must not match the
  // text "12".
  FakeInstance notText("", "{\"a\":[1,{\"b\":\"}\"}],\"instanceId\":12}");
  // The very same 300 letters are asked for below, so it is the length that gets this id refused.
  FakeInstance tooLong("", "{\"instanceId\":\"" + std::string(300, 'a') + "\"}");
  // The outer object is never closed.
  FakeInstance unfinished("", "{\"state\":{\"x\":\"y\"}");
  EXPECT_FALSE(runningInstanceMatches(notJSON.url(), ""));
  EXPECT_FALSE(runningInstanceMatches(emptyID.url(), ""));
  EXPECT_FALSE(runningInstanceMatches(notText.url(), "12"));
  EXPECT_FALSE(runningInstanceMatches(tooLong.url(), std::string(300, 'a')));
  EXPECT_FALSE(runningInstanceMatches(unfinished.url(), "y"));
  int closedPort = notJSON.port();
  {
    // Binding and then dropping a probe yields a port number that was free a moment ago, so
    // nothing should answer there.
    Router r;
    HttpServer probe(r);
    closedPort = probe.bind(0).value();
  }
  EXPECT_FALSE(runningInstanceMatches(loopbackBaseURL(closedPort), "x"));
}

TEST(LocalListener, HandsOverToTheInstanceNamedByTheRuntimeFile) {
  TempDir dir;
  FakeInstance instance("me");
  ASSERT_TRUE(waitForMatch(instance.url(), "me"));
  // The line break added here must be trimmed: the base URL expected below has none.
  writeTextFile((dir.path() / "runtime_url.txt").string(), instance.url() + "\n");
  Router r;
  HttpServer server(r);
  auto got = acquireLocalListenerAt(server, dir.str(), "me", instance.port());
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->existingInstance);
  EXPECT_EQ(got->baseURL, instance.url());
}

TEST(LocalListener, StaleRuntimeFileIsRemovedAndABusyForeignPortAvoided) {
  TempDir dir;
  FakeInstance foreign("someone-else");
  ASSERT_TRUE(waitForMatch(foreign.url(), "someone-else"));
  // Nothing is expected to answer on port 1, which makes this file stale.
  writeTextFile((dir.path() / "runtime_url.txt").string(), "http://127.0.0.1:1/");
  Router r;
  HttpServer server(r);
  // The preferred port is taken by a server with another id, so the listener has to bind elsewhere
  // and report that port.
  auto got = acquireLocalListenerAt(server, dir.str(), "me", foreign.port());
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->existingInstance);
  EXPECT_NE(got->baseURL, foreign.url());
  EXPECT_EQ(got->baseURL, loopbackBaseURL(server.port()));
  EXPECT_FALSE(fs::exists(dir.path() / "runtime_url.txt"));
}

TEST(LocalListener, PreferredPortHeldByThisProgramIsAnInstance) {
  TempDir dir;
  FakeInstance instance("me");
  ASSERT_TRUE(waitForMatch(instance.url(), "me"));
  Router r;
  HttpServer server(r);
  // There is no runtime file here, so only the answer on the preferred port can reveal the
  // instance.
  auto got = acquireLocalListenerAt(server, dir.str(), "me", instance.port());
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->existingInstance);
  EXPECT_EQ(got->baseURL, instance.url());
}

}  // namespace
}  // namespace orvanta
