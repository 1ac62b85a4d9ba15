#pragma once

#include <zlib.h>

#include <functional>
#include <string>
#include <string_view>

namespace orvanta {

// Streaming gzip decoder for reply bodies. Accepts several gzip members one
// after another (as concatenated files and some servers produce) and hands the
// decoded bytes to a sink as they come.
class GzipStream {
 public:
  // Receives decoded bytes; returns false to stop decoding (enough read).
  using Sink = std::function<bool(std::string_view)>;

  GzipStream();
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // Decodes one piece of the encoded body. Returns false when the data is not
  // valid gzip (error() says why); a sink that stops decoding is no failure.
  bool feed(std::string_view encoded, const Sink& sink);

  // True when the input so far ends at a member boundary (or was empty): a body
  // that ends anywhere else was cut short.
  bool complete() const { return !inMember_; }
  const std::string& error() const { return error_; }

 private:
  z_stream z_{};
  bool atBoundary_ = true;  // the next input starts a new member
  bool inMember_ = false;
  std::string error_;
};

}  // namespace orvanta
