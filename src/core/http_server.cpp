#include "core/http_server.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <ranges>
#include <string_view>
#include <thread>

#include "core/text.hpp"

namespace orvanta {
namespace {

// Uploads of up to 25 MB must reach the handlers, which give the size messages.
constexpr size_t kMaxBody = 64u * 1024 * 1024;
constexpr int kWorkerThreads = 64;
// The transport listens with a queue of 5, which overflows when a few dozen
// clients connect at once; a refused SYN costs the client a second or more.
constexpr int kListenBacklog = 1024;

// No SO_REUSEPORT: a second copy of the program must find the port busy.
// TCP_NODELAY on the listener is inherited by every accepted socket: the
// transport writes a reply's headers and body separately, and with Nagle's
// algorithm the body waits for the client's delayed ACK (about 40 ms) on a
// reused connection.
void socketOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

Request toRequest(const httplib::Request& in) {
  Request req;
  req.method = in.method;
  req.path = in.path;
  if (auto q = in.target.find('?'); q != std::string::npos) req.rawQuery = in.target.substr(q + 1);
  for (const auto& [k, v] : in.params) req.query.emplace(k, v);
  for (const auto& [k, v] : in.headers) req.headers.emplace(k, v);
  req.multipart = in.is_multipart_form_data();
  req.localPort = in.local_port;
  req.remotePort = in.remote_port;
  return req;
}

// Why a request's body could not be read.
enum class BodyFault { None, TooLarge, Broken };

// Reads the body into req through the transport's reader, stopping at the cap
// whatever the framing: the transport itself caps only bodies that announce
// their length, so a chunked body is counted here as it arrives.
BodyFault readBody(const httplib::ContentReader& reader, const httplib::Response& res,
                   Request& req) {
  size_t total = 0;
  bool tooLarge = false;
  auto fits = [&](size_t n) {
    total += n;
    tooLarge = total > kMaxBody;
    return !tooLarge;
  };
  bool ok = false;
  if (req.multipart) {
    ok = reader(
        [&](const httplib::MultipartFormData& part) {
          req.files.push_back({part.name, part.filename, part.content_type, {}});
          return true;
        },
        [&](const char* data, size_t n) {
          if (!fits(n) || req.files.empty()) return false;
          req.files.back().content.append(data, n);
          return true;
        });
  } else {
    ok = reader([&](const char* data, size_t n) {
      if (!fits(n)) return false;
      req.body.append(data, n);
      return true;
    });
  }
  if (ok) return BodyFault::None;
  // The transport answers 413 itself for an announced length over the cap.
  return tooLarge || res.status == 413 ? BodyFault::TooLarge : BodyFault::Broken;
}

// Whether every requested range starts inside a body of this size (a suffix
// range names its length from the end).
bool rangesFit(const httplib::Ranges& ranges, size_t size) {
  return std::all_of(ranges.begin(), ranges.end(), [size](std::pair<ssize_t, ssize_t> r) {
    return r.first < 0 ? r.second > 0 && size > 0 : static_cast<size_t>(r.first) < size;
  });
}

// The transport cuts every reply body to the request's ranges, so a reply
// that must go out whole (a refusal, a reason) drops them first. The request
// object is the transport's own writable one; its handlers only see it as
// const.
void sendWhole(const httplib::Request& in) { const_cast<httplib::Request&>(in).ranges.clear(); }

void replyPlain(const httplib::Request& in, httplib::Response& res, int status,
                const std::string& reason) {
  sendWhole(in);
  res.status = status;
  res.set_content(reason + "\n", "text/plain; charset=utf-8");
}

void replyRangeNotSatisfiable(const httplib::Request& in, httplib::Response& res, size_t size) {
  replyPlain(in, res, 416, "requested range not satisfiable");
  res.set_header("Content-Range", "bytes */" + std::to_string(size));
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
bool notModifiedSince(const httplib::Request& in, std::time_t modified) {
  if (in.method != "GET" && in.method != "HEAD") return false;
  if (in.has_header("If-None-Match")) return false;
  auto since = parseHTTPDate(in.get_header_value("If-Modified-Since"));
  return since && modified <= *since;
}

void serveFile(const httplib::Request& in, const std::string& path, const std::string& type,
               httplib::Response& res) {
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary | std::ios::ate);
  struct stat st {};
  // Gone since the handler looked.
  if (!*file || ::stat(path.c_str(), &st) != 0) {
    return replyPlain(in, res, 404, "404 page not found");
  }
  auto size = static_cast<size_t>(file->tellg());
  file->seekg(0);
  res.set_header("Last-Modified", httpDate(st.st_mtim.tv_sec));
  if (notModifiedSince(in, st.st_mtim.tv_sec)) {
    res.status = 304;
    return;
  }
  if (!rangesFit(in.ranges, size)) return replyRangeNotSatisfiable(in, res, size);
  res.set_content_provider(size, type.empty() ? "application/octet-stream" : type,
                           [file](size_t offset, size_t length, httplib::DataSink& sink) {
                             std::string buf(std::min<size_t>(length, 1 << 16), '\0');
                             file->seekg(static_cast<std::streamoff>(offset));
                             file->read(buf.data(), static_cast<std::streamsize>(buf.size()));
                             auto got = static_cast<size_t>(file->gcount());
                             if (got == 0) return false;
                             return sink.write(buf.data(), got);
                           });
}

// The transport compresses with brotli at its slowest quality whenever the
// client accepts it: about 18 s for a 50 MB state reply, against half a second
// with gzip, which every browser accepts as well. So brotli comes off the
// request's list before the transport picks an encoding.
std::string withoutBrotli(std::string_view accepted) {
  std::string out;
  for (auto token : std::views::split(accepted, ',')) {
    std::string_view item = trimSpaceView(std::string_view(token.begin(), token.end()));
    std::string_view name = trimSpaceView(item.substr(0, item.find(';')));
    if (item.empty() || name == "br") continue;
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

void refuseBrotli(const httplib::Request& in) {
  auto& headers = const_cast<httplib::Request&>(in).headers;
  auto [first, last] = headers.equal_range("Accept-Encoding");
  for (auto it = first; it != last; ++it) it->second = withoutBrotli(it->second);
}

// Sends bytes other replies share, without copying them: the provider hands
// the transport slices of the bytes, which the owner keeps alive until the
// transport lets go of the provider.
void serveShared(const httplib::Request& in, Reply::SharedBytes shared, const std::string& type,
                 httplib::Response& res) {
  std::string_view bytes = shared.bytes;
  if (!rangesFit(in.ranges, bytes.size())) return replyRangeNotSatisfiable(in, res, bytes.size());
  // The transport sends a provider only for a length above zero.
  if (bytes.empty()) return res.set_content(std::string(), type);
  res.set_content_provider(bytes.size(), type,
                           [bytes, owner = std::move(shared.owner)](size_t offset, size_t length,
                                                                    httplib::DataSink& sink) {
                             return sink.write(bytes.data() + offset,
                                               std::min(length, bytes.size() - offset));
                           });
}

void toResponse(const httplib::Request& in, Reply& reply, httplib::Response& res) {
  refuseBrotli(in);
  res.status = reply.status;
  for (const auto& [k, v] : reply.headers) {
    if (k == "Content-Type") continue;  // set once, with the content
    // The transport writes the length of the body it sends; a second copy
    // would make the reply ambiguous.
    if (k == "Content-Length") continue;
    res.set_header(k, v);
  }
  std::string type = reply.header("Content-Type");
  if (reply.filePath) return serveFile(in, *reply.filePath, type, res);
  if (reply.status != 200) sendWhole(in);  // a range asks for part of a success
  if (reply.status == 304) return;         // the client's copy stands: no body, no type
  if (reply.shared) return serveShared(in, std::move(*reply.shared), type, res);
  if (!rangesFit(in.ranges, reply.body.size()))
    return replyRangeNotSatisfiable(in, res, reply.body.size());
  res.set_content(std::move(reply.body), type.empty() ? "text/plain; charset=utf-8" : type);
}

bool isStateChanging(const std::string& method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// A decoded NUL or other control character would end or change the path
// where it meets the file system.
bool hasControlCharacter(std::string_view path) {
  return std::any_of(path.begin(), path.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

// A header that names who asks must say it once: with two, the checks below
// would read one and another layer might act on the other.
bool hasRepeatedHeader(const httplib::Request& in, std::string_view name) {
  return in.headers.count(std::string(name)) > 1;
}

// A request with neither Content-Length nor Transfer-Encoding has no body
// (RFC 9112, 6.3). The transport would otherwise wait for the client to close
// the connection, which holds every body-less POST until the read time-out.
bool announcesBody(const httplib::Request& in) {
  return in.has_header("Content-Length") || in.has_header("Transfer-Encoding");
}

// The methods the transport hands to its own handler tables; it parses a few
// more (TRACE, CONNECT), which reach the router before routing.
bool hasTransportHandler(const std::string& method) {
  for (const char* m : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
    if (method == m) return true;
  return false;
}

// The reason given with a reply the transport made itself.
std::string transportReason(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "404 page not found";
    case 405: return "method not allowed";
    case 411: return "length required";
    case 413: return "request body too large";
    case 414: return "request URI too long";
    case 416: return "requested range not satisfiable";
    case 500: return "internal server error";
    case 503: return "service unavailable";
    default: return "request failed";
  }
}

// Every reply, the transport's own included, carries these.
void addSecurityHeaders(httplib::Response& res) {
  for (auto [name, value] : {std::pair{"X-Content-Type-Options", "nosniff"},
                             std::pair{"X-Frame-Options", "DENY"},
                             std::pair{"Cache-Control", "no-store"}}) {
    if (!res.has_header(name)) res.set_header(name, value);
  }
}

}  // namespace

bool isOwnHost(const std::string& host, int port) {
  std::string p = ":" + std::to_string(port);
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

bool isOwnOriginOrAbsent(const std::string& origin, int port) {
  if (origin.empty()) return true;
  std::string p = ":" + std::to_string(port);
  return origin == "http://127.0.0.1" + p || origin == "http://localhost" + p;
}

// Why a request is refused before it reaches the router, or nothing. Checked
// before its body is read, so a refused request costs no upload.
std::optional<Reply> refusalOf(const httplib::Request& in, int port) {
  Reply reply;
  if (hasRepeatedHeader(in, "Host")) {
    replyText(reply, 400, "bad request: repeated Host header");
  } else if (hasRepeatedHeader(in, "Origin")) {
    replyText(reply, 400, "bad request: repeated Origin header");
  } else if (!isOwnHost(in.get_header_value("Host"), port)) {
    replyText(reply, 403, "forbidden: unexpected Host header");
  } else if (isStateChanging(in.method) &&
             !isOwnOriginOrAbsent(in.get_header_value("Origin"), port)) {
    replyText(reply, 403, "forbidden: cross-site request");
  } else if (in.method == "TRACE") {
    // TRACE would echo the request, cookies and all; nothing here answers it.
    replyText(reply, 405, "method not allowed");
  } else if (hasControlCharacter(in.path)) {
    replyText(reply, 400, "bad request: control character in path");
  } else {
    return std::nullopt;
  }
  return reply;
}

struct HttpServer::Impl {
  const Router& router;
  httplib::Server server;
  socket_t listener = INVALID_SOCKET;  // the last socket the transport created
  explicit Impl(const Router& r) : router(r) {}

  // Checks who asks, hands the request to the router and writes its reply.
  void answer(const httplib::Request& in, const Request& req, httplib::Response& res,
              int port) const {
    Reply reply;
    if (auto refusal = refusalOf(in, port)) {
      reply = std::move(*refusal);
    } else {
      serveWithSecurityHeaders(router, req, reply);
    }
    toResponse(in, reply, res);
    // The transport cuts the body to a requested range; the status must say
    // so, or a client takes the part for the whole.
    if (res.status == 200 && !in.ranges.empty()) res.status = 206;
  }

  // Listening again on a listening socket only changes the length of its queue.
  Status widenListenQueue() const {
    if (::listen(listener, kListenBacklog) != 0) {
      return fail(std::string("listen backlog: ") + std::strerror(errno));
    }
    return {};
  }
};

HttpServer::HttpServer(const Router& router) : impl_(std::make_unique<Impl>(router)) {
  auto& svr = impl_->server;
  svr.set_socket_options([impl = impl_.get()](socket_t sock) {
    socketOptions(sock);
    impl->listener = sock;
  });
  svr.set_read_timeout(10, 0);
  svr.set_write_timeout(3600, 0);
  svr.set_payload_max_length(kMaxBody);
  svr.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  auto plain = [this](const httplib::Request& in, httplib::Response& res) {
    impl_->answer(in, toRequest(in), res, port_);
  };
  auto withBody = [this](const httplib::Request& in, httplib::Response& res,
                         const httplib::ContentReader& reader) {
    Request req = toRequest(in);
    if (auto refusal = refusalOf(in, port_)) {
      // The unread body would be taken for the next request on this connection.
      if (announcesBody(in)) res.set_header("Connection", "close");
      return toResponse(in, *refusal, res);
    }
    if (!announcesBody(in)) return impl_->answer(in, req, res, port_);
    switch (readBody(reader, res, req)) {
      case BodyFault::None: return impl_->answer(in, req, res, port_);
      case BodyFault::TooLarge:
        // The rest of the body is never read: the connection cannot carry on.
        res.set_header("Connection", "close");
        return replyPlain(in, res, 413, transportReason(413));
      case BodyFault::Broken: return replyPlain(in, res, 400, "bad request: unreadable body");
    }
  };
  // Methods the transport parses but keeps no table for still reach the
  // router, which answers any method.
  svr.set_pre_routing_handler([plain](const httplib::Request& in, httplib::Response& res) {
    if (hasTransportHandler(in.method)) return httplib::Server::HandlerResponse::Unhandled;
    plain(in, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  // Replies the transport makes itself (a request it cannot parse, a bad
  // range header) get a reason instead of an empty body.
  svr.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request& in, httplib::Response& res) {
        if (!res.body.empty() || res.content_length_ > 0) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        replyPlain(in, res, res.status, transportReason(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  svr.set_post_routing_handler(
      [](const httplib::Request&, httplib::Response& res) { addSecurityHeaders(res); });
  const std::string any = ".*";
  svr.Get(any, plain);
  svr.Options(any, plain);
  svr.Post(any, withBody);
  svr.Put(any, withBody);
  svr.Patch(any, withBody);
  svr.Delete(any, withBody);
}

HttpServer::~HttpServer() {
  // A socket that was bound but never served is only closed by the serving
  // loop, so run it briefly.
  if (port_ != 0 && !served_) {
    std::thread loop([this] { impl_->server.listen_after_bind(); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!impl_->server.is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    impl_->server.stop();
    loop.join();
    return;
  }
  stop();
}

Result<int> HttpServer::bind(int port) {
  auto& svr = impl_->server;
  if (port == 0) {
    int got = svr.bind_to_any_port("127.0.0.1");
    if (got <= 0) return fail(std::string("listen tcp 127.0.0.1:0: ") + std::strerror(errno));
    port_ = got;
  } else {
    if (!svr.bind_to_port("127.0.0.1", port)) {
      return fail("listen tcp 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
    }
    port_ = port;
  }
  if (auto widened = impl_->widenListenQueue(); !widened) return fail(widened.error());
  return port_;
}

Status HttpServer::serve() {
  served_ = true;
  if (!impl_->server.listen_after_bind()) {
    if (!impl_->server.is_valid()) return fail("server is not valid");
  }
  return {};
}

void HttpServer::stop() {
  if (impl_) impl_->server.stop();
}

}  // namespace orvanta
