#pragma once

// The built program in a folder of its own, started as a separate process
// with every outside service pointed where the test says.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/services.hpp"
#include "core/state_json.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace orvanta::test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Program {
 public:
  // Puts the binary into a fresh folder; its data folder is beside it. A hard
  // link where the file system allows it: sanitizer builds are hundreds of
  // megabytes and many of these run at once.
  Program() {
    exe_ = dir_.path() / "app" / "orvanta";
    fs::create_directories(exe_.parent_path());
    std::error_code linkError;
    fs::create_hard_link(ORVANTA_BINARY, exe_, linkError);
    if (linkError) fs::copy_file(ORVANTA_BINARY, exe_);
    env_ = {"PATH=/usr/bin:/bin", "HOME=" + dir_.str(), "TZ=America/Chicago"};
  }
  ~Program() {
    for (pid_t pid : started_) {
      if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void addEnvironment(const std::vector<std::string>& vars) {
    env_.insert(env_.end(), vars.begin(), vars.end());
  }
  // Replaces the variable's value, or adds it.
  void setEnvironment(const std::string& name, const std::string& value) {
    const std::string prefix = name + "=";
    std::erase_if(env_, [&](const std::string& e) { return e.starts_with(prefix); });
    env_.push_back(prefix + value);
  }

  // Points every outside service at origin; a closed local port keeps the
  // program off the Internet.
  void pointServicesAt(const std::string& origin) {
    for (const auto& info : serviceTable()) {
      setEnvironment("ORVANTA_URL_" + std::string(info.name), origin);
    }
  }

  // Every outside service points at a closed local port.
  void closeOutsideServices() {
    pointServicesAt("http://127.0.0.1:" + std::to_string(fake::closedPort()));
  }

  // The state file the program loads when it starts.
  void writeState(const State& state) {
    fs::create_directories(dataDir());
    std::string json;
    encodeState(state, json);
    writeFile(statePath(), json);
  }

  // The program's own folder: the binary's folder and anything a test puts beside it.
  fs::path folder() const { return dir_.path(); }
  fs::path dataDir() const { return exe_.parent_path() / "orvanta_data"; }
  fs::path statePath() const { return dataDir() / "state.json"; }

  pid_t start(std::vector<std::string> args) {
    std::vector<std::string> argv{exe_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env_) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    // Standard output and error go to files of their own per start, for
    // output() and errors().
    const std::string n = std::to_string(started_.size());
    const fs::path out = dir_.path() / ("stdout-" + n + ".txt");
    const fs::path err = dir_.path() / ("stderr-" + n + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, exe_.c_str(), &actions, nullptr, cargv.data(), cenv.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    started_.push_back(pid);
    outputs_[pid] = {out, err};
    return pid;
  }

  // What a started process has written to standard output so far.
  std::string output(pid_t pid) const { return readFile(outputs_.at(pid).first); }
  // What a started process has written to standard error so far.
  std::string errors(pid_t pid) const { return readFile(outputs_.at(pid).second); }

  // The exit status once the process ends within the limit, else -1.
  static int waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  // Starts the server (no browser) and returns the port it serves on, or 0.
  int serve() {
    fs::remove(dataDir() / "runtime_url.txt");
    start({"--no-browser"});
    const auto end = std::chrono::steady_clock::now() + 60s;
    const std::string prefix = "http://127.0.0.1:";
    while (std::chrono::steady_clock::now() < end) {
      const std::string url = readFile(dataDir() / "runtime_url.txt");
      if (url.starts_with(prefix)) return std::stoi(url.substr(prefix.size()));
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

  // Asks the serving program to end and waits for it.
  static int shutDown(httplib::Client& client, pid_t pid) {
    auto reply = client.Post("/api/shutdown", "", "text/plain");
    if (!reply || reply->status != 200) return -1;
    return waitForExit(pid, 60s);
  }

  pid_t lastStarted() const { return started_.back(); }

  // The nth line (from 1) of the program's log that holds text, from text on
  // (the time stamp and the source place dropped), once there is one; empty
  // when there is none within the limit. A job writes its end line just after
  // it gives the slot back, so a test that saw the job end may wait for it.
  std::string logLine(std::string_view text, std::size_t nth = 1,
                      std::chrono::milliseconds limit = 30s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::istringstream log(readFile(dataDir() / "orvanta.log"));
      std::size_t seen = 0;
      for (std::string line; std::getline(log, line);) {
        auto at = line.find(text);
        if (at != std::string::npos && ++seen == nth) return line.substr(at);
      }
      if (std::chrono::steady_clock::now() >= end) return {};
      std::this_thread::sleep_for(20ms);
    }
  }

 private:
  TempDir dir_;
  fs::path exe_;
  std::vector<std::string> env_;
  std::vector<pid_t> started_;
  std::map<pid_t, std::pair<fs::path, fs::path>> outputs_;  // standard output, error
};

}  // namespace orvanta::test_support
