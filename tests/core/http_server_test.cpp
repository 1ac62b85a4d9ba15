#include "core/http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/log.hpp"
#include "core/outgoing_reply.hpp"
#include "core/reports_files.hpp"
#include "core/request_head.hpp"
#include "support/raw_client.hpp"
#include "support/served_router.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::bodyOf;
using test_support::echoRoutes;
using test_support::hasHeaderLine;
using test_support::hostLine;
using test_support::RawClient;
using test_support::ServedRouter;
using test_support::statusLine;

int portOf(const sockaddr_in& addr) { return ntohs(addr.sin_port); }

// The descriptor of this process whose socket runs from localPort to peerPort.
std::optional<int> socketBetween(int localPort, int peerPort) {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_in local{}, peer{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
    len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    if (local.sin_family == AF_INET && portOf(local) == localPort && portOf(peer) == peerPort) {
      return fd;
    }
  }
  return std::nullopt;
}

// A reply is written as headers and body; without TCP_NODELAY the body waits
// for the client's delayed acknowledgement on a reused connection.
TEST(HttpServer, AcceptedSocketsSendWithoutDelay) {
  ServedRouter served;
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(served.port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  sockaddr_in self{};
  socklen_t len = sizeof self;
  ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr*>(&self), &len), 0);

  std::optional<int> accepted;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!accepted && std::chrono::steady_clock::now() < deadline) {
    accepted = socketBetween(served.port(), portOf(self));
    if (!accepted) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(accepted) << "the server did not accept the connection";
  int nodelay = 0;
  len = sizeof nodelay;
  ASSERT_EQ(::getsockopt(*accepted, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
  EXPECT_NE(nodelay, 0);
  ::close(client);
}

// The transport compresses with gzip alone (brotli at a useful quality takes
// seconds per megabyte): a browser that also accepts brotli gets gzip.
TEST(HttpServer, RepliesGzipWhereBrotliIsAlsoAccepted) {
  ServedRouter served([](Router& router) {
    router.handle("/big", [](const Request&, Reply& reply) {
      replyJSONText(reply, "[" + std::string(20000, '1') + "]");
    });
  });
  httplib::Client client("127.0.0.1", served.port());
  client.set_read_timeout(60, 0);  // a busy machine answers late
  client.set_decompress(false);
  const std::pair<const char*, const char*> cases[] = {
      {"gzip, deflate, br, zstd", "gzip"},
      {"br;q=1.0, gzip;q=0.8", "gzip"},
      {"br", ""},
      {"identity", ""},
  };
  for (const auto& [accepted, want] : cases) {
    auto res = client.Get("/big", {{"Accept-Encoding", accepted}});
    ASSERT_TRUE(res) << accepted;
    EXPECT_EQ(res->status, 200) << accepted;
    EXPECT_EQ(res->get_header_value("Content-Encoding"), want) << accepted;
  }
}

// A client that is slow in one way: it starts a request (or finishes one and
// stays), then gives a byte more at each trickle.
struct SlowKind {
  const char* name;
  std::function<void(RawClient&, int port)> start;
  std::function<void(RawClient&)> trickle;
};

const SlowKind kSlowKinds[] = {
    {"head sent a byte at a time",
     [](RawClient& c, int port) {
       c.send("GET /api/any HTTP/1.1\r\n" + hostLine(port) + "X-Slow: ");
     },
     [](RawClient& c) { c.send("a"); }},
    {"idle after a kept-alive request",
     [](RawClient& c, int port) {
       c.send("GET /api/any HTTP/1.1\r\n" + hostLine(port) + "\r\n");
       EXPECT_EQ(statusLine(c.readReply()), "HTTP/1.1 200 OK");
     },
     [](RawClient&) {}},
    {"blank lines after a kept-alive request",
     [](RawClient& c, int port) {
       c.send("GET /api/any HTTP/1.1\r\n" + hostLine(port) + "\r\n");
       EXPECT_EQ(statusLine(c.readReply()), "HTTP/1.1 200 OK");
     },
     [](RawClient& c) { c.send("\r\n"); }},
    {"body sent a byte at a time",
     [](RawClient& c, int port) {
       c.send("POST /api/echo HTTP/1.1\r\n" + hostLine(port) + "Content-Length: 1000\r\n\r\nx");
     },
     [](RawClient& c) { c.send("x"); }},
};

// A fast client's GET, retried on a fresh connection until answered or the
// generous time is up.
std::string fastGet(int port) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  std::string reply;
  while (reply.empty() && std::chrono::steady_clock::now() < until) {
    RawClient fast(port);
    fast.send("GET /api/any?n=fast HTTP/1.1\r\n" + hostLine(port) + "\r\n");
    reply = fast.readReply(10s);
  }
  return reply;
}

std::vector<std::unique_ptr<RawClient>> openSlow(const SlowKind& kind, int port, int count) {
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<RawClient>(port));
    kind.start(*clients.back(), port);
  }
  return clients;
}

