/*
 * Checks the program's HTTP routes end to end: a real server on a loopback port answers an HTTP
 * client while the tests inspect the same App object in memory and the files it writes. The Routes
 * fixture loads the App, registers the route table, starts the server on its own thread and waits
 * for a first answer; teardown stops the server before joining that thread. The internet probe and
 * the exit callback are replaced by counters, so a test can tell whether a request went out or
 * ended the program. Because handlers run off the test's thread, tests take the App's mutex around
 * job and browser state, and release it before sending.
 */
#include "app/routes.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <simdjson.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/load_app.hpp"
#include "app/web_assets.hpp"
#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/http_server.hpp"
#include "core/runtime_files.hpp"
#include "core/state_json.hpp"
#include "core/state_store.hpp"
#include "support/gunzip.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

// Polls a condition until it holds or a minute has passed.
bool waitUntil(const std::function<bool()>& condition) {
  // The steady clock keeps running while the fixture pins the program's own clock, so the wait can
  // still time out.
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    // The deadline is looked at only after the condition has failed, so the condition is tried at
    // least once, and a slow check that succeeds past the minute still counts.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// What the shutdown route's exit callback saw. Shared with the callback's own
// thread, which may outlive a failed test.
struct ExitRecord {
  // The callback raises this last. A test that has seen it above zero can therefore rely on the
  // other two members being filled in.
  std::atomic<int> calls = 0;
  std::atomic<bool> runtimeFileGone = false;
  // Not atomic: it is written before calls goes up, and must be read only after calls has been
  // seen above zero.
  std::chrono::steady_clock::time_point at{};
};

// Returns the outermost member names in the order they stand in the text, so that comparing two
// lists also checks order and count. Text that does not parse, or is not an object, gives an empty
// list.
std::vector<std::string> topLevelKeys(const std::string& json) {
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  std::vector<std::string> keys;
  if (parser.parse(json).get_object().get(object)) return keys;
  // Each key is copied into a string of its own, because the parsed keys point into memory owned
  // by the parser, which ends with this function.
  for (auto field : object) keys.emplace_back(field.key);
  return keys;
}

// The program's route table served by the real server on a free port, over
// an App loaded from a fresh data folder at a pinned time.
class Routes : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2025-03-04 15:05:00 UTC, 09:05 in the tests' zone.
    clock::setFixed(TimePoint(std::chrono::seconds(1741100700)));
    fs::create_directories(dataDir());
    app_ = loadAppFrom({dataDir(), dir_ / "orvanta", ""});
    app_->internetProbe = [this](const Context&) {
      ++probes_;
      return ProbeVerdict{false, "no route"};
    };
    // The callback holds its own share of the record and a copy of the folder path instead of the
    // fixture pointer, since it may run after the fixture is gone.
    registerRoutes(*app_, router_, [record = exit_, data = dataDir()] {
      // The file check and the time come before the count, because the count is the signal a
      // waiting test looks for.
      record->runtimeFileGone = !fs::exists(fs::path(data) / kRuntimeURLFile);
      record->at = std::chrono::steady_clock::now();
      ++record->calls;
    });
    server_ = std::make_unique<HttpServer>(router_);
    // Port 0 lets the system pick a free one. The real number is known only after this call, and
    // both the base URL and the client need it.
    auto port = server_->bind(0);
    ASSERT_TRUE(port.has_value()) << port.error().text();
    port_ = *port;
    // Set before the serving thread starts, so no handler can read it while it is being written.
    app_->baseURL = loopbackBaseURL(port_);
    // serve() keeps its thread busy until stop() is called, which is why it cannot run on the
    // test's own thread.
    thread_ = std::thread([this] { (void)server_->serve(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(60, 0);  // a busy machine answers late
    // Any HTTP answer ends the wait, whatever its status; only a failed connection or exchange is
    // tried again. Without this a test's first request could arrive before the server is serving.
    ASSERT_TRUE(waitUntil([this] { return static_cast<bool>(client_->Get("/favicon.png")); }));
  }

  void TearDown() override {
    // stop() has to come before join(), or the join would wait for a serve() that has not been
    // told to end.
    server_->stop();
    // The thread was never started if setup gave up at the bind, and joining such a thread is an
    // error.
    if (thread_.joinable()) thread_.join();
    // The pinned time is shared by the whole process, so it is released here for whatever test
    // runs next.
    clock::clearFixed();
  }

  std::string dataDir() const { return dir_ / "data"; }
  std::string reportsDir() const { return dir_ / "data/reports"; }

  // Picks the client call by method name. The body travels only with POST, PUT, PATCH and DELETE
  // and is ignored for the others; a name that matches none of the tests above the last line is
  // sent as DELETE.
  httplib::Result send(const std::string& method, const std::string& path,
                       const std::string& body = "", const httplib::Headers& headers = {}) {
    if (method == "GET") return client_->Get(path.c_str(), headers);
    if (method == "HEAD") return client_->Head(path.c_str(), headers);
    if (method == "OPTIONS") return client_->Options(path.c_str(), headers);
    if (method == "POST") return client_->Post(path.c_str(), headers, body, "application/json");
    if (method == "PUT") return client_->Put(path.c_str(), headers, body, "application/json");
    if (method == "PATCH") return client_->Patch(path.c_str(), headers, body, "application/json");
    return client_->Delete(path.c_str(), headers, body, "application/json");
  }

  httplib::Result post(const std::string& path, const std::string& body) {
    return send("POST", path, body);
  }

  // Makes every later save fail: the data folder becomes a plain file.
  void breakDataFolder() {
    // The folder has to go first, since a file cannot take the name of an existing folder. A test
    // undoes this by removing the file and creating the folder again.
    fs::remove_all(dataDir());
    writeFile(dataDir(), "not a folder");
  }

  // Members are destroyed in reverse order, so the temporary folder outlives the App, and the App
  // and the router outlive the server built on them.
  TempDir dir_;
  std::unique_ptr<App> app_;
  Router router_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
  // Atomic because the probe runs while a request is being handled, away from the thread that
  // reads the count.
  std::atomic<int> probes_ = 0;
  std::shared_ptr<ExitRecord> exit_ = std::make_shared<ExitRecord>();
};

// The text in what is added to a failure message to tell which reply broke the rule. This does not
// fit the page at "/", which is sent with no-cache instead of no-store.
void expectSecurityHeaders(const httplib::Response& res, const std::string& what) {
  EXPECT_EQ(res.get_header_value("X-Content-Type-Options"), "nosniff") << what;
  EXPECT_EQ(res.get_header_value("X-Frame-Options"), "DENY") << what;
  EXPECT_EQ(res.get_header_value("Cache-Control"), "no-store") << what;
}

TEST_F(Routes, PageLogoUnknownPathsAndRedirects) {
  auto page = send("GET", "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<html"), std::string::npos);

  auto logo = send("GET", "/favicon.png");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->status, 200);
  EXPECT_EQ(logo->get_header_value("Content-Type"), "image/png");
  // These eight bytes are the signature every PNG file begins with, so the body is the image
  // itself and not an error text.
  EXPECT_TRUE(logo->body.starts_with("\x89PNG\r\n\x1a\n"));
  // The count guards against the header being written twice, which reading its value alone would
  // not show.
  EXPECT_EQ(logo->get_header_value_count("Content-Length"), 1u);
  EXPECT_EQ(logo->get_header_value("Content-Length"), std::to_string(logo->body.size()));
  expectSecurityHeaders(*logo, "logo");

  // "/reportsx" only shares its first letters with the reports folder, so it must not be taken for
  // a path inside it.
  for (const char* path : {"/x", "/api/nothing", "/reportsx"}) {
    auto missing = send("GET", path);
    ASSERT_TRUE(missing) << path;
    EXPECT_EQ(missing->status, 404) << path;
    EXPECT_EQ(missing->body, "404 page not found\n") << path;
    EXPECT_EQ(missing->get_header_value("Content-Type"), "text/plain; charset=utf-8") << path;
    expectSecurityHeaders(*missing, path);
  }

  // Each path is answered with 301 and the cleaned path, and the query survives: "/reports?x=1"
  // becomes "/reports/?x=1". The client does not follow redirects by default, so the 301 itself
  // can be examined.
  struct Case {
    const char* name;
    const char* path;
    const char* location;
  } redirects[] = {
      {"folder without slash", "/reports", "/reports/"},
      {"query kept", "/reports?x=1", "/reports/?x=1"},
      {"doubled slash", "/api//state", "/api/state"},
      {"dot segment", "/api/./state", "/api/state"},
  };
  for (const auto& c : redirects) {
    auto moved = send("GET", c.path);
    ASSERT_TRUE(moved) << c.name;
    EXPECT_EQ(moved->status, 301) << c.name;
    EXPECT_EQ(moved->get_header_value("Location"), c.location) << c.name;
    expectSecurityHeaders(*moved, c.name);
  }
}

