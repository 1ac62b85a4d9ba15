#include "core/encoded_reply.hpp"

#include <zlib.h>

#include <algorithm>
#include <ranges>

#include "core/http.hpp"
#include "core/text.hpp"

namespace orvanta {
namespace {

// Level 1 compresses a large JSON reply several times faster than the default
// level, for somewhat more bytes: on the loopback the time counts, not the
// bytes.
constexpr int kFastLevel = 1;
constexpr int kGzipWindowBits = 15 + 16;  // a gzip header and trailer around deflate

std::string_view trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Each member of a comma-separated header list, trimmed and not empty.
template <class Visit>
bool anyListMember(std::string_view list, Visit visit) {
  for (auto part : std::views::split(list, ',')) {
    std::string_view item = trimmed(std::string_view(part.begin(), part.end()));
    if (!item.empty() && visit(item)) return true;
  }
  return false;
}

// A "q=0" (or 0.0, 0.00...) parameter refuses the coding it follows.
bool refusedByWeight(std::string_view params) {
  for (auto part : std::views::split(params, ';')) {
    std::string_view p = trimmed(std::string_view(part.begin(), part.end()));
    if (p.size() < 2 || (p[0] != 'q' && p[0] != 'Q') || p[1] != '=') continue;
    std::string_view value = p.substr(2);
    return !value.empty() && value.find_first_not_of("0.") == std::string_view::npos;
  }
  return false;
}

bool isGetOrHead(const Request& req) { return req.method == "GET" || req.method == "HEAD"; }

// Sets the validators; true when the client's copy is current and the reply
// became 304.
bool answeredNotModified(const Request& req, Reply& reply, std::string_view tag) {
  reply.setHeader("ETag", tag);
  reply.setHeader("Vary", "Accept-Encoding");
  if (!isGetOrHead(req) || !ifNoneMatchHits(req.header("If-None-Match"), tag)) return false;
  reply.status = 304;
  reply.body.clear();
  return true;
}

void shareBody(Reply& reply, std::string_view type, std::string_view bytes, bool gzipped,
               std::shared_ptr<const void> owner, std::uint64_t ownerBytes) {
  reply.status = 200;
  reply.setHeader("Content-Type", type);
  if (gzipped) reply.setHeader("Content-Encoding", "gzip");
  reply.body.clear();
  reply.shared = Reply::SharedBytes{bytes, std::move(owner), ownerBytes};
}

}  // namespace

const std::string& EncodedReply::gzipped() const {
  std::call_once(gzipOnce_, [this] { gzip_ = gzipFast(bytes_); });
  return gzip_;
}

bool ifNoneMatchHits(std::string_view ifNoneMatch, std::string_view tag) {
  return anyListMember(ifNoneMatch, [&](std::string_view item) {
    // If-None-Match compares weakly: a weak copy of the tag names it too.
    if (item.starts_with("W/")) item.remove_prefix(2);
    return item == "*" || item == tag;
  });
}

bool acceptsGzip(std::string_view acceptEncoding) {
  return anyListMember(acceptEncoding, [](std::string_view item) {
    std::size_t semi = item.find(';');
    std::string_view name = trimmed(item.substr(0, semi));
    bool refused = semi != std::string_view::npos && refusedByWeight(item.substr(semi + 1));
    std::string coding = asciiLower(name);
    return !refused && (coding == "gzip" || coding == "x-gzip");
  });
}

std::string gzipFast(std::string_view bytes) {
  z_stream zs{};
  if (deflateInit2(&zs, kFastLevel, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  std::string out;
  out.reserve(bytes.size() / 4);  // about what JSON comes to at this level
  char chunk[1 << 16];
  int status = Z_OK;
  while (status == Z_OK) {
    std::size_t take = std::min<std::size_t>(bytes.size(), 1u << 30);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(take);
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    status = deflate(&zs, take == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    bytes.remove_prefix(take - zs.avail_in);
    out.append(chunk, sizeof chunk - zs.avail_out);
  }
  deflateEnd(&zs);
  if (status != Z_STREAM_END) return {};
  out.shrink_to_fit();
  return out;
}

void sendEncoded(const Request& req, Reply& reply, std::shared_ptr<const EncodedReply> encoded) {
  if (answeredNotModified(req, reply, encoded->tag())) return;
  // A gzip form that could not be made is empty: the plain bytes go instead.
  bool gzip = acceptsGzip(req.header("Accept-Encoding")) && !encoded->gzipped().empty();
  std::string_view bytes = gzip ? std::string_view(encoded->gzipped()) : encoded->bytes();
  std::string_view type = encoded->contentType();
  // The plain bytes stay alive beside the gzip form; a gzip form another
  // client asks for later is counted when that client holds it.
  const std::uint64_t held = encoded->bytes().size() + (gzip ? bytes.size() : 0);
  shareBody(reply, type, bytes, gzip, std::move(encoded), held);
}

void sendStatic(const Request& req, Reply& reply, const StaticAsset& asset) {
  if (answeredNotModified(req, reply, asset.tag)) return;
  bool gzip = !asset.gzipped.empty() && acceptsGzip(req.header("Accept-Encoding"));
  shareBody(reply, asset.contentType, gzip ? asset.gzipped : asset.bytes, gzip, nullptr, 0);
}

}  // namespace orvanta
