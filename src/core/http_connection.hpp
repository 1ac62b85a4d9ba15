#pragma once

// One client connection of the HTTP server, as a state machine that never
// blocks on the client: it reads what has arrived, answers each request that
// is complete (running its handler on the calling thread), writes what the
// socket takes, and then says what it waits for and until when. A
// connection that is waiting holds no thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/chunked_body.hpp"
#include "core/client_memory.hpp"
#include "core/http_server.hpp"
#include "core/outgoing_reply.hpp"
#include "core/request_head.hpp"
#include "core/router.hpp"

namespace orvanta {

using ServerClock = std::chrono::steady_clock;

// A time point as the nanoseconds a connection's atomic deadline holds.
inline std::int64_t steadyNanos(ServerClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// What every connection of one server shares.
struct ServerSite {
  const Router& router;
  int port = 0;
  HttpDeadlines deadlines;
  ClientMemory& memory;
};

// What a connection waits for after a step, and until when.
struct Wait {
  enum Kind { Read, Write, Close } kind = Close;
  ServerClock::time_point deadline{};
};

class Connection {
 public:
  Connection(int fd, int remotePort, const ServerSite& site, ServerClock::time_point acceptedAt);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return fd_; }
  // Taken first by the thread that runs the connection: false when the
  // server marked it to be closed while it waited. That thread then closes
  // it without reading what came meanwhile, so no request is run whose
  // reply could not be sent.
  bool claim();
  // Goes as far as the client's bytes and the socket allow.
  Wait advance();
  // The last step of the running thread before the connection waits: what
  // it waits for is published to the sweeper.
  void park();
  // Marks the connection to be closed by its owner, when it still waits as
  // it did when `parked` read `parkedAs`; false when a thread has run it since.
  bool markClosing(std::int64_t parkedAs);

  // When the server gives up on the client (in steady-clock nanoseconds; the
  // largest value while a handler runs). Read by the server's sweeper.
  std::atomic<std::int64_t> deadline;
  // How many times the connection has waited (0 while a thread runs it,
  // negative once marked to be closed): the sweeper marks only a
  // connection that still waits as it saw it.
  std::atomic<std::int64_t> parked;
  // Since when the waiting connection has waited with nothing of a request
  // read, having found the socket empty (steady-clock nanoseconds; 0
  // otherwise): such a connection holds nothing but itself, and the server
  // closes the oldest of them when it has too many.
  std::atomic<std::int64_t> idleSince;
  // Since when the waiting connection has waited on its client inside a
  // request's head or body (0 otherwise; a moment after its start for a new
  // connection whose client has sent nothing yet, and for a body): at the
  // most connections, with none idle, the oldest of them are closed.
  std::atomic<std::int64_t> stalledSince;
  // Since when the waiting connection's reply to a read has been behind the
  // least rate its client must take it at (0 otherwise, and always for the
  // reply to an action, which is never given up for room; later than now
  // while the client keeps up): closed like a stalled one, its client loses
  // nothing it cannot ask again.
  std::atomic<std::int64_t> blockedSince;

 private:
  enum class Phase { Head, Body, Linger };
  enum class Input { Got, Blocked, Closed, NoRoom };
  enum class Flush { Done, Blocked, Failed };

  bool consume();
  bool consumeHead();
  bool consumeBody();
  bool consumeChunks();
  bool roomForChunk(std::size_t incoming);
  bool startRequest();
  std::uint64_t requestSpare() const;
  bool admitBody(std::uint64_t spare);
  void finishBody();
  bool takeForm();
  void refuseBusy();
  void dispatch();
  bool holdReply(const OutgoingReply& out, bool actionDone);
  void endRequest();
  void queue(OutgoingReply reply, bool linger);
  void queueFault(const WireFault& fault);
  void answer(int status, std::string_view text);
  Input readInput();
  std::size_t roomForInput(std::string_view arrived, bool peeked);
  bool growInput(std::size_t more, std::uint64_t spare);
  bool takePeeked(char* buf, std::size_t bytes);
  std::size_t bodyBytesWanted() const;
  Input readBody(std::size_t want);
  Flush flush();
  ServerClock::time_point leastRateDue() const;
  bool finishReply();
  Wait drain();
  Wait waitForInput();
  void keepUnusedInputOnly();

  const int fd_;
  const int remotePort_;
  const ServerSite& site_;

  Phase phase_ = Phase::Head;
  std::string in_;
  std::size_t pos_ = 0;   // bytes of in_ already used
  bool drained_ = false;  // the last read took all the socket held
  bool peerClosed_ = false;
  HeadScan scan_;
  std::optional<ServerClock::time_point> headStart_;
  // Before this a new connection whose client has sent nothing yet is not
  // counted as waiting on its client (the earliest time once it has).
  ServerClock::time_point firstBytesDue_;
  ServerClock::time_point bodyStart_{};
  ServerClock::time_point lingerStart_{};
  RequestHead head_;
  std::uint64_t bodyLeft_ = 0;
  std::optional<ChunkedBody> chunked_;
  bool takesUpload_ = false;  // the body is a form the route takes files from

  // What the connection waits on, published when it parks: nothing of a
  // request since idleFrom_, its client inside a request since
  // stalledFrom_, or its client taking a read's reply too slowly since
  // blockedFrom_.
  std::optional<ServerClock::time_point> idleFrom_;
  std::optional<ServerClock::time_point> stalledFrom_;
  std::optional<ServerClock::time_point> blockedFrom_;

  // What this connection holds of the clients' memory: its input, its
  // request (head, body, form parts), the reply waiting to be sent and the
  // bytes that reply shares with others.
  MemoryShare input_;
  MemoryShare request_;
  MemoryShare reply_;
  SharedHold shared_;

  std::optional<OutgoingReply> out_;
  bool interim_ = false;  // out_ is the 100 Continue line
  bool actionReply_ = false;  // out_ answers a request that changed something
  bool lingerAfter_ = false;
  ServerClock::time_point replyStart_{};
  std::size_t sentHead_ = 0;
  std::size_t sentBody_ = 0;
  std::uint64_t sentFile_ = 0;
};

// Why a request is refused before it reaches the router (a foreign Host or
// Origin, TRACE, a control character in the path), or nothing.
std::optional<Reply> refusalOf(const Request& req, int port);

}  // namespace orvanta
