#include "core/http_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "support/raw_client.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::RawClient;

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

class ServedRouter {
 public:
  explicit ServedRouter(std::function<void(Router&)> routes = {}, HttpDeadlines deadlines = {})
      : server_(router_, deadlines) {
    if (routes) routes(router_);
    port_ = server_.bind(0).value();
    thread_ = std::thread([this] { (void)server_.serve(); });
  }
  ~ServedRouter() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  Router router_;
  HttpServer server_;
  std::thread thread_;
  int port_ = 0;
};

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

// "/api/any" answers its method and query value n; "/api/echo" a POST's body.
void echoRoutes(Router& router) {
  router.handle("/api/any", [](const Request& req, Reply& reply) {
    reply.body = req.method + " " + req.queryValue("n");
  });
  router.handle("/api/echo", [](const Request& req, Reply& reply) {
    if (requirePost(req, reply)) reply.body = req.body;
  });
}

std::string hostLine(int port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

std::string statusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

std::string bodyOf(const std::string& reply) {
  std::size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

bool hasHeaderLine(const std::string& reply, const std::string& line) {
  return reply.find("\r\n" + line + "\r\n") != std::string::npos;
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

}  // namespace
}  // namespace orvanta