TEST_F(Routes, MethodRules) {
  // One row per request. A HEAD row expects an empty body even for a refusal, since a reply to
  // HEAD never carries one.
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* body;  // nullptr: not checked
  } cases[] = {
      {"GET", "/api/state", 200, nullptr},
      {"HEAD", "/api/state", 200, ""},
      {"PUT", "/api/state", 405, "GET required\n"},
      {"GET", "/api/heartbeat", 200, "{\"ok\":true}\n"},
      {"HEAD", "/api/heartbeat", 200, ""},
      {"DELETE", "/api/heartbeat", 200, "{\"ok\":true}\n"},
      {"GET", "/api/shutdown", 405, "POST required\n"},
      {"HEAD", "/api/progress", 200, ""},
      {"OPTIONS", "/api/state", 204, ""},
      {"OPTIONS", "/api/progress", 204, ""},
      {"OPTIONS", "/api/heartbeat", 204, ""},
      {"OPTIONS", "/api/shutdown", 204, ""},
      {"OPTIONS", "/api/funded-project", 204, ""},
      {"GET", "/api/funded-project", 405, "POST, PUT, or DELETE required\n"},
      {"POST", "/api/progress", 405, "GET required\n"},
      {"GET", "/api/match-threshold", 405, "POST required\n"},
      {"GET", "/api/browser-closing", 405, "POST required\n"},
      {"GET", "/api/stop-with-browser", 405, "POST required\n"},
      {"GET", "/api/cancel-work", 405, "POST required\n"},
      {"HEAD", "/api/cancel-expertise", 405, ""},
      {"POST", "/api/connectivity", 405, "GET required\n"},
      {"POST", "/api/local-ai/status", 405, "GET required\n"},
      {"GET", "/api/local-ai/prepare", 405, "POST required\n"},
      {"GET", "/api/local-ai/update", 405, "POST required\n"},
  };
  for (const auto& c : cases) {
    std::string name = std::string(c.method) + " " + c.path;
    auto res = send(c.method, c.path);
    ASSERT_TRUE(res) << name;
    EXPECT_EQ(res->status, c.status) << name;
    if (c.body) {
      EXPECT_EQ(res->body, c.body) << name;
    }
    expectSecurityHeaders(*res, name);
  }
  // The table holds a GET of the shutdown route and a POST of the connectivity route. Both zero
  // counts show that the refusal came before the handler did its work.
  EXPECT_EQ(exit_->calls, 0);
  EXPECT_EQ(probes_, 0) << "only the connectivity route probes, and it refused the method";
  auto options = send("OPTIONS", "/api/state");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->get_header_value("Allow"), "GET, HEAD, OPTIONS");
  // HTTP does not allow Content-Length on a 204, which has no body by definition.
  EXPECT_FALSE(options->has_header("Content-Length"));
}

