#ifndef _WIN32

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/scheduler_lines.hpp"

extern char** environ;

namespace orvanta::platform {
namespace {

std::string errnoText(int err) { return std::strerror(err); }

// Closes a pipe end once, tolerating repeated calls.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Holds SIGPIPE for the calling thread while it lives: a child that exits
// before it has read all its input then fails the write with EPIPE instead of
// ending this whole process. A SIGPIPE the writes raised meanwhile is taken
// before the thread's mask is restored; one that was already pending stays.
class BrokenPipeHold {
 public:
  BrokenPipeHold() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~BrokenPipeHold() {
    if (!wasPending_) {
      const timespec none{};
      while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  BrokenPipeHold(const BrokenPipeHold&) = delete;
  BrokenPipeHold& operator=(const BrokenPipeHold&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool wasPending_ = false;
};

// Feeds input to the child's standard input and collects its standard output
// at the same time, so neither side can fill a pipe and stall the other.
std::string exchange(int inFd, int outFd, std::string_view input) {
  BrokenPipeHold hold;
  std::string output;
  size_t written = 0;
  if (input.empty()) closeFd(inFd);
  while (outFd >= 0) {
    pollfd fds[2];
    int n = 0;
    fds[n++] = {outFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if (w < 0 || written == input.size()) closeFd(inFd);
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      ssize_t r = ::read(outFd, buf, sizeof buf);
      if (r > 0) {
        output.append(buf, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        closeFd(outFd);
      }
    }
  }
  closeFd(inFd);
  return output;
}

// Waits for the child; its exit status, or 128 + the signal that ended it.
int waitForExitCode(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether posix_spawnp would find the program: an executable file in one of
// the folders of PATH (the C library's default path when it is unset).
bool onPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/bin:/usr/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace

Result<CommandResult> runCommand(const std::vector<std::string>& argv, std::string_view input) {
  if (argv.empty()) return fail("no command given");
  int inPipe[2], outPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0) return fail("pipe: " + errnoText(errno));
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    ::close(inPipe[0]);
    ::close(inPipe[1]);
    return fail("pipe: " + errnoText(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  if (rc != 0) {
    ::close(inPipe[1]);
    ::close(outPipe[0]);
    return fail("could not start " + argv[0] + ": " + errnoText(rc));
  }
  CommandResult result;
  result.output = exchange(inPipe[1], outPipe[0], input);
  // posix_spawnp reports a missing program only through the exit status 127.
  result.exitCode = waitForExitCode(pid);
  return result;
}

Result<std::string> executablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("executable path: " + ec.message());
  return path.string();
}

// The opener may leave a browser behind that runs for hours: it gets none
// of our streams (its own are on /dev/null) and a session of its own, and only the
// opener itself is waited for.
Status openBrowser(const std::string& url) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    int mode = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", mode, 0);
  }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  // Nor any other descriptor: a browser holding the listening socket would
  // keep the port after this process ends.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string program = "xdg-open";
  char* args[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, &attributes, args, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail("could not start xdg-open: " + errnoText(rc));
  int exitCode = waitForExitCode(pid);
  if (exitCode != 0) return fail("xdg-open failed with exit status " + std::to_string(exitCode));
  return {};
}

std::string_view systemName() {
#if defined(__APPLE__)
  return "macOS";
#elif defined(__linux__)
  return "Linux";
#else
  return "The operating system";
#endif
}

void showMessage(const std::string& title, const std::string& message) {
  std::fprintf(stderr, "%s\n\n%s\n", title.c_str(), message.c_str());
  std::fflush(stderr);
}

Status configureScheduledTask(bool enable, const std::string& taskName,
                              const std::string& exePath) {
  if (!onPath("crontab")) {
    // Without cron no task can exist: there is nothing to delete.
    if (!enable) return {};
    return fail(noCronMessage(exePath));
  }
  // An absent crontab makes `crontab -l` fail; that is the same as an empty one.
  auto current = runCommand({"crontab", "-l"});
  if (!current) return fail(current.error());
  std::string table = current->exitCode == 0 ? current->output : std::string();
  std::string updated = replaceCrontabTask(table, taskName, enable ? exePath : std::string());
  auto install = runCommand({"crontab", "-"}, updated);
  if (!install) return fail(install.error());
  if (install->exitCode != 0) {
    return fail("crontab failed with exit status " + std::to_string(install->exitCode));
  }
  return {};
}

// Key files are already private to the user (mode 0600 in a 0700 folder);
// there is no per-user keyring to lean on without a desktop session.
std::string protectSecret(std::string_view plain) { return std::string(plain); }
std::string unprotectSecret(std::string_view stored) { return std::string(stored); }

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

// glibc gives busy threads arenas of their own and keeps the memory of every
// large reply in them: after weeks of state replies and exports the process
// held gigabytes it did not use. Two arenas give it back (bench/memory_soak.py).
#if defined(__GLIBC__)
namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
// What GLIBC_TUNABLES held before the program added huge pages to it ("-" for
// not set), so that the programs it starts see the caller's environment.
constexpr const char* kCallerTunables = "ORVANTA_CALLER_GLIBC_TUNABLES";
constexpr std::string_view kHugePages = "glibc.malloc.hugetlb=1";

void restoreCallerTunables(const char* caller) {
  if (std::string_view(caller) == "-") ::unsetenv(kTunables);
  else ::setenv(kTunables, caller, 1);
  ::unsetenv(kCallerTunables);
}

// glibc reads its malloc tunables once, when a process starts, and has no
// call to turn huge pages on later; so the program starts itself once more
// with them. A large state then loads with a fraction of the page faults.
void restartWithHugePages(char** argv) {
  const char* current = std::getenv(kTunables);
  std::string_view tunables = current ? current : "";
  if (tunables.find("glibc.malloc.hugetlb") != std::string_view::npos) return;
  std::string next = tunables.empty() ? std::string(kHugePages)
                                      : std::string(tunables) + ":" + std::string(kHugePages);
  if (::setenv(kCallerTunables, current ? current : "-", 1) != 0) return;
  if (::setenv(kTunables, next.c_str(), 1) == 0) ::execv("/proc/self/exe", argv);
  // Not restarted: run on as started.
  restoreCallerTunables(current ? current : "-");
}

}  // namespace
#endif

void configureAllocator(char** argv) {
#if defined(__GLIBC__)
  if (const char* caller = std::getenv(kCallerTunables)) restoreCallerTunables(caller);
  else restartWithHugePages(argv);
  mallopt(M_ARENA_MAX, 2);
#else
  (void)argv;
#endif
}

// glibc returns only the free memory at the top of a heap by itself; what
// lies between chunks still in use stays resident until trimmed.
void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void holdStopSignals() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string waitForStopSignal() {
  sigset_t set = stopSignals();
  int got = 0;
  while (sigwait(&set, &got) != 0) {
  }
  return got == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace orvanta::platform

#endif
