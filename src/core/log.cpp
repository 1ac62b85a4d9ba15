/*
 * Builds each log line before taking the lock, then writes it under one mutex to the file opened
 * last, or to standard error when none is open.
 */
#include "core/log.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/clock.hpp"

namespace orvanta::logging {
namespace {
std::mutex sinkMu;
std::FILE* sink = nullptr;  // null: standard error

std::string_view baseName(const char* path) {
  std::string_view p(path);
  auto slash = p.find_last_of('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

std::string stamp() {
  std::time_t t = std::chrono::system_clock::to_time_t(clock::now());
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return buf;
}
}  // namespace

bool openFile(const std::string& path) {
  // Opened before the current sink is touched, so a failed open leaves logging where it was.
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return false;
  std::lock_guard lock(sinkMu);
  if (sink) std::fclose(sink);
  sink = f;
  return true;
}

void closeFile() {
  std::lock_guard lock(sinkMu);
  if (sink) std::fclose(sink);
  // Null sends later lines to standard error and keeps a second close from reaching a closed
  // stream.
  sink = nullptr;
}

void write(const char* file, int line, std::string_view message) {
  std::string text = fmt::format("{} {}:{}: {}", stamp(), baseName(file), line, message);
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  std::lock_guard lock(sinkMu);
  std::FILE* out = sink ? sink : stderr;
  // Buffered output may report a full disk only when flushed, so the flush counts too.
  const bool written =
      std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
  // A full disk must not swallow the line that says so.
  if (!written && out != stderr) {
    // The file stays the sink, and the next line tries it again.
    std::clearerr(out);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace orvanta::logging