// Every route of the table names what it allows when asked, and refuses
// every other method with 405 and the same list, before it does anything:
// a read-only route never serves its content to a POST, PUT, DELETE or PATCH.
TEST_F(Routes, EveryRouteRefusesTheMethodsItsAllowListLeavesOut) {
  fs::create_directories(reportsDir());
  writeFile(fs::path(reportsDir()) / "brief.html", "<p>brief</p>");
  // Keyed by the exact Allow text, so a route with a new combination of methods fails the lookup
  // below until its refusal text is added here.
  const std::map<std::string, std::string> refusals = {
      {"GET, HEAD, OPTIONS", "GET required\n"},
      {"POST, OPTIONS", "POST required\n"},
      {"POST, PUT, DELETE, OPTIONS", "POST, PUT, or DELETE required\n"},
  };
  // The paths come from the router itself, so a route added to the table is covered without
  // touching this test.
  std::vector<std::string> paths = router_.patterns();
  // A file inside the reports folder is served through a pattern and is not one itself, so it is
  // added by hand.
  paths.push_back("/reports/brief.html");
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto options = send("OPTIONS", path);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->status, 204);
    const std::string allow = options->get_header_value("Allow");
    // With an empty list the search below would find no method, and every one of them would be
    // taken for refused.
    ASSERT_FALSE(allow.empty());
    for (const char* method : {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH"}) {
      // Both sides are wrapped in separators so that only whole names match. For "POST, OPTIONS"
      // the text searched is ", POST, OPTIONS,": it holds ", POST," and POST is skipped, but not
      // ", PUT,", so PUT is sent and must be refused.
      if ((", " + allow + ",").find(std::string(", ") + method + ",") != std::string::npos) {
        continue;
      }
      SCOPED_TRACE(method);
      auto res = send(method, path, "{}");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 405);
      EXPECT_EQ(res->get_header_value("Allow"), allow);
      // The reply to HEAD has no body, so only its status and Allow header can be compared.
      if (std::string_view(method) != "HEAD") {
        ASSERT_TRUE(refusals.contains(allow)) << allow;
        EXPECT_EQ(res->body, refusals.at(allow));
      }
    }
  }
  EXPECT_EQ(exit_->calls, 0);
  EXPECT_EQ(probes_, 0);
}

TEST_F(Routes, MatchThresholdAcceptsFortyToEighty) {
  const std::string range = "strong-match threshold must be between 40 and 80\n";
  const std::string whole = "value must be a whole number between 40 and 80\n";
  // The rows run in order against one App, and stored is the value expected after the row, so a
  // refused row repeats the number left by the last accepted one: 80 is accepted, then 81 is
  // refused and 80 stays.
  struct Case {
    const char* name;
    const char* body;
    int status;
    // A missing or null member and text that is not JSON give "value required", and a value of the
    // wrong kind asks for a whole number. 18446744073709551616 is 2 to the 64th: whole, but too
    // large for 64 bits, so it falls under the range message. "VALUE" gets the whole-number reply,
    // which shows that the member name is matched without regard to case.
    std::string reply;
    std::int64_t stored;
  } cases[] = {
      {"40", R"({"value":40})", 200, "{\"ok\":true,\"value\":40}\n", 40},
      {"39", R"({"value":39})", 400, range, 40},
      {"80", R"({"value":80})", 200, "{\"ok\":true,\"value\":80}\n", 80},
      {"81", R"({"value":81})", 400, range, 80},
      {"-1", R"({"value":-1})", 400, range, 80},
      {"missing value", R"({"other":1})", 400, "value required\n", 80},
      {"null value", R"({"value":null})", 400, "value required\n", 80},
      {"empty object", "{}", 400, "value required\n", 80},
      {"a bare number", "50", 400, "value required\n", 80},
      {"value as text", R"({"value":"50"})", 400, whole, 80},
      {"fraction", R"({"value":50.5})", 400, whole, 80},
      {"boolean", R"({"value":true})", 400, whole, 80},
      {"list", R"({"value":[]})", 400, whole, 80},
      {"object", R"({"value":{}})", 400, whole, 80},
      {"text of a wrong value", R"({"VALUE":"fifty"})", 400, whole, 80},
      {"no body", "", 400, "value required\n", 80},
      {"not json", "fifty", 400, "value required\n", 80},
      {"beyond every number", R"({"value":1e999})", 400, "value is not a number\n", 80},
      {"NaN", R"({"value":NaN})", 400, "value is not a number\n", 80},
      {"-Infinity", R"({"value":-Infinity})", 400, "value is not a number\n", 80},
      {"past 64 bits", R"({"value":18446744073709551616})", 400, range, 80},
      {"first value only", R"({"value":55} {"value":99})", 200, "{\"ok\":true,\"value\":55}\n", 55},
  };
  for (const auto& c : cases) {
    auto res = post("/api/match-threshold", c.body);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    EXPECT_EQ(res->body, c.reply) << c.name;
    EXPECT_EQ(app_->state.StrongMatchThreshold, c.stored) << c.name;
    // The file is read after every row, so a refusal must leave the disk as untouched as the
    // memory. The first row is an accepted one, so a save has already happened by the time a
    // refusal is checked.
    std::string saved = readFile(fs::path(dataDir()) / "state.json");
    EXPECT_NE(saved.find("\"strongMatchThreshold\":" + std::to_string(c.stored)), std::string::npos)
        << c.name;
  }
}

