// The built program, started as a user starts it: it serves, a second start
// hands over to it, and the shutdown route ends it.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/services.hpp"
#include "support/program.hpp"
#include "support/refused_writes.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::Program;
using test_support::readFile;
using test_support::writeFile;

// Every outside service points at a closed local port, so nothing reaches the
// Internet; fake xdg-open and crontab on PATH record their arguments.
class Smoke : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(program.folder() / "bin");
    writeFakeCommand("xdg-open");
    writeFakeCommand("crontab");
    program.closeOutsideServices();
    program.setEnvironment("PATH", (program.folder() / "bin").string() + ":/usr/bin:/bin");
  }

  void writeFakeCommand(const std::string& name) {
    fs::path script = program.folder() / "bin" / name;
    writeFile(script, "#!/bin/sh\necho \"$@\" >> '" +
                          (program.folder() / (name + ".log")).string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  pid_t start(std::vector<std::string> args) { return program.start(std::move(args)); }
  static int waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    return Program::waitForExit(pid, limit);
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

  fs::path dataDir() const { return program.dataDir(); }

  // After a clean stop the running-address file is gone; the note and the
  // shortcut stay and say that the program has stopped and how to start it.
  void expectStoppedRuntimeFiles() const {
    EXPECT_FALSE(fs::exists(dataDir() / "runtime_url.txt"));
    EXPECT_EQ(readFile(dataDir() / "OPEN_ORVANTA.txt"),
              "Orvanta has stopped.\nTo start it again, run:\n" +
                  (program.folder() / "app" / "orvanta").string() + "\n");
    EXPECT_EQ(
        readFile(dataDir() / "OPEN_ORVANTA.url"),
        "[InternetShortcut]\r\nURL=file://" + (dataDir() / "OPEN_ORVANTA.txt").string() + "\r\n");
  }

  Program program;
};

TEST_F(Smoke, ServesHandsOverAndShutsDown) {
  pid_t first = start({"--no-browser"});
  std::string url = waitForRuntimeURL(60s);
  ASSERT_FALSE(url.empty()) << "the program did not write runtime_url.txt";
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:"));
  int port = std::stoi(url.substr(std::string("http://127.0.0.1:").size()));
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);

  auto state = client.Get("/api/state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
  EXPECT_NE(state->body.find("\"instanceId\":\""), std::string::npos);
  EXPECT_NE(state->body.find("\"appVersion\":\"2.2.86\""), std::string::npos);
  EXPECT_TRUE(fs::exists(dataDir() / "state.json"));
  EXPECT_EQ(readFile(dataDir() / "OPEN_ORVANTA.url"), "[InternetShortcut]\r\nURL=" + url + "\r\n");

  // The terminal hears where the program serves and where its data lies.
  EXPECT_EQ(program.output(first),
            "Orvanta is running at " + url + " (data folder: " + dataDir().string() + ")\n");

  // A second start of the same program hands over and ends without serving.
  pid_t second = start({});
  EXPECT_EQ(waitForExit(second, 60s), 0);
  EXPECT_EQ(program.output(second),
            "Orvanta is already running at " + url + "; this start hands over to it\n");
  EXPECT_NE(readFile(program.folder() / "xdg-open.log").find(url), std::string::npos);
  EXPECT_EQ(readFile(dataDir() / "runtime_url.txt"), url);

  // The scheduled task goes through crontab; a body that does not decode
  // changes nothing.
  auto enable = client.Post("/api/scheduler", "{\"enabled\":true}", "application/json");
  ASSERT_TRUE(enable);
  EXPECT_EQ(enable->body, "{\"ok\":true,\"enabled\":true}\n");
  EXPECT_EQ(readFile(program.folder() / "crontab.log"), "-l\n-\n");
  auto garbled = client.Post("/api/scheduler", "{enabled", "application/json");
  ASSERT_TRUE(garbled);
  EXPECT_EQ(garbled->status, 400);
  EXPECT_EQ(readFile(program.folder() / "crontab.log"), "-l\n-\n");

  auto stop = client.Post("/api/shutdown", "", "text/plain");
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->body, "{\"ok\":true}\n");
  EXPECT_EQ(waitForExit(first, 60s), 0);
  expectStoppedRuntimeFiles();
  EXPECT_NE(readFile(dataDir() / "orvanta.log").find("existing instance detected at " + url),
            std::string::npos);
}

