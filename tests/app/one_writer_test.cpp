// Two real copies of the program on one data folder: whatever starts second,
// and whenever, one process writes the folder and no acknowledged edit is lost.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/services.hpp"
#include "core/state_json.hpp"
#include "support/fake_server.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::Program;
using test_support::readFile;
using test_support::writeFile;

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool running(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

// Which file state.json is: every save renames a new file over it.
ino_t inodeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Every outside service points at origin (a closed port unless a test serves
// them); fake xdg-open and crontab on PATH record their arguments.
class OneWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(program.folder() / "bin");
    writeFakeCommand("xdg-open", "");
    writeFakeCommand("crontab", "");
    pointServicesAt("http://127.0.0.1:" + std::to_string(fake::closedPort()));
    program.setEnvironment("PATH", (program.folder() / "bin").string() + ":/usr/bin:/bin");
  }

  void pointServicesAt(const std::string& origin) {
    for (const auto& info : serviceTable()) {
      program.setEnvironment("ORVANTA_URL_" + std::string(info.name), origin);
    }
  }

  void writeFakeCommand(const std::string& name, const std::string& more) {
    fs::path script = program.folder() / "bin" / name;
    writeFile(script, "#!/bin/sh\necho \"$@\" >> '" +
                          (program.folder() / (name + ".log")).string() + "'\n" + more);
    fs::permissions(script, fs::perms::owner_all);
  }

  std::string log() const { return readFile(program.dataDir() / "orvanta.log"); }

  static httplib::Client clientFor(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    return client;
  }

  static void setThreshold(httplib::Client& client, int value) {
    auto res = client.Post("/api/match-threshold", "{\"value\":" + std::to_string(value) + "}",
                           "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
  }

  // The serving copy, after one acknowledged edit (threshold 70).
  struct Owner {
    pid_t pid = 0;
    int port = 0;
    std::string url;
    ino_t stateFile = 0;  // state.json as that edit saved it
  };
  Owner serveWithAnEdit() {
    Owner owner;
    owner.port = program.serve();
    if (owner.port == 0) return owner;
    owner.pid = program.lastStarted();
    httplib::Client client = clientFor(owner.port);
    setThreshold(client, 70);
    owner.url = readFile(program.dataDir() / "runtime_url.txt");
    owner.stateFile = inodeOf(program.statePath());
    return owner;
  }

  State savedState() const {
    auto state = decodeState(readFile(program.statePath()));
    EXPECT_TRUE(state.has_value());
    return state ? *state : State{};
  }

  Program program;
};

// A serving copy too busy to answer at once (stopped here) is still the
// folder's owner: a second start and a scheduled update neither load nor
// save, and hand over once it answers.
TEST_F(OneWriter, StartsBesideABusyServingCopyHandOverWithoutWriting) {
  const Owner owner = serveWithAnEdit();
  ASSERT_NE(owner.port, 0);
  httplib::Client client = clientFor(owner.port);

  ASSERT_EQ(::kill(owner.pid, SIGSTOP), 0);
  pid_t second = program.start({"--no-browser"});
  pid_t update = program.start({"--update-only"});
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(running(second)) << "the second start must wait for the owner";
  EXPECT_TRUE(running(update)) << "the update must not run beside the owner";
  EXPECT_EQ(inodeOf(program.statePath()), owner.stateFile)
      << "state.json was written by another process";
  EXPECT_EQ(readFile(program.dataDir() / "runtime_url.txt"), owner.url);
  ASSERT_EQ(::kill(owner.pid, SIGCONT), 0);

  EXPECT_EQ(Program::waitForExit(second, 40s), 0);
  EXPECT_EQ(Program::waitForExit(update, 40s), 0);
  EXPECT_EQ(inodeOf(program.statePath()), owner.stateFile);
  EXPECT_NE(log().find("existing instance detected at " + owner.url), std::string::npos);
  EXPECT_NE(log().find("scheduled update skipped: ORVANTA is already running at " + owner.url),
            std::string::npos);

  setThreshold(client, 75);
  EXPECT_EQ(Program::shutDown(client, owner.pid), 0);
  EXPECT_EQ(savedState().StrongMatchThreshold, 75);
}

// A state large enough that its reply takes seconds on a busy machine: the
// second start still recognises the running copy instead of loading and
// serving beside it.
TEST_F(OneWriter, ALargeStateIsRecognisedByItsInstanceID) {
#if defined(ORVANTA_SANITIZED)
  GTEST_SKIP() << "a 60 MB state is too slow to load under sanitizers";
#endif
  fs::create_directories(program.dataDir());
  std::string state = R"({"version":"2.2.86","opportunities":[)";
  std::string synopsis;
  for (int w = 0; w < 800; ++w) synopsis += "synopsis ";
  for (int i = 0; i < 8000; ++i) {
    if (i > 0) state += ",";
    state += R"({"id":"o)" + std::to_string(i) + R"(","title":"Opportunity","synopsis":")" +
             synopsis + "\"}";
  }
  writeFile(program.statePath(), state + "]}");

  const Owner owner = serveWithAnEdit();
  ASSERT_NE(owner.port, 0);
  httplib::Client client = clientFor(owner.port);

  // The page keeps the owner busy meanwhile, as on a loaded machine.
  std::vector<std::jthread> pages;
  for (int p = 0; p < 4; ++p) {
    pages.emplace_back([port = owner.port](std::stop_token stop) {
      httplib::Client page("127.0.0.1", port);
      while (!stop.stop_requested()) {
        page.Get("/api/state", [&](const char*, size_t) { return !stop.stop_requested(); });
      }
    });
  }
  pid_t second = program.start({"--no-browser"});
  EXPECT_EQ(Program::waitForExit(second, 60s), 0);
  pages.clear();
  EXPECT_EQ(inodeOf(program.statePath()), owner.stateFile) << "the second start saved the state";
  EXPECT_EQ(readFile(program.dataDir() / "runtime_url.txt"), owner.url);
  EXPECT_NE(log().find("existing instance detected at " + owner.url), std::string::npos);

  setThreshold(client, 75);
  EXPECT_EQ(Program::shutDown(client, owner.pid), 0);
  EXPECT_EQ(savedState().StrongMatchThreshold, 75);
}