TEST_F(Routes, BrowserCloseTimeIsSetOnlyWhileStopWithBrowserIsOn) {
  // Takes the lock for each reading, because handlers write the field on another thread. A default
  // time point stands for no close requested.
  auto closeTime = [this] {
    std::shared_lock lock(app_->mu);
    return app_->browserCloseRequestedAt;
  };
  ASSERT_TRUE(app_->state.StopWithBrowser);

  auto closing = post("/api/browser-closing", "bye");
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->body, "{\"ok\":true}\n");
  EXPECT_NE(closeTime(), BootClock::time_point{});

  // A page that still sends heartbeats is open, so the earlier closing notice no longer counts.
  ASSERT_TRUE(send("GET", "/api/heartbeat"));
  EXPECT_EQ(closeTime(), BootClock::time_point{}) << "a heartbeat clears it";

  // A close time is set again first; otherwise the check after the switch would pass with nothing
  // to clear.
  ASSERT_TRUE(post("/api/browser-closing", ""));
  ASSERT_NE(closeTime(), BootClock::time_point{});
  auto off = post("/api/stop-with-browser", R"({"enabled":false})");
  ASSERT_TRUE(off);
  EXPECT_EQ(off->status, 200);
  EXPECT_EQ(off->body, "{\"ok\":true,\"enabled\":false}\n");
  EXPECT_EQ(closeTime(), BootClock::time_point{}) << "turning it off clears it";
  EXPECT_NE(readFile(fs::path(dataDir()) / "state.json").find("\"stopWithBrowser\":false"),
            std::string::npos);

  ASSERT_TRUE(post("/api/browser-closing", ""));
  EXPECT_EQ(closeTime(), BootClock::time_point{}) << "off: a closing page is not remembered";

  auto on = post("/api/stop-with-browser", R"({"enabled":true})");
  ASSERT_TRUE(on);
  EXPECT_EQ(on->body, "{\"ok\":true,\"enabled\":true}\n");
  EXPECT_TRUE(app_->state.StopWithBrowser);
  EXPECT_NE(readFile(fs::path(dataDir()) / "state.json").find("\"stopWithBrowser\":true"),
            std::string::npos);
}

// A body that does not say what to set changes nothing: neither the setting
// nor the scheduled task.
TEST_F(Routes, SwitchRoutesRefuseABodyWithoutTheirMember) {
  // Text that is not JSON or a value that is not a boolean gives "bad json", while a missing or
  // null member gives "enabled required". "Enable" is not accepted for "enabled", and the number 1
  // is not accepted for true.
  struct Case {
    const char* body;
    const char* reply;
  } cases[] = {
      {"", "bad json\n"},
      {"on", "bad json\n"},
      {R"({"enabled":"yes"})", "bad json\n"},
      {R"({"enabled":1})", "bad json\n"},
      {"{}", "enabled required\n"},
      {R"({"Enable":false})", "enabled required\n"},
      {R"({"enabled":null})", "enabled required\n"},
  };
  for (const auto& c : cases) {
    for (const char* path : {"/api/stop-with-browser", "/api/scheduler"}) {
      auto res = post(path, c.body);
      ASSERT_TRUE(res) << path << " " << c.body;
      EXPECT_EQ(res->status, 400) << path << " " << c.body;
      EXPECT_EQ(res->body, c.reply) << path << " " << c.body;
    }
    // The setting starts as true, so a body wrongly read as false would show here.
    EXPECT_TRUE(app_->state.StopWithBrowser) << c.body;
  }
}

