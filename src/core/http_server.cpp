#include "core/http_server.hpp"

#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <thread>

namespace orvanta {
namespace {

// Uploads of up to 25 MB must reach the handlers, which give the size messages.
constexpr size_t kMaxBody = 64u * 1024 * 1024;
constexpr int kWorkerThreads = 64;

// No SO_REUSEPORT: a second copy of the program must find the port busy.
void socketOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

Request toRequest(const httplib::Request& in) {
  Request req;
  req.method = in.method;
  req.path = in.path;
  if (auto q = in.target.find('?'); q != std::string::npos) req.rawQuery = in.target.substr(q + 1);
  for (const auto& [k, v] : in.params) req.query.emplace(k, v);
  for (const auto& [k, v] : in.headers) req.headers.emplace(k, v);
  req.body = in.body;
  req.multipart = in.is_multipart_form_data();
  for (const auto& [field, part] : in.files) {
    req.files.push_back({field, part.filename, part.content_type, part.content});
  }
  return req;
}

// Whether any requested range starts inside a file of this size (a suffix
// range names its length from the end).
bool anyRangeSatisfiable(const httplib::Ranges& ranges, size_t size) {
  for (auto [first, last] : ranges) {
    if (first < 0 ? last > 0 && size > 0 : static_cast<size_t>(first) < size) return true;
  }
  return false;
}

void replyWithoutBody(httplib::Response& res, int status) {
  res.status = status;
  res.set_content("", "text/plain; charset=utf-8");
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

void serveFile(const std::string& path, const httplib::Request& in, httplib::Response& res) {
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary | std::ios::ate);
  struct stat st {};
  if (!*file || ::stat(path.c_str(), &st) != 0) {
    return replyWithoutBody(res, 404);  // gone since the handler looked
  }
  auto size = static_cast<size_t>(file->tellg());
  file->seekg(0);
  res.set_header("Last-Modified", httpDate(st.st_mtim.tv_sec));
  if (notModifiedSince(in, st.st_mtim.tv_sec)) {
    res.status = 304;
    return;
  }
  // A range past the end would otherwise cut the connection mid-reply.
  if (!in.ranges.empty() && !anyRangeSatisfiable(in.ranges, size)) {
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return replyWithoutBody(res, 416);
  }
  std::string type = res.get_header_value("Content-Type");
  res.headers.erase("Content-Type");  // the provider sets it; a header appears once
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

void toResponse(Reply& reply, const httplib::Request& in, httplib::Response& res) {
  res.status = reply.status;
  for (const auto& [k, v] : reply.headers) {
    if (k == "Content-Type") continue;
    res.set_header(k, v);
  }
  std::string type = reply.header("Content-Type");
  if (reply.filePath) {
    if (!type.empty()) res.set_header("Content-Type", type);
    serveFile(*reply.filePath, in, res);
    return;
  }
  res.set_content(std::move(reply.body), type.empty() ? "text/plain; charset=utf-8" : type);
}

bool isStateChanging(const std::string& method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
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

struct HttpServer::Impl {
  const Router& router;
  httplib::Server server;
  explicit Impl(const Router& r) : router(r) {}
};

HttpServer::HttpServer(const Router& router) : impl_(std::make_unique<Impl>(router)) {
  auto& svr = impl_->server;
  svr.set_socket_options(socketOptions);
  svr.set_read_timeout(10, 0);
  svr.set_write_timeout(3600, 0);
  svr.set_payload_max_length(kMaxBody);
  svr.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  auto handler = [this](const httplib::Request& in, httplib::Response& res) {
    Request req = toRequest(in);
    Reply reply;
    if (!isOwnHost(req.header("Host"), port_)) {
      replyText(reply, 403, "forbidden: unexpected Host header");
    } else if (isStateChanging(req.method) && !isOwnOriginOrAbsent(req.header("Origin"), port_)) {
      replyText(reply, 403, "forbidden: cross-site request");
    } else {
      serveWithSecurityHeaders(impl_->router, req, reply);
    }
    reply.setHeader("X-Content-Type-Options", "nosniff");
    reply.setHeader("X-Frame-Options", "DENY");
    if (reply.header("Cache-Control").empty()) reply.setHeader("Cache-Control", "no-store");
    toResponse(reply, in, res);
    // The transport cuts the body to a requested range; the status must say
    // so, or a client takes the part for the whole.
    if (res.status == 200 && !in.ranges.empty()) res.status = 206;
  };
  const std::string any = ".*";
  svr.Get(any, handler);
  svr.Post(any, handler);
  svr.Put(any, handler);
  svr.Patch(any, handler);
  svr.Delete(any, handler);
  svr.Options(any, handler);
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
