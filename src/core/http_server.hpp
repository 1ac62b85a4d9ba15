#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "core/router.hpp"

namespace orvanta {

// The loopback HTTP server: cpp-httplib as transport only, every request
// handed to the Router. It refuses requests addressed to another host name
// (DNS rebinding) and state-changing requests from another origin.
class HttpServer {
 public:
  explicit HttpServer(const Router& router);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1 on the port (0: one the system chooses) and returns the
  // bound port.
  Result<int> bind(int port);
  // Serves on the bound socket until stop() or a failure.
  Status serve();
  void stop();
  int port() const { return port_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::atomic<bool> served_ = false;
};

// Whether a request's Host header names this server (127.0.0.1 or localhost
// with the server's port).
bool isOwnHost(const std::string& host, int port);
// Whether an Origin header is absent or this server's own origin.
bool isOwnOriginOrAbsent(const std::string& origin, int port);

}  // namespace orvanta