// The scheduler setting is saved before the task changes: a folder that
// refuses the save leaves the task and the setting as they were, and a task
// that cannot change takes the saved setting back.
TEST_F(Routes, SchedulerWithAFailedSaveLeavesTheTaskAlone) {
  fs::path bin = dir_.path() / "bin";
  fs::create_directories(bin);
  writeFile(bin / "crontab", "#!/bin/sh\necho \"$@\" >> '" + (dir_ / "crontab.log") + "'\n");
  fs::permissions(bin / "crontab", fs::perms::owner_all);
  std::string oldPath = std::getenv("PATH");
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

  breakDataFolder();
  auto refused = post("/api/scheduler", R"({"enabled":true})");
  // Here the data folder is still the plain file left by breakDataFolder, so it is removed as a
  // file before the folder comes back.
  fs::remove(dataDir());
  fs::create_directories(dataDir());
  auto enabled = post("/api/scheduler", R"({"enabled":true})");
  // From here on crontab fails and no longer logs, so the log keeps only the runs of the request
  // before.
  writeFile(bin / "crontab", "#!/bin/sh\nexit 1\n");
  auto taskRefused = post("/api/scheduler", R"({"enabled":false})");
  // Restored before the first assertion, because a failed ASSERT leaves the test at once and would
  // pass the changed path on to later tests.
  setenv("PATH", oldPath.c_str(), 1);

  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 500);
  EXPECT_TRUE(refused->body.starts_with("save state: ")) << refused->body;
  ASSERT_TRUE(enabled);
  EXPECT_EQ(enabled->body, "{\"ok\":true,\"enabled\":true}\n");
  // One successful change runs crontab twice: "-l" reads the present table and "-" installs the
  // new one from standard input. A run by the refused request would have added lines.
  EXPECT_EQ(readFile(dir_.path() / "crontab.log"), "-l\n-\n")
      << "only the good request ran crontab";
  ASSERT_TRUE(taskRefused);
  EXPECT_EQ(taskRefused->body, "{\"ok\":false,\"error\":\"crontab failed with exit status 1\"}\n");
  EXPECT_TRUE(app_->state.BackgroundEnabled) << "a task that could not change keeps the setting";
  // The file is checked as well as the memory: the false value was saved before the task was
  // tried, so taking it back needs a second write.
  EXPECT_TRUE(decodeState(readFile(fs::path(dataDir()) / "state.json")).value().BackgroundEnabled);
}

TEST_F(Routes, ShutdownSavesRepliesThenExitsAfterTheRuntimeFileIsGone) {
  // The callback later looks whether this file is gone, which proves something only if it was
  // there to begin with.
  writeTextFile(dataDir() + "/" + kRuntimeURLFile, app_->baseURL + "\n");
  {
    std::unique_lock lock(app_->mu);
    app_->state.StrongMatchThreshold = 77;  // an edit that only lives in memory so far
  }
  // Taken before the request goes out, so the measured time covers at least the delay between
  // accepting the shutdown and exiting.
  auto sent = std::chrono::steady_clock::now();
  auto res = post("/api/shutdown", "");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "{\"ok\":true}\n");
  // Read as soon as the reply is in, so the save must be finished before the route answers.
  EXPECT_NE(readFile(fs::path(dataDir()) / "state.json").find("\"strongMatchThreshold\":77"),
            std::string::npos);

  ASSERT_TRUE(waitUntil([this] { return exit_->calls > 0; }));
  // Exit is held back after the request. A test that wants to prove no exit happened has to wait
  // longer than this.
  EXPECT_GE(exit_->at - sent, 350ms);
  EXPECT_TRUE(exit_->runtimeFileGone);
  EXPECT_EQ(readFile(fs::path(dataDir()) / "OPEN_ORVANTA.txt"),
            "Orvanta has stopped.\nTo start it again, run:\n" + (dir_ / "orvanta") + "\n");
  // A little more time, so that a second call of the callback would be seen.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(exit_->calls, 1);
}

// A 500 means nothing changed: the edit is taken back before the reply, so
// a later good save does not write it either.
TEST_F(Routes, FailedSaveAfterAnEditIsReportedAndTakenBack) {
  breakDataFolder();
  // Saving directly yields the error text this system gives, so the replies below can be compared
  // with it without spelling out the message.
  auto direct = save(*app_);
  ASSERT_FALSE(direct.has_value());
  const std::string storageError = direct.error().text() + "\n";

  auto threshold = post("/api/match-threshold", R"({"value":70})");
  ASSERT_TRUE(threshold);
  EXPECT_EQ(threshold->status, 500);
  EXPECT_EQ(threshold->body, storageError);
  EXPECT_EQ(threshold->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  // 60 is the threshold of a fresh App, so the edit to 70 is gone from memory.
  EXPECT_EQ(app_->state.StrongMatchThreshold, 60);

  auto stop = post("/api/stop-with-browser", R"({"enabled":false})");
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->status, 500);
  EXPECT_EQ(stop->body, storageError);
  EXPECT_TRUE(app_->state.StopWithBrowser);

  fs::remove(dataDir());
  fs::create_directories(dataDir());
  // With the folder usable again, this save writes the whole state. A leftover of the refused
  // switch would reach the disk here as a false stopWithBrowser.
  auto good = post("/api/match-threshold", R"({"value":45})");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200);
  State saved = decodeState(readFile(fs::path(dataDir()) / "state.json")).value();
  EXPECT_EQ(saved.StrongMatchThreshold, 45);
  EXPECT_TRUE(saved.StopWithBrowser);
}

// Ending without the save would lose what is only in memory: the route says
// the save failed and the program keeps running, so that the user can make
// room and exit again.
TEST_F(Routes, ShutdownWhoseSaveFailsSaysSoAndKeepsRunning) {
  writeTextFile(dataDir() + "/" + kRuntimeURLFile, app_->baseURL + "\n");
  // The hook makes the write fail while the data folder stays intact, so the test can still check
  // that the runtime file was left in place. breakDataFolder would have deleted it.
  app_->beforeStateWrite = [] { return Status(fail("write state.json: No space left on device")); };
  auto refused = post("/api/shutdown", "");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 500);
  // Three layers make up the message: the route's own sentence, the "save state: " prefix, and the
  // text returned by the hook.
  EXPECT_EQ(refused->body,
            "ORVANTA could not save its data and keeps running: save state: write state.json: No "
            "space left on device\n");
  EXPECT_EQ(exit_->calls, 0);
  EXPECT_TRUE(fs::exists(fs::path(dataDir()) / kRuntimeURLFile));

  app_->beforeStateWrite = nullptr;
  // The same request works once the cause is gone, so a refused shutdown must not leave the route
  // marked as already used.
  auto stopped = post("/api/shutdown", "");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->body, "{\"ok\":true}\n");
  EXPECT_TRUE(waitUntil([this] { return exit_->calls > 0; }));
}