// Asked for help, or given an argument it does not know, the program only
// answers: it makes no data folder (where it would serve from, before
// listening) and starts no browser, and ends with the status that says which.
TEST_F(Smoke, HelpAndUnknownArgumentsOnlyAnswer) {
  pid_t help = start({"--help"});
  ASSERT_EQ(waitForExit(help, 60s), 0);
  const std::string usage = program.output(help);
  EXPECT_TRUE(usage.starts_with("Orvanta 2.2.86 finds research funding")) << usage;
  for (const char* part : {"Usage: orvanta [--no-browser] [--update-only]\n",
                           "\n  --no-browser   serve without opening the browser\n",
                           "\n  --update-only  run one opportunity refresh",
                           "\n  -h, --help     print this text and end\n"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(usage.ends_with("\nData folder: " + dataDir().string() + "\n")) << usage;
  EXPECT_EQ(program.errors(help), "");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"-h"}, 0, usage, ""},
      {{"--no-browser", "-h"}, 0, usage, ""},
      {{"--no-browsr"}, 2, "", "orvanta: unknown argument \"--no-browsr\"\n\n" + usage},
      {{"--no-browser", "--help", "serve", "--port"},
       2,
       "",
       "orvanta: unknown argument \"serve\"\n\n" + usage},
      {{"--update-only", "-help"}, 2, "", "orvanta: unknown argument \"-help\"\n\n" + usage},
  };
  for (const Case& c : cases) {
    const std::string name = c.args.front() + " .. " + c.args.back();
    pid_t pid = start(c.args);
    EXPECT_EQ(waitForExit(pid, 60s), c.status) << name;
    EXPECT_EQ(program.output(pid), c.out) << name;
    EXPECT_EQ(program.errors(pid), c.err) << name;
  }
  EXPECT_FALSE(fs::exists(dataDir()));
  EXPECT_FALSE(fs::exists(program.folder() / "xdg-open.log"));
  EXPECT_FALSE(fs::exists(program.folder() / "crontab.log"));
}

// The program restarts itself with huge pages for its heap; what it starts
// (here the browser opener of a second start) sees the caller's environment.
TEST_F(Smoke, HugePagesAreTheProgramsOwnNotWhatItStarts) {
  writeFile(program.folder() / "bin" / "xdg-open",
            "#!/bin/sh\necho \"${GLIBC_TUNABLES-unset}|${ORVANTA_CALLER_GLIBC_TUNABLES-unset}\" >> '" +
                (program.folder() / "xdg-open.log").string() + "'\n");
  pid_t first = start({"--no-browser"});
  std::string url = waitForRuntimeURL(60s);
  ASSERT_FALSE(url.empty()) << "the program did not write runtime_url.txt";
  // The environment the serving process was started with.
  std::string environment = readFile("/proc/" + std::to_string(first) + "/environ");
  EXPECT_NE(environment.find(std::string("GLIBC_TUNABLES=glibc.malloc.hugetlb=1") + '\0'),
            std::string::npos);

  // A second start hands over and opens the browser: the opener sees the
  // tunables as the caller set them, or none.
  pid_t second = start({});
  EXPECT_EQ(waitForExit(second, 60s), 0);
  program.setEnvironment("GLIBC_TUNABLES", "glibc.malloc.tcache_count=7");
  pid_t third = start({});
  EXPECT_EQ(waitForExit(third, 60s), 0);
  EXPECT_EQ(readFile(program.folder() / "xdg-open.log"), "unset|unset\nglibc.malloc.tcache_count=7|unset\n");

  httplib::Client client("127.0.0.1", std::stoi(url.substr(std::string("http://127.0.0.1:").size())));
  EXPECT_EQ(Program::shutDown(client, first), 0);
}

