#pragma once

// Replies encoded once and sent to many clients without a copy: the state
// reply of one state generation, and the page's assets. Each carries a strong
// entity tag, so that a client holding the same bytes gets 304 instead.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace orvanta {

struct Request;
struct Reply;

// Encoded bytes, their strong entity tag (quoted, as sent) and their gzip
// form, made when a client first asks for it.
class EncodedReply {
 public:
  EncodedReply(std::string bytes, std::string tag, std::string contentType)
      : bytes_(std::move(bytes)), tag_(std::move(tag)), contentType_(std::move(contentType)) {}

  const std::string& bytes() const { return bytes_; }
  const std::string& tag() const { return tag_; }
  const std::string& contentType() const { return contentType_; }
  const std::string& gzipped() const;

 private:
  std::string bytes_;
  std::string tag_;
  std::string contentType_;
  mutable std::once_flag gzipOnce_;
  mutable std::string gzip_;
};

// A reply encoded from the state at one generation and from the inputs read
// outside the state's lock (kept as text to compare).
struct CachedReply {
  CachedReply(std::uint64_t generation, std::string inputs, std::string bytes, std::string tag,
              std::string contentType)
      : generation(generation),
        inputs(std::move(inputs)),
        reply(std::move(bytes), std::move(tag), std::move(contentType)) {}

  std::uint64_t generation;
  std::string inputs;
  EncodedReply reply;
};

// Bytes built into the program with their tag and their gzip form (empty
// when they are sent as they are).
struct StaticAsset {
  std::string_view bytes;
  std::string_view gzipped;
  std::string_view tag;
  std::string_view contentType;
};

// Whether an If-None-Match value names the tag ("*" names any).
bool ifNoneMatchHits(std::string_view ifNoneMatch, std::string_view tag);
// Whether an Accept-Encoding value accepts gzip.
bool acceptsGzip(std::string_view acceptEncoding);
// The gzip form of bytes at a fast level.
std::string gzipFast(std::string_view bytes);

// 304 for a GET or HEAD whose If-None-Match names the reply's tag, else the
// bytes, gzipped when the client accepts gzip; the reply shares them.
void sendEncoded(const Request& req, Reply& reply, std::shared_ptr<const EncodedReply> encoded);
void sendStatic(const Request& req, Reply& reply, const StaticAsset& asset);

}  // namespace orvanta