// An interactive start made while a scheduled update runs waits for it,
// says so, and then serves what the update saved.
TEST_F(OneWriter, AnInteractiveStartWaitsForAHeadlessUpdate) {
  fake::FakeServer services;
  services.get("/connecttest.txt", fake::FakeReply::text("Microsoft Connect Test"));
  // The update's first page waits for the test, so that the update is still
  // running when stopped.
  fake::FakeReply held = fake::FakeReply::text("", 404);
  held.held = true;
  services.get("/robots.txt", held);
  pointServicesAt(services.origin());
  pid_t update = program.start({"--update-only"});
  ASSERT_TRUE(
      waitUntil([&] { return log().find("scheduled update started") != std::string::npos; }, 60s));
  ASSERT_EQ(::kill(update, SIGSTOP), 0);

  pid_t interactive = program.start({"--no-browser"});
  EXPECT_TRUE(waitUntil(
      [&] {
        return program.errors(interactive).find("waiting for the scheduled update") !=
               std::string::npos;
      },
      60s));
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(fs::exists(program.dataDir() / "runtime_url.txt")) << "served beside the update";
  EXPECT_TRUE(running(interactive));
  EXPECT_NE(log().find("waiting for the scheduled update"), std::string::npos);
  ASSERT_EQ(::kill(update, SIGCONT), 0);
  services.release();

  EXPECT_GE(Program::waitForExit(update, 120s), 0);
  // The file is created before its URL is written: wait for the whole URL.
  std::string url;
  ASSERT_TRUE(waitUntil(
      [&] {
        url = readFile(program.dataDir() / "runtime_url.txt");
        return url.ends_with('/');
      },
      60s));
  httplib::Client client = clientFor(std::stoi(url.substr(url.rfind(':') + 1)));
  auto state = client.Get("/api/state");
  ASSERT_TRUE(state);
  EXPECT_NE(state->body.find("\"opportunityRefreshStatus\":"), std::string::npos)
      << "the update's save was loaded";
  setThreshold(client, 65);
  EXPECT_EQ(Program::shutDown(client, interactive), 0);
  EXPECT_EQ(savedState().StrongMatchThreshold, 65);
}

// The hand-over opens the browser and ends at once, although the opener
// leaves a long-running process behind.
TEST_F(OneWriter, HandOverDoesNotWaitForTheBrowser) {
  writeFakeCommand("xdg-open", "sleep 120 &\n");
  // Crashed saves of an earlier run left these behind; a user's file stays.
  fs::create_directories(program.dataDir());
  for (const char* name : {"state.json.tmp-Ab12Cd", "state.json.tmp-xY98zW", "state.json.tmp",
                           "state.json.tmp-notes.txt"}) {
    writeFile(program.dataDir() / name, "partial");
  }
  int port = program.serve();
  ASSERT_NE(port, 0);
  pid_t first = program.lastStarted();
  EXPECT_NE(log().find("removed 3 leftover temporary file(s)"), std::string::npos);
  EXPECT_TRUE(fs::exists(program.dataDir() / "state.json.tmp-notes.txt"));
  EXPECT_FALSE(fs::exists(program.dataDir() / "state.json.tmp-Ab12Cd"));

  // An opener that it waited for would hold it for two minutes.
  pid_t second = program.start({});
  EXPECT_EQ(Program::waitForExit(second, 60s), 0);
  EXPECT_NE(readFile(program.folder() / "xdg-open.log").find("http://127.0.0.1:"),
            std::string::npos);
  httplib::Client client = clientFor(port);
  EXPECT_EQ(Program::shutDown(client, first), 0);
}

}  // namespace
}  // namespace orvanta