TEST_F(Smoke, StopSignalsEndTheProgramAsTheShutdownRouteDoes) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    pid_t pid = start({"--no-browser"});
    ASSERT_FALSE(waitForRuntimeURL(60s).empty()) << "the program did not write runtime_url.txt";
    fs::remove(dataDir() / "state.json");

    ASSERT_EQ(::kill(pid, signal), 0);
    EXPECT_EQ(waitForExit(pid, 60s), 0);
    expectStoppedRuntimeFiles();
    EXPECT_TRUE(fs::exists(dataDir() / "state.json")) << "the state was not saved on the way out";
    std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
    EXPECT_NE(readFile(dataDir() / "orvanta.log").find(name + " received; shutting down ORVANTA"),
              std::string::npos);
  }
}

TEST_F(Smoke, BrowserThatCannotBeOpenedIsExplainedInThisSystemsWords) {
  writeFile(program.folder() / "bin" / "xdg-open", "#!/bin/sh\nexit 3\n");
  pid_t run = start({});
  std::string note;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (note.find("could not open") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
    note = readFile(dataDir() / "OPEN_ORVANTA.txt");
  }
  EXPECT_TRUE(note.starts_with("Orvanta is running, but Linux could not open the browser "
                               "automatically.\n\nOpen this address manually:\nhttp://127.0.0.1:"))
      << note;
  ::kill(run, SIGTERM);
  waitForExit(run, 60s);
}

// A start that can write nothing says that the folder is read-only, and
// names no diagnostic file it could not write. A read-only folder that
// already holds the lock file (left by an earlier start) is found by a write
// probe: it started without a word, and every edit then failed.
TEST_F(Smoke, StartInAReadOnlyFolderSaysSo) {
  const fs::path app = program.folder() / "app";
  struct Case {
    const char* name;
    bool dataFolderExists;
    bool lockFileExists;
    fs::path readOnly;
    fs::path named;  // the file the refusal names
  } cases[] = {
      {"no data folder beside a read-only program folder", false, false, app, app / "orvanta.lock"},
      {"a read-only data folder", true, false, dataDir(), dataDir() / "orvanta.lock"},
      {"a read-only data folder that holds the lock file", true, true, dataDir(),
       dataDir() / "orvanta.write-probe"},
  };
  // The started process writes its output files here under another user.
  fs::permissions(program.folder(), fs::perms::all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dataDir());
    if (c.dataFolderExists) fs::create_directories(dataDir() / "reports");
    if (c.lockFileExists) writeFile(dataDir() / "orvanta.lock", "serve 1\n");
    pid_t run = 0;
    {
      test_support::RefusedWrites refused(c.readOnly);
      if (!refused.refusing()) GTEST_SKIP() << "this system lets every write through";
      run = start({"--no-browser"});
      EXPECT_EQ(waitForExit(run, 60s), 1);
    }
    const std::string errors = program.errors(run);
    const fs::path folder = c.named.parent_path();
    EXPECT_NE(errors.find("the data folder " + folder.string() + " is read-only: cannot create " +
                          c.named.string() + ": Permission denied"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("STARTUP_ERROR.txt"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(folder / "STARTUP_ERROR.txt"));
    EXPECT_FALSE(fs::exists(folder / "state.json")) << "nothing is loaded or saved";
  }
}

TEST_F(Smoke, UpdateOnlyWhileOfflineReportsTheFailure) {
  pid_t run = start({"--update-only"});
  EXPECT_EQ(waitForExit(run, 60s), 1);
  std::string report = readFile(dataDir() / "STARTUP_ERROR.txt");
  EXPECT_NE(report.find("ORVANTA is offline; scheduled update requires an internet connection"),
            std::string::npos);
}

}  // namespace
}  // namespace orvanta
