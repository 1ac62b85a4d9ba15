/*
 * Runs pieces of a gzip body through one zlib stream and hands the output to a sink in chunks of
 * up to 64 KiB. The stream and the member flags outlive a feed() call, so a member may span
 * pieces, and a recorded error makes later calls fail at once.
 */
#include "sources/gzip_stream.hpp"

#include <array>

namespace orvanta {

namespace {
constexpr int kGzipOnly = 16 + MAX_WBITS;  // window bits that accept the gzip wrapper only
}

GzipStream::GzipStream() {
  if (inflateInit2(&z_, kGzipOnly) != Z_OK) error_ = "gzip: cannot initialise zlib";
}

GzipStream::~GzipStream() { inflateEnd(&z_); }

bool GzipStream::feed(std::string_view encoded, const Sink& sink) {
  if (!error_.empty()) return false;
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.data()));
  z_.avail_in = static_cast<uInt>(encoded.size());
  std::array<char, 64 * 1024> out;
  bool outputPending = false;  // the last call filled the buffer: more may be waiting
  while (z_.avail_in > 0 || outputPending) {
    if (atBoundary_) {
      if (z_.avail_in == 0) break;
      inflateReset(&z_);
      atBoundary_ = false;
      inMember_ = true;
    }
    z_.next_out = reinterpret_cast<Bytef*>(out.data());
    z_.avail_out = static_cast<uInt>(out.size());
    int ret = inflate(&z_, Z_NO_FLUSH);
    size_t produced = out.size() - z_.avail_out;
    if (produced > 0 && !sink(std::string_view(out.data(), produced))) return true;
    if (ret == Z_STREAM_END) {
      atBoundary_ = true;
      inMember_ = false;
      outputPending = false;
      continue;
    }
    // Also ends the extra round after output that exactly filled the buffer: with 65536 bytes
    // produced and nothing left, inflate() can make no progress.
    if (ret == Z_BUF_ERROR) break;  // needs more input
    if (ret != Z_OK) {
      error_ = std::string("gzip: ") + (z_.msg ? z_.msg : "invalid data");
      return false;
    }
    outputPending = z_.avail_out == 0;
  }
  return true;
}

}  // namespace orvanta