// More slow clients than the server has threads: none of them holds one, so
// a fast client is answered while all of them are still open.
TEST(HttpServer, SlowClientsHoldNoThread) {
  const HttpDeadlines patient{.header = 300s, .body = 300s, .idle = 300s};
  for (const SlowKind& kind : kSlowKinds) {
    SCOPED_TRACE(kind.name);
    ServedRouter served(echoRoutes, patient);
    auto slow = openSlow(kind, served.port(), 100);
    for (auto& c : slow) kind.trickle(*c);
    std::string reply = fastGet(served.port());
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 OK");
    EXPECT_EQ(bodyOf(reply), "GET fast");
    int open = 0;
    for (auto& c : slow) open += !c->closedByServer();
    EXPECT_EQ(open, 100);
  }
}

// The deadlines bound the whole head, the whole body and the idle time, not
// each read: a client that sends a byte every 20 ms is closed all the same,
// and unanswered. A second leaves a busy machine time to read the kept-alive
// client's request before its head deadline.
TEST(HttpServer, SlowClientsAreClosedAtTheirDeadline) {
  const HttpDeadlines brief{.header = 1s, .body = 1s, .idle = 1s};
  for (const SlowKind& kind : kSlowKinds) {
    SCOPED_TRACE(kind.name);
    ServedRouter served(echoRoutes, brief);
    auto slow = openSlow(kind, served.port(), 10);
    const auto until = std::chrono::steady_clock::now() + 30s;
    int open = 10;
    while (open > 0 && std::chrono::steady_clock::now() < until) {
      open = 0;
      for (auto& c : slow) {
        if (c->closedByServer()) continue;
        kind.trickle(*c);
        ++open;
      }
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(open, 0);
    for (auto& c : slow) EXPECT_EQ(c->pending(), "");
    EXPECT_EQ(bodyOf(fastGet(served.port())), "GET fast");
  }
}

// A reply needs its client to take it at a rate: one that takes a little now
// and then is closed all the same, however steadily it reads.
TEST(HttpServer, AReplysClientMustTakeItAtTheLeastRate) {
  const HttpDeadlines brief{
      .header = 300s, .body = 300s, .idle = 1s, .replyBytesPerSecond = 4 << 20};
  ServedRouter served(
      [](Router& router) {
        router.handle("/big", [](const Request&, Reply& reply) {
          reply.body = std::string(32 << 20, 'b');
          reply.setHeader("Content-Type", "application/octet-stream");
        });
      },
      brief);
  const HttpServer& server = served.server();
  RawClient slow(served.port());
  slow.send("GET /big HTTP/1.1\r\n" + hostLine(served.port()) + "\r\n");
  // 4 KiB every 50 ms, far below the least rate: unclosed, it would read for
  // minutes.
  const auto until = std::chrono::steady_clock::now() + 60s;
  do {
    slow.dropArrived(4096);
    std::this_thread::sleep_for(50ms);
  } while (server.connectionCount() > 0 && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(server.connectionCount(), 0u);
}

// Framing the transport cannot read safely is refused from the head alone:
// the announced body never comes, and the server does not wait for it.
TEST(HttpServer, BadFramingIsRefusedFromTheHead) {
  ServedRouter served(echoRoutes);
  const std::string post = "POST /api/echo HTTP/1.1\r\n" + hostLine(served.port());
  struct Case {
    const char* name;
    std::string request;
    const char* status;
    const char* body;
    bool closes;
  } cases[] = {
      {"length over the cap", post + "Content-Length: 73400320\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large", "request body too large\n", true},
      {"length past 64 bits", post + "Content-Length: 18446744073709551616\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large", "request body too large\n", true},
      {"negative length", post + "Content-Length: -1\r\n\r\n", "HTTP/1.1 400 Bad Request",
       "bad request: invalid Content-Length\n", true},
      // Read as no body, the body would run as a request of its own.
      {"empty length",
       post + "Content-Length:\r\n\r\nGET /api/any?n=hidden HTTP/1.1\r\n" +
           hostLine(served.port()) + "\r\n",
       "HTTP/1.1 400 Bad Request", "bad request: invalid Content-Length\n", true},
      {"blank length", post + "Content-Length:  \t \r\n\r\n", "HTTP/1.1 400 Bad Request",
       "bad request: invalid Content-Length\n", true},
      {"length that is no number", post + "Content-Length: 12abc\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "bad request: invalid Content-Length\n", true},
      {"two different lengths", post + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabc",
       "HTTP/1.1 400 Bad Request", "bad request: conflicting Content-Length\n", true},
      {"two equal lengths", post + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc",
       "HTTP/1.1 200 OK", "abc", false},
      {"transfer encoding gzip", post + "Transfer-Encoding: gzip\r\n\r\n",
       "HTTP/1.1 501 Not Implemented", "not implemented: transfer encoding\n", true},
      {"gzip then chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n",
       "HTTP/1.1 501 Not Implemented", "not implemented: transfer encoding\n", true},
      {"chunked and a length", post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "bad request: both Content-Length and Transfer-Encoding\n",
       true},
      {"negative chunk size", post + "Transfer-Encoding: chunked\r\n\r\n-1",
       "HTTP/1.1 400 Bad Request", "bad request: malformed chunked body\n", true},
      {"chunk over the cap", post + "Transfer-Encoding: chunked\r\n\r\n5000000\r\n",
       "HTTP/1.1 413 Payload Too Large", "request body too large\n", true},
      {"chunked with extension and trailer",
       post + "Transfer-Encoding: chunked\r\n\r\n4;x=1\r\nWiki\r\n5\r\npedia\r\n0\r\nT: 1\r\n\r\n",
       "HTTP/1.1 200 OK", "Wikipedia", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(served.port());
    client.send(c.request);
    std::string reply = client.readReply();
    EXPECT_EQ(statusLine(reply), c.status) << reply;
    EXPECT_EQ(bodyOf(reply), c.body);
    EXPECT_TRUE(hasHeaderLine(reply, "X-Frame-Options: DENY")) << reply;
    EXPECT_EQ(hasHeaderLine(reply, "Connection: close"), c.closes) << reply;
    if (c.closes) {
      EXPECT_TRUE(client.waitClosed(30s));
      EXPECT_EQ(client.pending(), "");
    } else {
      EXPECT_FALSE(client.closedByServer());
    }
  }
}

TEST(HttpServer, PipelinedRequestsAreAnsweredInOrder) {
  ServedRouter served(echoRoutes);
  RawClient client(served.port());
  std::string requests;
  for (int i = 0; i < 51; ++i) {
    requests +=
        "GET /api/any?n=" + std::to_string(i) + " HTTP/1.1\r\n" + hostLine(served.port()) + "\r\n";
  }
  client.send(requests);
  for (int i = 0; i < 51; ++i) {
    std::string reply = client.readReply();
    ASSERT_EQ(statusLine(reply), "HTTP/1.1 200 OK") << i;
    EXPECT_EQ(bodyOf(reply), "GET " + std::to_string(i));
  }
  EXPECT_FALSE(client.closedByServer());
}

TEST(HttpServer, PipelinedRequestsAfterAClosingOneGetNoReply) {
  ServedRouter served(echoRoutes);
  RawClient client(served.port());
  const std::string host = hostLine(served.port());
  client.send("GET /api/any?n=0 HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n" +
              "GET /api/any?n=1 HTTP/1.1\r\n" + host + "\r\n");
  std::string reply = client.readReply();
  EXPECT_EQ(bodyOf(reply), "GET 0");
  EXPECT_TRUE(hasHeaderLine(reply, "Connection: close")) << reply;
  EXPECT_TRUE(client.waitClosed(30s));
  EXPECT_EQ(client.pending(), "");
}

// A client that asks before sending its body gets the go-ahead, then the reply.
TEST(HttpServer, ExpectContinueGetsTheGoAhead) {
  ServedRouter served(echoRoutes);
  RawClient client(served.port());
  client.send("POST /api/echo HTTP/1.1\r\n" + hostLine(served.port()) +
              "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n");
  EXPECT_EQ(statusLine(client.readReply()), "HTTP/1.1 100 Continue");
  client.send("hello");
  EXPECT_EQ(bodyOf(client.readReply()), "hello");
}

// A kept-alive client that sends nothing but blank lines is closed at the
// head's deadline, however long the idle one; a few blank lines before a
// request are still read past.
TEST(HttpServer, BlankLinesCountTowardTheHeadDeadline) {
  const HttpDeadlines headOnly{.header = 1s, .body = 300s, .idle = 300s};
  ServedRouter served(echoRoutes, headOnly);
  RawClient polite(served.port());
  polite.send("\r\n\r\nGET /api/any?n=1 HTTP/1.1\r\n" + hostLine(served.port()) + "\r\n");
  EXPECT_EQ(bodyOf(polite.readReply()), "GET 1");

  RawClient blank(served.port());
  blank.send("GET /api/any HTTP/1.1\r\n" + hostLine(served.port()) + "\r\n");
  EXPECT_EQ(statusLine(blank.readReply()), "HTTP/1.1 200 OK");
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!blank.closedByServer() && std::chrono::steady_clock::now() < until) {
    blank.send("\r\n");
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(blank.closedByServer());
  EXPECT_EQ(blank.pending(), "");
}

std::string rangeGet(const std::string& path, int port, const std::string& range,
                     const std::string& ifRange = "") {
  return "GET " + path + " HTTP/1.1\r\n" + hostLine(port) + "Range: " + range + "\r\n" +
         (ifRange.empty() ? "" : "If-Range: " + ifRange + "\r\n") + "\r\n";
}

// A file's time and the HTTP date of it.
constexpr std::time_t kFileTime = 1741100700;
constexpr const char* kFileDate = "Tue, 04 Mar 2025 15:05:00 GMT";

// Ranges are served from whole bodies (files, and shared bytes as the state
// reply and the page are) to GET and HEAD alone; any other request, a
// handler's own reply, an unknown unit or an unreadable Range gets the whole
// reply, and a POST's body is read and handled as without the header. With
// If-Range, only a client whose copy is current (the same strong tag, or a
// file's time) gets a part; any other gets the whole body.
TEST(HttpServer, RangesApplyOnlyToReadingWholeBodies) {
  test_support::TempDir dir;
  const std::string file = dir / "file.txt";
  test_support::writeFile(file, "0123456789");
  const timespec modified[2] = {{kFileTime, 0}, {kFileTime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), modified, 0), 0);
  ServedRouter served([&file](Router& router) {
    echoRoutes(router);
    router.handle("/shared", [](const Request&, Reply& reply) {
      reply.shared = Reply::SharedBytes{"0123456789", nullptr};
    });
    router.handle("/tagged", [](const Request&, Reply& reply) {
      reply.setHeader("ETag", "\"v1\"");
      reply.shared = Reply::SharedBytes{"0123456789", nullptr};
    });
    router.handle("/file", [&file](const Request&, Reply& reply) { reply.filePath = file; });
    router.handle("/coded", [](const Request&, Reply& reply) {
      reply.setHeader("Content-Encoding", "gzip");
      reply.shared = Reply::SharedBytes{"\x1f\x8b..", nullptr};
    });
  });
  const int port = served.port();
  const std::string post = "POST /api/echo HTTP/1.1\r\n" + hostLine(port);
  struct Case {
    const char* name;
    std::string request;
    const char* status;
    const char* body;
    const char* contentRange;  // the header line, or nullptr when there is none
  } cases[] = {
      {"one range", rangeGet("/shared", port, "bytes=2-4"), "HTTP/1.1 206 Partial Content", "234",
       "Content-Range: bytes 2-4/10"},
      {"suffix range", rangeGet("/shared", port, "bytes=-3"), "HTTP/1.1 206 Partial Content", "789",
       "Content-Range: bytes 7-9/10"},
      {"unknown unit", rangeGet("/shared", port, "items=2-4"), "HTTP/1.1 200 OK", "0123456789",
       nullptr},
      {"reversed range", rangeGet("/shared", port, "bytes=4-2"), "HTTP/1.1 200 OK", "0123456789",
       nullptr},
      {"no numbers", rangeGet("/shared", port, "bytes=a-b"), "HTTP/1.1 200 OK", "0123456789",
       nullptr},
      {"past the end", rangeGet("/shared", port, "bytes=20-30"),
       "HTTP/1.1 416 Range Not Satisfiable", "requested range not satisfiable\n",
       "Content-Range: bytes */10"},
      {"past the end of a coded body", rangeGet("/coded", port, "bytes=20-30"),
       "HTTP/1.1 416 Range Not Satisfiable", "requested range not satisfiable\n",
       "Content-Range: bytes */4"},
      {"a handler's own reply", rangeGet("/api/any?n=1", port, "bytes=0-1"), "HTTP/1.1 200 OK",
       "GET 1", nullptr},
      {"If-Range of the current tag", rangeGet("/tagged", port, "bytes=2-4", "\"v1\""),
       "HTTP/1.1 206 Partial Content", "234", "Content-Range: bytes 2-4/10"},
      {"If-Range of a stale tag", rangeGet("/tagged", port, "bytes=2-4", "\"v0\""),
       "HTTP/1.1 200 OK", "0123456789", nullptr},
      {"If-Range of a weak tag", rangeGet("/tagged", port, "bytes=2-4", "W/\"v1\""),
       "HTTP/1.1 200 OK", "0123456789", nullptr},
      {"If-Range of a date where there is none", rangeGet("/tagged", port, "bytes=2-4", kFileDate),
       "HTTP/1.1 200 OK", "0123456789", nullptr},
      {"file, If-Range of its time", rangeGet("/file", port, "bytes=2-4", kFileDate),
       "HTTP/1.1 206 Partial Content", "234", "Content-Range: bytes 2-4/10"},
      {"file, If-Range of an earlier time",
       rangeGet("/file", port, "bytes=2-4", "Tue, 04 Mar 2025 15:04:59 GMT"), "HTTP/1.1 200 OK",
       "0123456789", nullptr},
      {"file, If-Range of a tag", rangeGet("/file", port, "bytes=2-4", "\"v1\""), "HTTP/1.1 200 OK",
       "0123456789", nullptr},
      {"file, If-Range that is no date", rangeGet("/file", port, "bytes=2-4", "yesterday"),
       "HTTP/1.1 200 OK", "0123456789", nullptr},
      {"POST", post + "Range: bytes=0-1\r\nContent-Length: 4\r\n\r\nabcd", "HTTP/1.1 200 OK",
       "abcd", nullptr},
      {"POST with an unreadable range", post + "Range: bytes=9-3\r\nContent-Length: 4\r\n\r\nabcd",
       "HTTP/1.1 200 OK", "abcd", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port);
    client.send(c.request);
    std::string reply = client.readReply();
    EXPECT_EQ(statusLine(reply), c.status) << reply;
    EXPECT_EQ(bodyOf(reply), c.body);
    EXPECT_EQ(reply.find("Content-Encoding"), std::string::npos) << reply;
    if (c.contentRange) {
      EXPECT_TRUE(hasHeaderLine(reply, c.contentRange)) << reply;
    } else {
      EXPECT_EQ(reply.find("Content-Range"), std::string::npos) << reply;
    }
  }
}

// The whole of what the server sends to one request before it closes.
std::string exchangeClosing(int port, const std::string& method, const std::string& path) {
  RawClient client(port);
  client.send(method + " " + path + " HTTP/1.1\r\n" + hostLine(port) + "Connection: close\r\n\r\n");
  EXPECT_TRUE(client.waitClosed(30s)) << method << " " << path;
  return client.pending();
}

// HEAD is answered wherever GET is, with GET's status and headers and no
// body; OPTIONS gets the Allow list alone, never a handler's body; a refused
// method is told the list too.
TEST(HttpServer, HeadAndOptionsFollowTheMethodChecks) {
  ServedRouter served([](Router& router) {
    router.handle("/get-only", [](const Request& req, Reply& reply) {
      if (requireGet(req, reply)) reply.body = "got";
    });
    router.handle("/post-only", [](const Request& req, Reply& reply) {
      if (requirePost(req, reply)) reply.body = "posted";
    });
  });
  const int port = served.port();
  const std::string get = exchangeClosing(port, "GET", "/get-only");
  ASSERT_TRUE(get.ends_with("\r\n\r\ngot")) << get;
  EXPECT_EQ(exchangeClosing(port, "HEAD", "/get-only"), get.substr(0, get.size() - 3));

  struct Case {
    const char* method;
    const char* path;
    const char* status;
    const char* allow;
    const char* body;
  } cases[] = {
      {"OPTIONS", "/get-only", "HTTP/1.1 204 No Content", "Allow: GET, HEAD, OPTIONS", ""},
      {"OPTIONS", "/post-only", "HTTP/1.1 204 No Content", "Allow: POST, OPTIONS", ""},
      {"PUT", "/get-only", "HTTP/1.1 405 Method Not Allowed", "Allow: GET, HEAD, OPTIONS",
       "GET required\n"},
      {"HEAD", "/post-only", "HTTP/1.1 405 Method Not Allowed", "Allow: POST, OPTIONS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    std::string reply = exchangeClosing(port, c.method, c.path);
    EXPECT_EQ(statusLine(reply), c.status) << reply;
    EXPECT_TRUE(hasHeaderLine(reply, c.allow)) << reply;
    EXPECT_EQ(bodyOf(reply), c.body);
  }
  EXPECT_EQ(exchangeClosing(port, "OPTIONS", "/get-only").find("Content-Length"),
            std::string::npos);
}

// HTTP/1.0 has no chunked framing: such a body is read and answered, and the
// connection ends even when the client asked to keep it.
TEST(HttpServer, ChunkedBodyOfHttp10EndsTheConnection) {
  ServedRouter served(echoRoutes);
  RawClient client(served.port());
  client.send("POST /api/echo HTTP/1.0\r\n" + hostLine(served.port()) +
              "Connection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\n\r\n");
  std::string reply = client.readReply();
  EXPECT_EQ(bodyOf(reply), "Wiki");
  EXPECT_TRUE(hasHeaderLine(reply, "Connection: close")) << reply;
  EXPECT_TRUE(client.waitClosed(30s));
}

// The serving thread, its workers and the sweeper.
constexpr std::ptrdiff_t kServerThreads = 65;

std::ptrdiff_t threadCount() {
  return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
}

// Whether every thread of this process but the calling one sleeps.
bool othersAsleep() {
  const std::string self = std::to_string(::gettid());
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The state letter follows the command name, which is in parentheses.
    std::size_t name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'S') {
      return false;
    }
  }
  return true;
}

// How a death test's child says why it failed: on the standard error it
// started with, whatever the code under test does with that, then exit 1.
class ChildFailure {
 public:
  ChildFailure() : fd_(::dup(STDERR_FILENO)) {}
  [[noreturn]] void operator()(std::string_view why) const {
    (void)::write(fd_, why.data(), why.size());
    std::_Exit(1);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Few descriptors, so that taking every one of them is quick.
void fewDescriptors(const ChildFailure& fail) {
  rlimit few{.rlim_cur = 256, .rlim_max = 256};
  if (::setrlimit(RLIMIT_NOFILE, &few) != 0) fail("could not lower the descriptor limit");
}

// Every descriptor the process may still open, taken; the caller closes them.
std::vector<int> takeEveryDescriptor(const ChildFailure& fail) {
  std::vector<int> taken;
  for (int fd; (fd = ::dup(fail.fd())) >= 0;) taken.push_back(fd);
  if (errno != EMFILE) fail("descriptors ran out in an unexpected way");
  return taken;
}

// Runs a server whose process has few descriptors, takes them all while no
// client is connected, connects one client (which the server cannot accept),
// then frees them: the client must be answered. Exits 0 when it is.
[[noreturn]] void serveThroughDescriptorShortage() {
  const ChildFailure fail;
  fewDescriptors(fail);
  // The log goes to a pipe, read to learn when accepting has failed.
  int logPipe[2];
  if (::pipe2(logPipe, O_NONBLOCK | O_CLOEXEC) != 0) fail("no pipe");
  ::dup2(logPipe[1], STDERR_FILENO);
  Router router;
  echoRoutes(router);
  HttpServer server(router);
  const int port = server.bind(0).value();
  const auto threadsBefore = threadCount();
  std::thread serving([&server] { (void)server.serve(); });
  serving.detach();
  // Under the sanitizers, the first run of a checked call (a thread's start,
  // the log's formatting) takes descriptors: every server thread has started
  // and gone to sleep, and a line is logged, before there are none. With no
  // client yet, the sweeper sleeps until it is woken.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (threadCount() < threadsBefore + kServerThreads || !othersAsleep()) {
    if (std::chrono::steady_clock::now() > until) fail("the server's threads did not start");
    std::this_thread::sleep_for(5ms);
  }
  ORV_LOG("taking every descriptor");
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::vector<int> fillers = takeEveryDescriptor(fail);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) fail("no connection");
  const std::string request = "GET /api/any?n=1 HTTP/1.1\r\n" + hostLine(port) + "\r\n";
  (void)::send(client, request.data(), request.size(), MSG_NOSIGNAL);
  std::string log;
  const auto failedBy = std::chrono::steady_clock::now() + 60s;
  while (log.find("accepting paused") == std::string::npos) {
    if (std::chrono::steady_clock::now() > failedBy) fail("accepting never failed");
    char buf[4096];
    ssize_t n = ::read(logPipe[0], buf, sizeof buf);
    if (n > 0) log.append(buf, static_cast<std::size_t>(n));
    std::this_thread::sleep_for(5ms);
  }
  for (int fd : fillers) ::close(fd);

  timeval patience{.tv_sec = 60, .tv_usec = 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  std::string reply;
  char buf[4096];
  for (ssize_t n; !reply.ends_with("GET 1") && (n = ::recv(client, buf, sizeof buf, 0)) > 0;) {
    reply.append(buf, static_cast<std::size_t>(n));
  }
  if (!reply.starts_with("HTTP/1.1 200 OK") || !reply.ends_with("GET 1")) {
    fail("the client was not answered once descriptors were free: " + reply);
  }
  std::_Exit(0);
}

TEST(HttpServerDeathTest, AcceptingResumesOnceDescriptorsAreFree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(serveThroughDescriptorShortage(), ::testing::ExitedWithCode(0), "");
}

// With every descriptor taken, asks for a report file and the reports
// folder: each answer must say that it could not be opened, with 503, never
// "not found" or an empty listing. Exits 0 when they do.
[[noreturn]] void serveReportsWithoutDescriptors(const std::string& dataDir) {
  const ChildFailure fail;
  fewDescriptors(fail);
  std::vector<int> fillers = takeEveryDescriptor(fail);
  RequestHead folder;
  folder.request.method = "GET";
  folder.request.path = "/reports/";
  Reply listing;
  serveReportsFolder(dataDir, folder.request, listing);
  RequestHead file = folder;
  file.request.path = "/reports/a.html";
  Reply found;
  serveReportsFolder(dataDir, file.request, found);
  OutgoingReply sent = prepareReply(file, std::move(found), true);
  for (int fd : fillers) ::close(fd);

  const std::string shortage = std::strerror(EMFILE);
  if (listing.status != 503 || listing.body != "could not list the folder: " + shortage + "\n" ||
      listing.header("Retry-After") != "5") {
    fail("the listing did not say it failed: " + std::to_string(listing.status) + " " +
         listing.body);
  }
  if (!sent.head.starts_with("HTTP/1.1 503 Service Unavailable\r\n") ||
      sent.owned != "could not open the file: " + shortage + "\n") {
    fail("the file did not say it failed: " + sent.head + sent.owned);
  }
  std::_Exit(0);
}

TEST(HttpServerDeathTest, FilesThatCannotBeOpenedAreTheServersFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "reports");
  test_support::writeFile(dir.path() / "reports/a.html", "<p>report</p>");
  EXPECT_EXIT(serveReportsWithoutDescriptors(dir.str()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvanta
