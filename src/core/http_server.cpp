#include "core/http_server.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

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

void serveFile(const std::string& path, const httplib::Ranges& ranges, httplib::Response& res) {
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary | std::ios::ate);
  if (!*file) return replyWithoutBody(res, 404);  // gone since the handler looked
  auto size = static_cast<size_t>(file->tellg());
  file->seekg(0);
  // A range past the end would otherwise cut the connection mid-reply.
  if (!ranges.empty() && !anyRangeSatisfiable(ranges, size)) {
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return replyWithoutBody(res, 416);
  }
  std::string type = res.get_header_value("Content-Type");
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

void toResponse(Reply& reply, const httplib::Ranges& ranges, httplib::Response& res) {
  res.status = reply.status;
  for (const auto& [k, v] : reply.headers) {
    if (k == "Content-Type") continue;
    res.set_header(k, v);
  }
  std::string type = reply.header("Content-Type");
  if (reply.filePath) {
    if (!type.empty()) res.set_header("Content-Type", type);
    serveFile(*reply.filePath, ranges, res);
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
  socket_t listener = INVALID_SOCKET;  // the last socket the transport created
  explicit Impl(const Router& r) : router(r) {}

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
    toResponse(reply, in.ranges, res);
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