// The page is built into the program: a browser revalidates its copy (304)
// and gets the gzip form made at build time.
TEST_F(Routes, PageIsRevalidatedAndSentCompressed) {
  // Otherwise the client would unpack the body by itself, and the test could not see what was
  // sent.
  client_->set_decompress(false);
  auto page = send("GET", "/", "", {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(test_support::gunzip(page->body), web_assets::indexHTML);
  std::string tag = page->get_header_value("ETag");
  EXPECT_EQ(tag, web_assets::indexHTMLTag);

  auto plain = send("GET", "/");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->body, web_assets::indexHTML);
  // Both forms carry the same tag, so a browser can revalidate with it whichever form it received.
  EXPECT_EQ(plain->get_header_value("ETag"), tag);

  for (const char* method : {"GET", "HEAD"}) {
    auto again = send(method, "/", "", {{"If-None-Match", tag}});
    ASSERT_TRUE(again) << method;
    EXPECT_EQ(again->status, 304) << method;
    EXPECT_EQ(again->body, "") << method;
    EXPECT_EQ(again->get_header_value("Cache-Control"), "no-cache") << method;
  }
  // A tag that does not match means the browser's copy is out of date, so the full page is sent
  // again.
  auto other = send("GET", "/", "", {{"If-None-Match", "\"an-older-page\""}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
}

// The page joins every style sheet and script of web/.
TEST(PageAsset, HoldsEverySourceFile) {
  for (const char* folder : {"css", "js"}) {
    for (const auto& entry :
         fs::directory_iterator(fs::path(ORVANTA_SOURCE_DIR) / "web" / folder)) {
      std::string text = readFile(entry.path());
      // Each source must appear in the page unchanged and in one piece. The files are read when
      // the test runs, so one edited since the page was built in fails here.
      EXPECT_NE(web_assets::indexHTML.find(text), std::string_view::npos) << entry.path();
    }
  }
}

TEST_F(Routes, StateReplyMembersInOrder) {
  auto res = send("GET", "/api/state");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  EXPECT_TRUE(res->body.ends_with("}\n"));
  std::vector<std::string> fresh = {
      "state",
      "progress",
      "appVersion",
      "openAlexConfigured",
      "openAIConfigured",
      "openAlexProfiles",
      "openAlexNoMatch",
      "openAlexMissing",
      "crossrefProfiles",
      "crossrefNoMatch",
      "crossrefMissing",
      "openAlexKeyStatus",
      "instanceId",
      "dataDir",
      "baseUrl",
      "online",
      "connectivityKnown",
      "localAI",
      "discoveryIndex",
      "fundedProjectViews",
  };
  // Comparing whole lists fails on a missing, an extra or a moved member alike.
  EXPECT_EQ(topLevelKeys(res->body), fresh);
  EXPECT_NE(res->body.find(R"("appVersion":"2.2.86")"), std::string::npos);
  EXPECT_NE(res->body.find(R"("openAlexKeyStatus":"OpenAlex key not configured")"),
            std::string::npos);
  EXPECT_NE(res->body.find("\"baseUrl\":\"http://127.0.0.1:" + std::to_string(port_) + "/\""),
            std::string::npos);
  EXPECT_NE(res->body.find(R"("online":false,"connectivityKnown":false,"localAI":)"),
            std::string::npos);
  EXPECT_EQ(probes_, 0) << "the state reply never probes";
  // Paths shown to the user are written the way this system writes them.
  EXPECT_NE(res->body.find("requires ORVANTA_Funding_Intelligence_data/discovery_index beside"),
            std::string::npos);

  // A probe and a data warning add the optional members in their places.
  auto net = send("GET", "/api/connectivity");
  // This request runs the probe once, and its verdict is what the later state reply shows.
  ASSERT_TRUE(net);
  // The pinned 15:05 UTC appears as 09:05 with the zone's offset of six hours, and the probe's "no
  // route" ends the message.
  EXPECT_EQ(net->body,
            "{\"online\":false,\"known\":true,\"checkedAt\":\"2025-03-04T09:05:00-06:00\","
            "\"message\":\"Offline \u00b7 no route\"}\n");
  EXPECT_EQ(probes_, 1);
  app_->dataWarning = "kept aside";
  auto full = send("GET", "/api/state");
  ASSERT_TRUE(full);
  // The 20 members of the fresh reply plus three: dataWarning after dataDir, then
  // connectivityCheckedAt and connectivityMessage after connectivityKnown.
  std::vector<std::string> all = {
      "state",
      "progress",
      "appVersion",
      "openAlexConfigured",
      "openAIConfigured",
      "openAlexProfiles",
      "openAlexNoMatch",
      "openAlexMissing",
      "crossrefProfiles",
      "crossrefNoMatch",
      "crossrefMissing",
      "openAlexKeyStatus",
      "instanceId",
      "dataDir",
      "dataWarning",
      "baseUrl",
      "online",
      "connectivityKnown",
      "connectivityCheckedAt",
      "connectivityMessage",
      "localAI",
      "discoveryIndex",
      "fundedProjectViews",
  };
  EXPECT_EQ(topLevelKeys(full->body), all);
  EXPECT_NE(full->body.find(R"("connectivityCheckedAt":"2025-03-04T09:05:00-06:00")"),
            std::string::npos);
  // Still one: the second state reply shows the remembered verdict and does not probe again.
  EXPECT_EQ(probes_, 1);
}

TEST_F(Routes, ForeignHostAndForeignOriginAreRefused) {
  const std::string port = std::to_string(port_);
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    httplib::Headers headers;
  } cases[] = {
      {"rebinding host", "GET", "/api/state", {{"Host", "attacker.example:" + port}}},
      {"other port", "GET", "/api/state", {{"Host", "127.0.0.1:1"}}},
      {"foreign origin", "POST", "/api/shutdown", {{"Origin", "http://attacker.example"}}},
      {"null origin", "POST", "/api/match-threshold", {{"Origin", "null"}}},
      {"other port origin", "POST", "/api/stop-with-browser", {{"Origin", "http://127.0.0.1:1"}}},
  };
  for (const auto& c : cases) {
    // One body serves every row. It asks for a threshold of 50 and a switch to false, both
    // different from the fresh values, so a request let through would show in the checks below.
    auto res = send(c.method, c.path, R"({"value":50,"enabled":false})", c.headers);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 403) << c.name;
    expectSecurityHeaders(*res, c.name);
  }
  EXPECT_EQ(app_->state.StrongMatchThreshold, 60);
  EXPECT_TRUE(app_->state.StopWithBrowser);
  // An accepted shutdown calls the exit callback only after at least 350 ms, so checking the count
  // at once would prove nothing.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(exit_->calls, 0);

  auto own = send("POST", "/api/match-threshold", R"({"value":50})",
                  {{"Origin", "http://localhost:" + port}, {"Host", "localhost:" + port}});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
}

TEST_F(Routes, ProgressReplyAndCancelRoutes) {
  auto progress = send("GET", "/api/progress");
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->body,
            "{\"progress\":{\"running\":false,\"stage\":\"\",\"detail\":\"\",\"percent\":0},"
            "\"matchingStatus\":\"Waiting for opportunities\",\"matchingPending\":false,"
            "\"matchingPendingReason\":\"\",\"matchingPendingAt\":\"\",\"lastScoringRun\":\"\"}\n");

  // Both routes are held to the same outcome: either one stops the running job and raises both
  // cancel flags.
  for (const char* path : {"/api/cancel-work", "/api/cancel-expertise"}) {
    int cancels = 0;
    {
      // Held only while the pretended job is set up. Keeping it during the request could block a
      // handler that needs the same mutex.
      std::unique_lock lock(app_->mu);
      app_->progress = {};
      app_->progress.Running = true;
      app_->progress.Stage = "Opportunity refresh";
      app_->progress.Detail = "NSF catalog";
      app_->progress.Percent = 40;
      app_->progress.CanCancel = true;
      app_->jobCancelRequested = app_->expertiseCancelRequested = false;
      // The function refers to a counter that lives for one pass of the loop, so it must be
      // cleared before the pass ends.
      app_->activeCancel = [&cancels] { ++cancels; };
    }
    auto res = post(path, "ignored");
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->body, "{\"ok\":true}\n") << path;
    std::unique_lock lock(app_->mu);
    EXPECT_EQ(cancels, 1) << path;
    EXPECT_TRUE(app_->activeCancel) << path << ": kept for the job's end";
    EXPECT_TRUE(app_->jobCancelRequested) << path;
    EXPECT_TRUE(app_->expertiseCancelRequested) << path;
    // Cancelling only asks the job to stop. Running and the percentage stay as they are, while
    // CanCancel goes off so that the request is not offered twice.
    EXPECT_TRUE(app_->progress.Running) << path;
    EXPECT_EQ(app_->progress.Percent, 40) << path;
    EXPECT_FALSE(app_->progress.CanCancel) << path;
    EXPECT_EQ(app_->progress.Stage, "Cancelling…") << path;
    EXPECT_EQ(app_->progress.Detail,
              "Cancellation requested — stopping the active NSF task and keeping results already "
              "completed")
        << path;
    // Dropped here, under the lock, because cancels goes out of scope right after.
    app_->activeCancel = nullptr;
  }
}

