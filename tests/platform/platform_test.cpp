/*
 * Checks how the program runs other commands and how it enters its periodic update in the user's
 * crontab. The text helpers are tested on strings alone, runCommand on real child processes, and
 * configureScheduledTask end to end with whatever crontab PATH offers. The last two tests change
 * PATH for the whole process and put it back at their end, because later tests in the same process
 * look up programs through it.
 */
#include "platform/platform.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/scheduler_lines.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;

TEST(Platform, ShellQuote) {
  EXPECT_EQ(shellQuote("/opt/orvanta/orvanta"), "'/opt/orvanta/orvanta'");
  // Nothing can be escaped inside single quotes, so a quote in the path closes the string, adds an
  // escaped quote and opens it again.
  EXPECT_EQ(shellQuote("/home/o'neil/my app/orvanta"), "'/home/o'\\''neil/my app/orvanta'");
}

TEST(Platform, CrontabLineQuotesThePathAndTagsTheTask) {
  EXPECT_EQ(crontabLine("Orvanta Auto Refresh - orvanta", "/home/o'neil/my app/orvanta"),
            "0 */4 * * * '/home/o'\\''neil/my app/orvanta' --update-only "
            "# Orvanta Auto Refresh - orvanta");
  // In a crontab an unescaped percent sign ends the command and starts its input, so it needs a
  // backslash even within shell quotes.
  EXPECT_EQ(crontabLine("T", "/a%b"), "0 */4 * * * '/a\\%b' --update-only # T");
}

TEST(Platform, ReplaceCrontabTaskKeepsOtherLines) {
  std::string table =
      "MAILTO=me\n"
      "0 */4 * * * '/old' --update-only # Orvanta Auto Refresh - orvanta\n"
      "5 * * * * other # Orvanta Auto Refresh - orvanta2\n";
  // The whole tag must match, or the line tagged orvanta2 would go too. The new line is appended
  // last; an empty path only deletes.
  EXPECT_EQ(replaceCrontabTask(table, "Orvanta Auto Refresh - orvanta", "/new"),
            "MAILTO=me\n"
            "5 * * * * other # Orvanta Auto Refresh - orvanta2\n"
            "0 */4 * * * '/new' --update-only # Orvanta Auto Refresh - orvanta\n");
  EXPECT_EQ(replaceCrontabTask(table, "Orvanta Auto Refresh - orvanta", ""),
            "MAILTO=me\n5 * * * * other # Orvanta Auto Refresh - orvanta2\n");
  EXPECT_EQ(replaceCrontabTask("", "T", ""), "");
}

TEST(Platform, RunCommandPassesInputAndArgumentsWithoutAShell) {
  // The second sh becomes $0, so the last argument is $1 and must arrive whole, with its semicolon
  // not acted on.
  auto r = runCommand({"sh", "-c", "cat; echo \"[$1]\"", "sh", "a b; echo no"}, "input\n");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(r->exitCode, 0);
  EXPECT_EQ(r->output, "input\n[a b; echo no]\n");
}

TEST(Platform, RunCommandReportsExitStatusAndMissingPrograms) {
  auto r = runCommand({"sh", "-c", "exit 3"});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->exitCode, 3);
  auto missing = runCommand({"no-such-program-orvanta"});
  // A program that cannot be started may show up as an error or as exit status 127; both are
  // accepted.
  EXPECT_TRUE(!missing.has_value() || missing->exitCode == 127);
}

// More input than a pipe holds, to a child that reads none of it: the write
// fails instead of ending the test program, and the thread's signal mask is
// as it was.
TEST(Platform, RunCommandSurvivesAChildThatLeavesItsInputUnread) {
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  auto r = runCommand({"sh", "-c", "exec 0<&-; echo gone; exit 4"}, std::string(4 << 20, 'x'));
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(r->exitCode, 4);
  EXPECT_EQ(r->output, "gone\n");
  sigset_t after, pending;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE));
  // A SIGPIPE blocked during the write but left pending would strike once it is unblocked, so none
  // may remain.
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(Platform, ExecutablePathIsAbsolute) {
  auto p = executablePath();
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE(fs::path(*p).is_absolute());
}

// A fake crontab on PATH keeps the table in a file, so the real user's table
// is never touched.
TEST(Platform, ScheduledTaskGoesThroughCrontab) {
  fs::path dir = fs::temp_directory_path() / ("orvanta-cron-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path table = dir / "table";
  {
    // The inner block closes the script before it is run; until then its text may be unflushed,
    // and a file open for writing can be refused for execution.
    std::ofstream script(dir / "crontab");
    script << "#!/bin/sh\n"
           << "if [ \"$1\" = \"-l\" ]; then [ -f '" << table.string() << "' ] || exit 1; cat '"
           << table.string() << "'; else cat > '" << table.string() << "'; fi\n";
  }
  fs::permissions(dir / "crontab", fs::perms::owner_all);
  // Copied into a string, since setenv may invalidate the pointer that getenv returned.
  std::string oldPath = std::getenv("PATH");
  // The directory goes in front, so the fake is found first while its script can still find cat.
  setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);

  ASSERT_TRUE(configureScheduledTask(true, "Orvanta Auto Refresh - x", "/opt/x y/x").has_value());
  std::ifstream in(table);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "0 */4 * * * '/opt/x y/x' --update-only # Orvanta Auto Refresh - x\n");
  ASSERT_TRUE(configureScheduledTask(false, "Orvanta Auto Refresh - x", "").has_value());
  std::ifstream again(table);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "");

  setenv("PATH", oldPath.c_str(), 1);
  fs::remove_all(dir);
}

// Without cron on PATH no task can exist: turning it on says so and names the
// command another scheduler can run; turning it off has nothing to delete.
TEST(Platform, AMachineWithoutCronSaysHowToScheduleTheUpdate) {
  fs::path dir = fs::temp_directory_path() / ("orvanta-nocron-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string oldPath = std::getenv("PATH");
  setenv("PATH", dir.c_str(), 1);

  auto on = configureScheduledTask(true, "Orvanta Auto Refresh - x", "/opt/x y/x");
  auto off = configureScheduledTask(false, "Orvanta Auto Refresh - x", "");

  // PATH is restored before the first ASSERT, which could leave the test early.
  setenv("PATH", oldPath.c_str(), 1);
  fs::remove_all(dir);
  ASSERT_FALSE(on.has_value());
  EXPECT_EQ(on.error().text(),
            "Background updates cannot be turned on: this computer has no cron (the crontab "
            "command was not found). To refresh every four hours anyway, have another scheduler (a "
            "systemd timer, for example) run: '/opt/x y/x' --update-only");
  EXPECT_TRUE(off.has_value());
}

}  // namespace
}  // namespace orvanta::platform
