/*
 * Creates report files that either end up complete or are removed, and finds an unused name for
 * them. A BufferedFile goes from create() through write() calls to finish(); if it is destroyed
 * before finish(), the destructor closes and deletes it. The descriptor doubles as the state: -1
 * means finished or moved from, and nothing more is done to the path. writeReportHTML builds on
 * this, using exclusive creation to claim a stem.
 */
#include "reports/report_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "core/text.hpp"
#include "reports/export_workbook.hpp"

namespace orvanta {

namespace {

constexpr std::size_t kBufferSize = 4096;
// Keeps a file name (stem, suffix and extension) far below 255 bytes.
constexpr std::size_t kMaxSlugBytes = 80;
// A bound on the search for a free stem; far more than one second can fill.
constexpr int kMaxStemAttempts = 1000;

// Takes the error number as an argument, so the caller captures errno before string building can
// change it.
std::string systemError(std::string_view what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

bool anyExists(const std::string& stem, std::initializer_list<std::string_view> extensions) {
  std::error_code ec;
  for (std::string_view ext : extensions) {
    // The error_code overload does not throw; a lookup that fails counts as absent.
    if (std::filesystem::exists(stem + std::string(ext), ec)) return true;
  }
  return false;
}

}  // namespace

BufferedFile::BufferedFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {
  buffer_.reserve(kBufferSize);
}

// The source is left with descriptor -1. Otherwise its destructor would close the descriptor and
// delete the file that the new object still writes.
BufferedFile::BufferedFile(BufferedFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      error_(std::move(other.error_)) {}

BufferedFile::~BufferedFile() { discard(); }

Result<BufferedFile> BufferedFile::create(const std::string& path, mode_t mode, bool* taken) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    int err = errno;
    // Written only on failure, so callers set their flag to false beforehand.
    if (taken) *taken = err == EEXIST;
    return orvanta::fail(systemError("open", path, err));
  }
  return BufferedFile(path, fd);
}

// Later failures are dropped, so the message names the original cause and not, say, a close that
// failed after it.
void BufferedFile::fail(std::string_view what) {
  if (!error_) error_ = Error(systemError(what, path_, errno));
}

// write() may accept part of the data: if 3000 of 5000 bytes go out, the loop continues with the
// remaining 2000. An interrupted call is repeated.
void BufferedFile::writeAll(std::string_view bytes) {
  while (!error_ && !bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero-byte write makes no progress: report it as the disk being full.
      if (n == 0) errno = ENOSPC;
      fail("write");
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void BufferedFile::flushBuffer() {
  writeAll(buffer_);
  buffer_.clear();
}

void BufferedFile::write(std::string_view bytes) {
  if (error_ || fd_ < 0) return;
  // With 4000 bytes waiting, 96 more still fit, while 200 more force a flush first. Flushing
  // before a large piece is sent directly also keeps the bytes in order.
  if (buffer_.size() + bytes.size() > kBufferSize) flushBuffer();
  // A piece as large as the buffer goes out as it is, in one write.
  if (bytes.size() >= kBufferSize) return writeAll(bytes);
  buffer_.append(bytes);
}

Status BufferedFile::finish() {
  if (fd_ < 0) return orvanta::fail("write " + path_ + ": file already closed");
  flushBuffer();
  // Cleared before closing, so the destructor neither closes the descriptor again nor deletes the
  // finished file.
  int fd = std::exchange(fd_, -1);
  // close() can report a write error that earlier calls did not, so its result counts.
  if (::close(fd) != 0) fail("close");
  if (!error_) return {};
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  return Unexpected(*error_);
}

void BufferedFile::discard() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

Status writeNewFile(const std::string& path, std::string_view bytes, mode_t mode) {
  auto file = BufferedFile::create(path, mode);
  if (!file) return Unexpected(file.error());
  file->write(bytes);
  return file->finish();
}

std::string reportStemBase(std::string_view kind, TimePoint now) {
  // The cut can leave a dash at the end, which the loop below strips before "_" is added.
  std::string name = cutToBytes(slug(kind), kMaxSlugBytes);
  while (!name.empty() && name.back() == '-') name.pop_back();
  if (name.empty()) name = "report";
  return "ORVANTA_" + name + "_" + fileTimeStamp(now);
}

Result<std::string> writeReportHTML(const std::string& dir, const std::string& base,
                                    std::string_view html) {
  for (int n = 1; n <= kMaxStemAttempts; ++n) {
    std::string stem = n == 1 ? base : base + "-" + std::to_string(n);
    std::string path = (std::filesystem::path(dir) / stem).string();
    if (anyExists(path, {".csv", ".ics"})) continue;
    bool taken = false;
    auto file = BufferedFile::create(path + ".html", 0644, &taken);
    // A name taken between the check and the create moves on to the next number; other errors,
    // such as a missing folder, end the search at once.
    if (!file && taken) continue;
    if (!file) return Unexpected(file.error());
    file->write(html);
    if (auto written = file->finish(); !written) return Unexpected(written.error());
    return stem;
  }
  return orvanta::fail("no free report file name for " + base);
}

}  // namespace orvanta