TEST_F(Routes, RefreshIsRefusedOfflineAndNotStartedWhileAJobRuns) {
  // The fixture's probe reports offline, which is what turns this request away with 503.
  auto offline = post("/api/refresh", "");
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->status, 503);
  app_->internetProbe = [](const Context&) { return ProbeVerdict{true, "reachable"}; };
  {
    std::unique_lock lock(app_->mu);
    // Forgets the offline verdict of the first request, so that the new probe is asked and the
    // refusal cannot come from the old answer.
    app_->connectivityKnown = false;
    app_->progress.Running = true;
  }
  auto busy = post("/api/refresh", "");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->body, "{\"started\":false}\n");
  std::unique_lock lock(app_->mu);
  // A refresh that does not start must not mark itself as running in the state either.
  EXPECT_NE(app_->state.OpportunityRefreshStatus, "RUNNING");
  app_->progress.Running = false;
}

// A reports folder with a file, a subfolder, a name that needs escaping, and
// links that lead back in and out; a secret beside it.
class ReportsFiles : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    fs::create_directories(reportsDir() + "/sub");
    writeFile(reportsDir() + "/a.html", "<p>report</p>");
    writeFile(reportsDir() + "/sub/b.csv", "x,y\n");
    // The name holds spaces, angle brackets and an ampersand, which need one kind of escaping in a
    // link's address and another in its visible text.
    writeFile(reportsDir() + "/<b> & c.txt", "odd");
    // One level above the reports folder, so a path or link has to leave that folder to reach it.
    writeFile(dir_ / "data/secret.txt", "SECRET");
    fs::create_symlink(dir_ / "data/secret.txt", reportsDir() + "/leak.txt");
    fs::create_symlink(dir_ / "data", reportsDir() + "/up");
    // A relative target is resolved from the link's own folder, so this one stays inside, unlike
    // the two links above.
    fs::create_symlink("a.html", reportsDir() + "/alias.html");
  }
};

