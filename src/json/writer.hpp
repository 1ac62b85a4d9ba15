#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvanta::json {

// Appends s as a JSON string with its quotes: ", \ and control characters
// escaped; <, >, &, U+2028 and U+2029 written as \u escapes so that the text
// is safe inside HTML and script; every invalid UTF-8 sequence becomes U+FFFD.
void appendQuoted(std::string& out, std::string_view s);

// Appends a float in the shortest form that reads back as the same value:
// plain decimal ("5", "0.25"), or exponent form ("1e-7", "1.5e+21") below
// 1e-6 or from 1e21. NaN and infinities, which JSON cannot hold, are written
// as null.
void appendFloat(std::string& out, double v);

// Appends a finite float in plain decimal notation, never an exponent, with
// the fewest significant digits that read back as the same value
// (778250000000000000000, 0.0000001).
void appendPlainDecimal(std::string& out, double v);

void appendInteger(std::string& out, std::int64_t v);

// A streaming JSON writer: tokens go straight into a byte buffer; with a
// flush function the buffer is handed over in chunks of about chunkBytes, so
// a large document never has to exist as one string. Structure (commas,
// nesting) is the caller's business; the writer only writes tokens.
class Writer {
 public:
  // Receives a chunk; returns false when it could not be written.
  using FlushFn = std::function<bool(std::string_view)>;

  explicit Writer(std::string& out) : out_(out) {}
  Writer(std::string& buffer, FlushFn flush, std::size_t chunkBytes = 1 << 20)
      : out_(buffer), flush_(std::move(flush)), chunk_(chunkBytes) {}

  void raw(std::string_view s) { out_.append(s); }
  void raw(char c) { out_.push_back(c); }
  void string(std::string_view s) { appendQuoted(out_, s); }
  void integer(std::int64_t v) { appendInteger(out_, v); }
  void number(double v) { appendFloat(out_, v); }
  void boolean(bool v) { out_.append(v ? "true" : "false"); }
  void null() { out_.append("null"); }
  // "key": with the comma that separates it from an earlier member.
  void key(std::string_view k, bool first) {
    if (!first) out_.push_back(',');
    out_.push_back('"');
    out_.append(k);  // keys are plain ASCII from the field tables
    out_.append("\":");
  }

  // Hands the buffer to the flush function once it holds a chunk's worth.
  void maybeFlush() {
    if (flush_ && out_.size() >= chunk_) flushNow();
  }
  // Hands over whatever is buffered. Returns false once any flush failed.
  bool finish() {
    if (flush_ && !out_.empty()) flushNow();
    return ok_;
  }

 private:
  void flushNow() {
    if (ok_) ok_ = flush_(out_);
    out_.clear();
  }

  std::string& out_;
  FlushFn flush_;
  std::size_t chunk_ = 0;
  bool ok_ = true;
};

}  // namespace orvanta::json
