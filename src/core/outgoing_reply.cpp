#include "core/outgoing_reply.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "core/encoded_reply.hpp"
#include "core/request_head.hpp"
#include "core/text.hpp"

namespace orvanta {
namespace {

// Smaller bodies gain nothing worth the time from gzip.
constexpr std::size_t kGzipMinimum = 1024;

std::string_view statusText(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 422:
      return "Unprocessable Content";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

// An HTTP date (IMF-fixdate, always GMT) of a time in whole seconds.
std::string httpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buf;
}

// Reads an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"); nullopt otherwise.
std::optional<std::time_t> parseHTTPDate(const std::string& text) {
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char month[4] = {};
  std::tm tm{};
  int used = 0;
  if (std::sscanf(text.c_str(), "%*3s, %2d %3s %4d %2d:%2d:%2d GMT%n", &tm.tm_mday, month,
                  &tm.tm_year, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &used) != 6 ||
      used != static_cast<int>(text.size())) {
    return std::nullopt;
  }
  size_t m = kMonths.find(month);
  if (m == std::string_view::npos || m % 3 != 0) return std::nullopt;
  tm.tm_mon = static_cast<int>(m / 3);
  tm.tm_year -= 1900;
  return timegm(&tm);
}

// A file unchanged since the client's copy (in whole seconds) needs no body.
bool notModifiedSince(const Request& req, std::time_t modified) {
  if (req.method != "GET" && req.method != "HEAD") return false;
  if (req.headers.contains("If-None-Match")) return false;
  auto since = parseHTTPDate(req.header("If-Modified-Since"));
  return since && modified <= *since;
}

// The types worth compressing: text and the structured text formats.
bool isCompressible(std::string_view contentType) {
  std::string type = asciiLower(trimSpaceView(contentType.substr(0, contentType.find(';'))));
  if (type.starts_with("text/")) return type != "text/event-stream";
  return type == "application/json" || type == "application/javascript" ||
         type == "application/xml" || type == "application/xhtml+xml" || type == "image/svg+xml";
}

// The part of a body of this size one range names: its first byte and
// length; nothing when it lies past the end.
std::optional<std::pair<std::uint64_t, std::uint64_t>> rangeWithin(ByteRange r,
                                                                   std::uint64_t size) {
  if (r.first < 0) {
    if (r.last <= 0 || size == 0) return std::nullopt;
    std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(r.last), size);
    return std::pair{size - n, n};
  }
  auto first = static_cast<std::uint64_t>(r.first);
  if (first >= size) return std::nullopt;
  std::uint64_t last =
      r.last < 0 ? size - 1 : std::min<std::uint64_t>(static_cast<std::uint64_t>(r.last), size - 1);
  return std::pair{first, last - first + 1};
}

// With If-Range, a part is sent only when the client's copy is the current
// one: the same strong entity tag (a weak one never matches), or the file's
// modification time to the second. Otherwise the whole body goes, so that a
// stale copy is not patched with the bytes of another.
bool ifRangeHolds(const Request& req, std::string_view etag, std::optional<std::time_t> modified) {
  auto it = req.headers.find("If-Range");
  if (it == req.headers.end()) return true;
  const std::string& validator = it->second;
  if (validator.starts_with('"')) return validator == etag;
  if (validator.starts_with("W/")) return false;
  auto date = parseHTTPDate(validator);
  return date && modified && *date == *modified;
}

// Only a single range is served as a part; several ranges get the whole
// body, which a server may always send instead. Ranges are served from the
// bodies that exist whole before the request (files, the state reply, the
// page's assets), never from what a handler answered to this request alone.
const ByteRange* singleRange(const RequestHead& head, const Reply& reply, bool wholeBody,
                             std::optional<std::time_t> modified = std::nullopt) {
  if (!wholeBody || reply.status != 200 || head.ranges.size() != 1) return nullptr;
  if (!ifRangeHolds(head.request, reply.header("ETag"), modified)) return nullptr;
  return &head.ranges.front();
}

void rangeNotSatisfiable(Reply& reply, std::uint64_t size) {
  replyText(reply, 416, "requested range not satisfiable");
  // The refusal is plain text, whatever coding the refused body had.
  std::erase_if(reply.headers,
                [](const auto& h) { return asciiLower(h.first) == "content-encoding"; });
  reply.setHeader("Content-Range", "bytes */" + std::to_string(size));
}

void markPartial(Reply& reply, std::pair<std::uint64_t, std::uint64_t> part, std::uint64_t size) {
  reply.status = 206;
  reply.setHeader("Content-Range", "bytes " + std::to_string(part.first) + "-" +
                                       std::to_string(part.first + part.second - 1) + "/" +
                                       std::to_string(size));
}

// Headers the transport writes itself, or that would split the reply.
bool sentAsGiven(const std::pair<std::string, std::string>& h) {
  for (std::string_view own : {"Content-Length", "Content-Type", "Connection", "Transfer-Encoding"})
    if (asciiLower(h.first) == asciiLower(own)) return false;
  auto breaks = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  return std::ranges::none_of(h.first, breaks) && std::ranges::none_of(h.second, breaks);
}

void addSecurityHeaders(Reply& reply) {
  for (auto [name, value] :
       {std::pair{"X-Content-Type-Options", "nosniff"}, std::pair{"X-Frame-Options", "DENY"},
        std::pair{"Cache-Control", "no-store"}}) {
    if (reply.header(name).empty()) reply.headers.emplace_back(name, value);
  }
}

// The status line and headers; a length of nullopt writes none (204, 304).
std::string headText(Reply& reply, std::string_view type, std::optional<std::uint64_t> length,
                     const RequestHead* request, bool close) {
  addSecurityHeaders(reply);
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " ";
  out += statusText(reply.status);
  out += "\r\n";
  auto line = [&out](std::string_view name, std::string_view value) {
    out.append(name).append(": ").append(value).append("\r\n");
  };
  for (const auto& h : reply.headers)
    if (sentAsGiven(h)) line(h.first, h.second);
  if (!type.empty()) line("Content-Type", type);
  if (length) line("Content-Length", std::to_string(*length));
  if (close) {
    line("Connection", "close");
  } else if (request && request->http10) {
    line("Connection", "keep-alive");
  }
  out += "\r\n";
  return out;
}

bool isHead(const RequestHead& head) { return head.request.method == "HEAD"; }

OutgoingReply fileReply(const RequestHead& head, Reply reply, bool keepAlive);

OutgoingReply memoryReply(const RequestHead& head, Reply reply, bool keepAlive) {
  OutgoingReply out;
  out.close = !keepAlive;
  // These statuses never carry a body, nor a length of one.
  if (reply.status == 304 || reply.status == 204) {
    out.head = headText(reply, "", std::nullopt, &head, out.close);
    return out;
  }
  std::string type = reply.header("Content-Type");
  if (type.empty()) type = "text/plain; charset=utf-8";
  if (reply.shared) {
    out.shared = std::move(reply.shared);
  } else {
    out.owned = std::move(reply.body);
  }
  std::string_view body = out.bytes();
  if (const ByteRange* r = singleRange(head, reply, out.shared.has_value())) {
    auto part = rangeWithin(*r, body.size());
    if (!part) {
      rangeNotSatisfiable(reply, body.size());
      return memoryReply(head, std::move(reply), keepAlive);
    }
    markPartial(reply, *part, body.size());
    if (out.shared) {
      out.shared->bytes = body.substr(part->first, part->second);
    } else {
      out.owned = out.owned.substr(part->first, part->second);
    }
  } else if (!out.shared && body.size() >= kGzipMinimum && isCompressible(type) &&
             reply.header("Content-Encoding").empty() &&
             acceptsGzip(head.request.header("Accept-Encoding"))) {
    if (std::string gzipped = gzipFast(body); !gzipped.empty()) {
      out.owned = std::move(gzipped);
      reply.setHeader("Content-Encoding", "gzip");
      reply.setHeader("Vary", "Accept-Encoding");
    }
  }
  out.head = headText(reply, type, out.bytes().size(), &head, out.close);
  if (isHead(head)) {
    out.owned.clear();
    out.shared.reset();
  }
  return out;
}

OutgoingReply fileReply(const RequestHead& head, Reply reply, bool keepAlive) {
  std::string path = std::move(*reply.filePath);
  reply.filePath.reset();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT && errno != ENOTDIR) {
    replyCannotOpen(reply, "could not open the file", errno);
    return memoryReply(head, std::move(reply), keepAlive);
  }
  struct stat st {};
  // Gone since the handler looked.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    replyText(reply, 404, "404 page not found");
    return memoryReply(head, std::move(reply), keepAlive);
  }
  OutgoingReply out;
  out.fileFd = fd;  // closed by out on every way out
  out.close = !keepAlive;
  auto size = static_cast<std::uint64_t>(st.st_size);
  reply.setHeader("Last-Modified", httpDate(st.st_mtim.tv_sec));
  if (notModifiedSince(head.request, st.st_mtim.tv_sec)) {
    reply.status = 304;
    reply.body.clear();
    return memoryReply(head, std::move(reply), keepAlive);
  }
  out.fileLength = size;
  if (const ByteRange* r = singleRange(head, reply, true, st.st_mtim.tv_sec)) {
    auto part = rangeWithin(*r, size);
    if (!part) {
      rangeNotSatisfiable(reply, size);
      return memoryReply(head, std::move(reply), keepAlive);
    }
    markPartial(reply, *part, size);
    out.fileOffset = part->first;
    out.fileLength = part->second;
  }
  std::string type = reply.header("Content-Type");
  if (type.empty()) type = "application/octet-stream";
  out.head = headText(reply, type, out.fileLength, &head, out.close);
  if (isHead(head)) {
    ::close(out.fileFd);
    out.fileFd = -1;
  }
  return out;
}

}  // namespace

OutgoingReply& OutgoingReply::operator=(OutgoingReply&& other) noexcept {
  if (this == &other) return *this;
  if (fileFd >= 0) ::close(fileFd);
  head = std::move(other.head);
  owned = std::move(other.owned);
  shared = std::move(other.shared);
  fileFd = std::exchange(other.fileFd, -1);
  fileOffset = other.fileOffset;
  fileLength = other.fileLength;
  close = other.close;
  return *this;
}

OutgoingReply::~OutgoingReply() {
  if (fileFd >= 0) ::close(fileFd);
}

OutgoingReply prepareReply(const RequestHead& head, Reply reply, bool keepAlive) {
  if (reply.filePath) return fileReply(head, std::move(reply), keepAlive);
  return memoryReply(head, std::move(reply), keepAlive);
}

OutgoingReply prepareFault(const WireFault& fault) {
  Reply reply;
  replyText(reply, fault.status, fault.reason);
  OutgoingReply out;
  out.close = true;
  out.owned = std::move(reply.body);
  out.head = headText(reply, "text/plain; charset=utf-8", out.owned.size(), nullptr, true);
  return out;
}

}  // namespace orvanta
