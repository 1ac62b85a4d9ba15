#pragma once

// The files of one report request: a stem of their own under the reports
// folder, and new files written through a small buffer.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/error.hpp"

namespace orvanta {

// A file created for this request only (never replacing another file) and
// written through a 4 KiB buffer; larger pieces go out in one write. A file
// that is not finished, or whose writing failed, is removed.
class BufferedFile {
 public:
  // Creates path exclusively with mode (before the umask). When a file of
  // that name exists, fails and sets *taken.
  static Result<BufferedFile> create(const std::string& path, mode_t mode, bool* taken = nullptr);

  BufferedFile(BufferedFile&& other) noexcept;
  BufferedFile& operator=(BufferedFile&&) = delete;
  ~BufferedFile();

  // The first failure is kept and reported by finish().
  void write(std::string_view bytes);
  // Flushes and closes; the file counts as written only when every write,
  // the flush and the close succeeded. On failure the file is removed.
  Status finish();

 private:
  BufferedFile(std::string path, int fd);
  void writeAll(std::string_view bytes);
  void flushBuffer();
  void fail(std::string_view what);
  void discard();

  std::string path_;
  int fd_ = -1;
  std::string buffer_;
  std::optional<Error> error_;
};

// A whole new file at once (exclusive create, as above).
Status writeNewFile(const std::string& path, std::string_view bytes, mode_t mode);

// "ORVANTA_", the kind's slug (or "report"), "_" and the local time as
// "2026-03-05_140702". Very long slugs are cut so the names stay legal.
std::string reportStemBase(std::string_view kind, TimePoint now);

// Writes the HTML document as "<stem>.html" in dir under the first free stem:
// base, then base-2, base-3, ... A stem is free when none of its .html, .csv
// and .ics files exists; the HTML file is created exclusively, so two
// requests never share a stem. Returns the stem taken.
Result<std::string> writeReportHTML(const std::string& dir, const std::string& base,
                                    std::string_view html);

}  // namespace orvanta
