#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "core/router.hpp"

namespace orvanta {

// How long the server waits on a client before it closes the connection.
// Waiting costs a connection no thread, only these bounds.
struct HttpDeadlines {
  // A request's whole head: from the connection's start for its first
  // request, from the first byte of each later one (a blank line before it
  // included).
  std::chrono::milliseconds header{std::chrono::seconds(10)};
  // A request's whole body, from the end of its head; also how long the
  // rest of a refused body is read and dropped, so that the client sees the
  // reply instead of a reset connection.
  std::chrono::milliseconds body{std::chrono::seconds(60)};
  // A kept-alive connection between requests, and a reply the client stops
  // taking.
  std::chrono::milliseconds idle{std::chrono::seconds(60)};
};

// What clients may make the server hold in memory.
struct HttpLimits {
  // The request bodies being read or handled, all connections together: room
  // for several of the largest uploads (a workbook) at once. A large body
  // that would pass it is refused with 503 and a Retry-After.
  std::uint64_t bodyMemory = 256u * 1024 * 1024;
};

// The loopback HTTP server: every request handed to the Router. Connections
// are multiplexed over one epoll set; a thread is taken only while a
// handler runs, so idle and slow clients hold none. It refuses requests
// addressed to another host name (DNS rebinding) and state-changing requests
// from another origin.
class HttpServer {
 public:
  explicit HttpServer(const Router& router, HttpDeadlines deadlines = {}, HttpLimits limits = {});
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
  // The bytes of request bodies counted against HttpLimits::bodyMemory now.
  std::uint64_t bodyMemoryInUse() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace orvanta