TEST_F(ReportsFiles, ServesFilesAndListsFolders) {
  auto file = send("GET", "/reports/a.html");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body, "<p>report</p>");
  EXPECT_EQ(file->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(file->get_header_value("Content-Length"), "13");
  EXPECT_EQ(file->get_header_value_count("Content-Type"), 1u);
  expectSecurityHeaders(*file, "file");

  // Both ends of a range count: bytes 3 to 8 of the 13 are the six letters after "<p>".
  auto part = send("GET", "/reports/a.html", "", {{"Range", "bytes=3-8"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "report");
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 3-8/13");
  auto beyond = send("GET", "/reports/a.html", "", {{"Range", "bytes=50-60"}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 416) << beyond->body;
  EXPECT_EQ(beyond->body, "requested range not satisfiable\n");
  EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */13");
  expectSecurityHeaders(*beyond, "unsatisfiable range");

  auto csv = send("GET", "/reports/sub/b.csv");
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->body, "x,y\n");
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");

  auto inside = send("GET", "/reports/alias.html");
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->body, "<p>report</p>") << "a link that stays inside is served";

  auto listing = send("GET", "/reports/");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 200);
  EXPECT_EQ(listing->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(listing->body.find(R"(<a href="a.html">a.html</a>)"), std::string::npos);
  EXPECT_NE(listing->body.find(R"(<a href="sub/">sub/</a>)"), std::string::npos);
  // The link percent-encodes the name, with %20 for a space and %26 for the ampersand, while the
  // visible text uses HTML entities.
  EXPECT_NE(listing->body.find(R"(<a href="%3Cb%3E%20%26%20c.txt">&lt;b&gt; &amp; c.txt</a>)"),
            std::string::npos)
      << listing->body;
  expectSecurityHeaders(*listing, "listing");

  auto sub = send("GET", "/reports/sub/");
  ASSERT_TRUE(sub);
  // Compared in full, so the listing may hold nothing else, such as an entry for the parent
  // folder.
  EXPECT_EQ(sub->body, "<pre>\n<a href=\"b.csv\">b.csv</a>\n</pre>\n");

  auto bare = send("GET", "/reports/sub");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 301) << "the listing's relative links need the slash";
  EXPECT_EQ(bare->get_header_value("Location"), "/reports/sub/");

  auto missing = send("GET", "/reports/none.txt");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "404 page not found\n");
}

TEST_F(ReportsFiles, NothingOutsideTheFolderIsReachable) {
  // The paths below are already encoded. The client must send them as written, or a sequence such
  // as %2e would be encoded a second time and test something else.
  client_->set_url_encode(false);
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"NUL before another extension", "/reports/a.html%00.png"},
      {"control character", "/reports/a.html%0a"},
      {"dot dot", "/reports/../secret.txt"},
      {"encoded dot dot", "/reports/%2e%2e/secret.txt"},
      {"encoded slash", "/reports/..%2fsecret.txt"},
      {"link to a file outside", "/reports/leak.txt"},
      {"link to a folder outside", "/reports/up/secret.txt"},
      {"listing through a link", "/reports/up/"},
  };
  for (const auto& c : cases) {
    auto res = send("GET", c.path);
    ASSERT_TRUE(res) << c.name;
    // Which refusal comes back may vary by case, so the rule is stated as what must not happen: no
    // 200, no secret text and no report text.
    EXPECT_NE(res->status, 200) << c.name;
    EXPECT_EQ(res->body.find("SECRET"), std::string::npos) << c.name;
    // This word is the content of a.html, so the rows that add a NUL or a control character to its
    // name must not fall back to that file.
    EXPECT_EQ(res->body.find("report"), std::string::npos) << c.name;
    if (res->status == 301) {
      // The clean form is outside "/reports/", where nothing serves files.
      std::string location = res->get_header_value("Location");
      // Removing the dot segments from "/reports/../secret.txt" leaves "/secret.txt". The redirect
      // is followed by hand to show that it ends in a 404.
      EXPECT_EQ(location, "/secret.txt") << c.name;
      auto followed = send("GET", location);
      ASSERT_TRUE(followed) << c.name;
      EXPECT_EQ(followed->status, 404) << c.name;
    } else {
      EXPECT_TRUE(res->status == 404 || res->status == 400) << c.name << ": " << res->status;
    }
  }
}

}  // namespace
}  // namespace orvanta
