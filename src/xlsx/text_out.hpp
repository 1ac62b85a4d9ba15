#pragma once

// A growing text buffer that hands its content to a consumer in chunks, so
// that a part of millions of cells never sits in memory whole.

#include <functional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace orvanta {

class TextOut {
 public:
  using Consumer = std::function<Status(std::string_view)>;

  // Keeps everything in memory (take() gives it back).
  TextOut() = default;
  // Passes the text on whenever about chunk bytes have gathered.
  explicit TextOut(Consumer consumer, std::size_t chunk = 1 << 17)
      : consumer_(std::move(consumer)), chunk_(chunk) {
    buf_.reserve(chunk + chunk / 4);
  }

  void put(std::string_view s) {
    buf_.append(s);
    if (consumer_ && buf_.size() >= chunk_) drain();
  }
  void put(char c) {
    buf_.push_back(c);
    if (consumer_ && buf_.size() >= chunk_) drain();
  }
  // Direct access for formatted appends; the next put passes the text on.
  std::string& buffer() { return buf_; }

  // The first error of the consumer; once failed, further text is dropped.
  bool failed() const { return !status_; }
  // Hands over what remains and gives the first error.
  Status flush() {
    if (consumer_) drain();
    return status_;
  }
  std::string take() { return std::move(buf_); }

 private:
  void drain() {
    if (status_ && !buf_.empty()) status_ = consumer_(buf_);
    buf_.clear();
  }

  Consumer consumer_;
  std::size_t chunk_ = 0;
  std::string buf_;
  Status status_;
};

}  // namespace orvanta
