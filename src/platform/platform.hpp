#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

// The few operating-system services the program needs, behind one interface:
// posix.cpp serves this machine, windows.cpp the Windows build.
namespace orvanta::platform {

// The running executable's resolved path.
Result<std::string> executablePath();

// Opens the default browser at url.
Status openBrowser(const std::string& url);

// The operating system's name as messages to the user give it ("Windows",
// "Linux").
std::string_view systemName();

// Tells the user something at start-up. Never blocks: on this platform the
// text goes to standard error (the caller also logs it).
void showMessage(const std::string& title, const std::string& message);

// Creates (enable) or deletes the scheduled task that runs the executable
// with --update-only every four hours.
Status configureScheduledTask(bool enable, const std::string& taskName, const std::string& exePath);

// Protects a secret for the current user before it is written to a key
// file, and reverses that on reading. Data that was never protected (a
// plain-text key file of an earlier version) comes back as it is.
std::string protectSecret(std::string_view plain);
std::string unprotectSecret(std::string_view stored);

// The result of a command run without a shell.
struct CommandResult {
  int exitCode = 0;
  std::string output;  // standard output
};

// Runs argv[0] (looked up on PATH) with the given arguments and standard
// input, waits for it and returns its exit code and standard output. Fails
// when the command cannot be started.
Result<CommandResult> runCommand(const std::vector<std::string>& argv, std::string_view input = {});

// Sets the memory allocator up for a long-running server with many threads;
// called first thing in main with main's argv, before any thread starts. On
// glibc it may start the program once more (same process) with huge pages
// for the heap; the programs it starts later see the caller's environment.
void configureAllocator(char** argv);

// Hands memory the allocator keeps free back to the system, so that what a
// burst of clients took is not left resident once they are gone. It walks
// the heap: called now and then, not on every free.
void returnFreedMemory();

// The signals that ask a serving program to stop (on this platform SIGTERM
// and SIGINT). holdStopSignals keeps them from ending the process abruptly:
// called before any other thread starts, every thread inherits it, and the
// signals wait until waitForStopSignal takes one; it returns the signal's name.
void holdStopSignals();
std::string waitForStopSignal();

}  // namespace orvanta::platform
