#pragma once

// A router served by the real server on a free port of 127.0.0.1, and the
// few ways the transport's tests read what comes back over a raw socket.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "core/http_server.hpp"
#include "core/router.hpp"

namespace orvanta::test_support {

class ServedRouter {
 public:
  explicit ServedRouter(std::function<void(Router&)> routes = {}, HttpDeadlines deadlines = {},
                        HttpLimits limits = {})
      : server_(router_, deadlines, limits) {
    if (routes) routes(router_);
    port_ = server_.bind(0).value();
    thread_ = std::thread([this] { (void)server_.serve(); });
  }
  ~ServedRouter() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  const HttpServer& server() const { return server_; }

 private:
  Router router_;
  HttpServer server_;
  std::thread thread_;
  int port_ = 0;
};

// "/api/any" answers its method and query value n; "/api/echo" a POST's body.
inline void echoRoutes(Router& router) {
  router.handle("/api/any", [](const Request& req, Reply& reply) {
    reply.body = req.method + " " + req.queryValue("n");
  });
  router.handle("/api/echo", [](const Request& req, Reply& reply) {
    if (requirePost(req, reply)) reply.body = req.body;
  });
}

inline std::string hostLine(int port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

inline std::string statusLine(const std::string& reply) {
  return reply.substr(0, reply.find("\r\n"));
}

inline std::string bodyOf(const std::string& reply) {
  std::size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

inline bool hasHeaderLine(const std::string& reply, const std::string& line) {
  return reply.find("\r\n" + line + "\r\n") != std::string::npos;
}

// Waits until the server counts this many bytes of clients' memory, or the
// generous time is up; the count it reached.
inline std::uint64_t waitForClientMemory(const HttpServer& server, std::uint64_t bytes) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (server.clientMemoryInUse() != bytes && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return server.clientMemoryInUse();
}

}  // namespace orvanta::test_support
