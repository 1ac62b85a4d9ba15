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
  // A reply has the idle time from its start and a second more for each
  // this many bytes the client has taken: a client that takes a little now
  // and then cannot keep a reply, and the memory it shares, for ever.
  std::uint64_t replyBytesPerSecond = 1024 * 1024;
};

// What clients may make the server hold.
struct HttpLimits {
  // The memory held for clients, all connections together: input read and
  // not yet used, request heads and bodies, the parts of uploaded forms and
  // replies not yet taken, with the bytes a reply shares with others (the
  // state reply of one generation) counted once while any reply holds them.
  // Room for several of the largest uploads (a workbook) at once. Bodies
  // over 64 KiB leave a sixteenth of it to the rest; what a client may leave
  // waiting as long as it likes (input whose head has not ended, of any
  // size, and the shared bytes a read pins) a thirty-second; smaller bodies
  // still to come a sixty-fourth; the replies to reads a hundred and
  // twenty-eighth. A request that has all come with its small body (an edit,
  // a read) takes what is left: edits pass whatever fills it, and reads pass
  // while bodies do. A request that would pass it is refused with 503 and a
  // Retry-After.
  std::uint64_t clientMemory = 256u * 1024 * 1024;
  // Connections open at once. Past it the server closes those that have
  // waited longest between requests, then those that have waited longest on
  // their client inside a request's head or body or taking a read's reply
  // below its least rate; never one with a request to answer, a handler
  // running or the reply to an action, nor a new one before its client has
  // had a moment to send its request, nor a body a moment after its head.
  // Each costs about a kilobyte beside what clientMemory counts, and a
  // descriptor.
  std::size_t connections = 4096;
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
  // The bytes counted against HttpLimits::clientMemory now.
  std::uint64_t clientMemoryInUse() const;
  // The connections open now.
  std::size_t connectionCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace orvanta
