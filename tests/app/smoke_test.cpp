// The built program, started as a user starts it: it serves, a second start
// hands over to it, and the shutdown route ends it.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/services.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

// Every outside service points at a closed local port, so nothing reaches the
// Internet; fake xdg-open and crontab on PATH record their arguments.
class Smoke : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "bin");
    exe = dir.path() / "app" / "orvanta";
    fs::create_directories(exe.parent_path());
    fs::copy_file(ORVANTA_BINARY, exe);
    writeFakeCommand("xdg-open");
    writeFakeCommand("crontab");
    int closed = fake::closedPort();
    for (const auto& info : serviceTable()) {
      env.push_back("ORVANTA_URL_" + std::string(info.name) +
                    "=http://127.0.0.1:" + std::to_string(closed));
    }
    env.push_back("PATH=" + (dir.path() / "bin").string() + ":/usr/bin:/bin");
    env.push_back("HOME=" + dir.str());
    env.push_back("TZ=America/Chicago");
  }
  void TearDown() override {
    for (pid_t pid : started) {
      if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, WNOHANG);
    }
  }

  void writeFakeCommand(const std::string& name) {
    fs::path script = dir.path() / "bin" / name;
    writeFile(script,
              "#!/bin/sh\necho \"$@\" >> '" + (dir.path() / (name + ".log")).string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  pid_t start(std::vector<std::string> args) {
    std::vector<std::string> argv{exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, cargv.data(), cenv.data()), 0);
    started.push_back(pid);
    return pid;
  }

  // The exit status once the process ends within the limit, else -1.
  int waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  std::string waitForRuntimeURL(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      std::string url = readFile(dataDir() / "runtime_url.txt");
      if (!url.empty()) return url;
      std::this_thread::sleep_for(20ms);
    }
    return {};
  }

  fs::path dataDir() const { return exe.parent_path() / "orvanta_data"; }

  TempDir dir;
  fs::path exe;
  std::vector<std::string> env;
  std::vector<pid_t> started;
};

TEST_F(Smoke, ServesHandsOverAndShutsDown) {
  pid_t first = start({"--no-browser"});
  std::string url = waitForRuntimeURL(20s);
  ASSERT_FALSE(url.empty()) << "the program did not write runtime_url.txt";
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:"));
  int port = std::stoi(url.substr(std::string("http://127.0.0.1:").size()));
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10, 0);

  auto state = client.Get("/api/state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
  EXPECT_NE(state->body.find("\"instanceId\":\""), std::string::npos);
  EXPECT_NE(state->body.find("\"appVersion\":\"2.2.86\""), std::string::npos);
  EXPECT_TRUE(fs::exists(dataDir() / "state.json"));
  EXPECT_EQ(readFile(dataDir() / "OPEN_ORVANTA.url"), "[InternetShortcut]\r\nURL=" + url + "\r\n");

  // A second start of the same program hands over and ends without serving.
  pid_t second = start({});
  EXPECT_EQ(waitForExit(second, 20s), 0);
  EXPECT_NE(readFile(dir.path() / "xdg-open.log").find(url), std::string::npos);
  EXPECT_EQ(readFile(dataDir() / "runtime_url.txt"), url);

  // The scheduled task goes through crontab; a body that does not decode
  // changes nothing.
  auto enable = client.Post("/api/scheduler", "{\"enabled\":true}", "application/json");
  ASSERT_TRUE(enable);
  EXPECT_EQ(enable->body, "{\"ok\":true,\"enabled\":true}\n");
  EXPECT_EQ(readFile(dir.path() / "crontab.log"), "-l\n-\n");
  auto garbled = client.Post("/api/scheduler", "{enabled", "application/json");
  ASSERT_TRUE(garbled);
  EXPECT_EQ(garbled->status, 400);
  EXPECT_EQ(readFile(dir.path() / "crontab.log"), "-l\n-\n");

  auto stop = client.Post("/api/shutdown", "", "text/plain");
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->body, "{\"ok\":true}\n");
  EXPECT_EQ(waitForExit(first, 10s), 0);
  EXPECT_FALSE(fs::exists(dataDir() / "runtime_url.txt"));
  EXPECT_NE(readFile(dataDir() / "orvanta.log").find("existing instance detected at " + url),
            std::string::npos);
}

TEST_F(Smoke, UpdateOnlyWhileOfflineReportsTheFailure) {
  pid_t run = start({"--update-only"});
  EXPECT_EQ(waitForExit(run, 20s), 1);
  std::string report = readFile(dataDir() / "STARTUP_ERROR.txt");
  EXPECT_NE(report.find("ORVANTA is offline; scheduled update requires an internet connection"),
            std::string::npos);
}

}  // namespace
}  // namespace orvanta
