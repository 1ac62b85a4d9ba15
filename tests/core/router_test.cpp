/*
 * Tests routing at two levels. The Router tests fill in a Request by hand and call
 * serveWithSecurityHeaders, with no socket involved. The ServerTest cases run an HttpServer on a
 * free loopback port in its own thread and reach it through the httplib client, or through
 * rawExchange where the exact bytes matter. Refusals are expected to carry security headers just
 * as successes do, whether a handler, the router or the transport made the reply.
 */
#include "core/router.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/http_server.hpp"
#include "support/served_router.hpp"

namespace orvanta {
namespace {

using test_support::hasHeaderLine;
using test_support::statusLine;

// A trailing slash survives cleaning, and a path ending in "." or ".." names a directory, so
// "/a/b/.." becomes "/a/" with its slash. A ".." at the root is dropped.
TEST(Router, CleanPath) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/", "/"},        {"/a/b", "/a/b"}, {"/a//b", "/a/b"},          {"/a/./b", "/a/b"},
      {"/a/../b", "/b"}, {"/../a", "/a"},  {"/reports/", "/reports/"}, {"/a/b/..", "/a/"},
      {"//", "/"},       {"/a/.", "/a/"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
}

// Each handler replies with its own name, so the body shows which route won. The prefix
// "/local-ai/" and the exact path below it overlap on purpose.
Router sampleRouter() {
  Router r;
  auto named = [](std::string name) {
    return [name](const Request&, Reply& reply) { reply.body = name; };
  };
  r.handle("/", named("root"));
  r.handle("/api/state", named("state"));
  r.handle("/reports/", named("reports"));
  r.handle("/local-ai/", named("local-ai"));
  r.handle("/local-ai/worker.js", named("worker"));
  return r;
}

// Takes the path as already decoded and passes it on uncleaned, so redirects can be seen. It goes
// through the header wrapper, so tests can check those headers without a server.
Reply dispatch(const Router& r, std::string path, std::string query = "") {
  Request req;
  req.method = "GET";
  req.path = std::move(path);
  req.rawQuery = std::move(query);
  Reply reply;
  serveWithSecurityHeaders(r, req, reply);
  return reply;
}

TEST(Router, ExactThenLongestPrefix) {
  Router r = sampleRouter();
  EXPECT_EQ(dispatch(r, "/api/state").body, "state");
  EXPECT_EQ(dispatch(r, "/x").body, "root");  // the catch-all decides what it serves
  EXPECT_EQ(dispatch(r, "/reports/a.html").body, "reports");
  // The exact route wins over the "/local-ai/" prefix; the next path has no exact route and falls
  // back to that prefix.
  EXPECT_EQ(dispatch(r, "/local-ai/worker.js").body, "worker");
  EXPECT_EQ(dispatch(r, "/local-ai/model.onnx").body, "local-ai");
}

TEST(Router, RedirectsToCleanAndSlashForms) {
  Router r = sampleRouter();
  // "/reports" redirects although the catch-all "/" could serve it, because "/reports/" is
  // registered. The last row shows that the query survives the redirect.
  struct Case {
    const char* path;
    const char* query;
    const char* location;
  } cases[] = {
      {"/reports", "", "/reports/"},
      {"/local-ai", "", "/local-ai/"},
      {"/reports/../api/state", "", "/api/state"},
      {"/api//state", "a=1", "/api/state?a=1"},
  };
  for (const auto& c : cases) {
    Reply reply = dispatch(r, c.path, c.query);
    EXPECT_EQ(reply.status, 301) << c.path;
    EXPECT_EQ(reply.header("Location"), c.location) << c.path;
    EXPECT_EQ(reply.header("X-Frame-Options"), "DENY") << c.path;
  }
}

// The router sees decoded paths; what it sends back must be a URL again, or a
// name with "?" points elsewhere and a line break or markup leaks into the reply.
TEST(Router, RedirectLocationIsEscaped) {
  Router r = sampleRouter();
  // The leading "/a/../" is what triggers the redirect. The "?" inside the name must become %3F,
  // while the one that starts the query stays as it is.
  Reply reply = dispatch(r, "/a/../<i>\"50%?\r\nX: y", "q=1");
  EXPECT_EQ(reply.status, 301);
  EXPECT_EQ(reply.header("Location"), "/%3Ci%3E%2250%25%3F%0D%0AX%3A%20y?q=1");
  // The link in the body uses the escaped form too, so the quote in the name cannot end the href.
  EXPECT_EQ(reply.body,
            "<a href=\"/%3Ci%3E%2250%25%3F%0D%0AX%3A%20y?q=1\">Moved Permanently</a>.\n");
}

TEST(Router, UnknownPathWithoutCatchAllIs404) {
  Router r;
  r.handle("/api/state", [](const Request&, Reply&) {});
  Reply reply = dispatch(r, "/nope");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "404 page not found\n");
  EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.header("Cache-Control"), "no-store");
  EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
}

// A real server on a free port, spoken to over HTTP.
class ServerTest : public ::testing::Test {
 protected:
  // The order matters: routes are registered before the server is built, the port is bound before
  // the client needs it, and the thread is serving before the first request is tried.
  void SetUp() override {
    router_.handle("/api/echo", [](const Request& req, Reply& reply) {
      if (!requirePost(req, reply)) return;
      // The body goes into the JSON unescaped, so tests must send text without quotes or
      // backslashes.
      replyJSONText(reply, "{\"body\":\"" + req.body + "\"}");
    });
    router_.handle("/api/any", [](const Request& req, Reply& reply) { reply.body = req.method; });
    router_.handle("/api/shared", [](const Request&, Reply& reply) {
      // A string literal lasts for the whole program, so these bytes outlive each reply that uses
      // them. There are 12 of them, which the range test relies on.
      reply.shared = Reply::SharedBytes{"shared bytes", nullptr};
    });
    server_ = std::make_unique<HttpServer>(router_);
    auto port = server_->bind(0);
    // A failure here leaves SetUp before the thread exists; TearDown still runs, which is why it
    // checks joinable().
    ASSERT_TRUE(port.has_value());
    port_ = *port;
    thread_ = std::thread([this] { (void)server_->serve(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // Tens of megabytes go both ways on a machine that may be busy.
    client_->set_read_timeout(60, 0);
    client_->set_write_timeout(60, 0);
    // The new thread may not be accepting yet, so poll until one request is answered. If the time
    // runs out, SetUp simply ends and the test's own assertions fail.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!client_->Get("/api/any") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void TearDown() override {
    // serve() has to return before the join can finish, and destroying a thread that is still
    // joinable would end the whole test program.
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  // Declared first and so destroyed last, after the server built from it.
  Router router_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
};

TEST_F(ServerTest, RoutesMethodsAndSecurityHeaders) {
  auto post = client_->Post("/api/echo", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 200);
  // The final line break is added by replyJSONText, not by the handler.
  EXPECT_EQ(post->body, "{\"body\":\"x\"}\n");
  EXPECT_EQ(post->get_header_value("Content-Type"), "application/json");

  auto get = client_->Get("/api/echo");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(get->body, "POST required\n");

  auto head = client_->Head("/api/any");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);

  auto missing = client_->Get("/missing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // Covers a 200, a 405 made by a handler and a 404 made by the router.
  for (const auto* r : {&post, &get, &missing}) {
    EXPECT_EQ((*r)->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ((*r)->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ((*r)->get_header_value("Cache-Control"), "no-store");
  }
}

TEST_F(ServerTest, RefusesForeignHostAndForeignOrigin) {
  auto rebinding =
      client_->Get("/api/any", {{"Host", "attacker.example:" + std::to_string(port_)}});
  ASSERT_TRUE(rebinding);
  EXPECT_EQ(rebinding->status, 403);

  // Here only the Origin is foreign; the client fills in a Host that matches.
  auto crossSite =
      client_->Post("/api/echo", {{"Origin", "http://attacker.example"}}, "x", "text/plain");
  ASSERT_TRUE(crossSite);
  EXPECT_EQ(crossSite->status, 403);

  // An Origin equal to the server's own address, port included, must still pass.
  auto sameOrigin = client_->Post(
      "/api/echo", {{"Origin", "http://127.0.0.1:" + std::to_string(port_)}}, "x", "text/plain");
  ASSERT_TRUE(sameOrigin);
  EXPECT_EQ(sameOrigin->status, 200);

  // The name localhost is accepted as well as the numeric address.
  auto localhost = client_->Get("/api/any", {{"Host", "localhost:" + std::to_string(port_)}});
  ASSERT_TRUE(localhost);
  EXPECT_EQ(localhost->status, 200);
}

// Whether a reply holds its whole head and the body its Content-Length names.
bool replyComplete(const std::string& reply) {
  const size_t headEnd = reply.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  const std::string name = "\r\nContent-Length: ";
  const size_t at = reply.find(name);
  // Without a Content-Length in the head, the end of the head counts as the end of the reply. A
  // match after headEnd lies in the body and is not a header.
  if (at == std::string::npos || at > headEnd) return true;
  // The 4 is the blank line itself. With the head ending at 100 and a length of 12, the reply is
  // complete at 116 bytes. stoul stops at the line break after the digits.
  return reply.size() >= headEnd + 4 + std::stoul(reply.substr(at + name.size()));
}

// Sends raw bytes on a fresh connection and returns the reply, read until it
// is complete, the server closes, or thirty quiet seconds pass.
std::string rawExchange(int port, const std::string& request) {
  // MSG_NOSIGNAL on the send below keeps a server that closes early from ending the test with
  // SIGPIPE.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    // An empty reply makes the caller's status line check fail, so a failed connection does not go
    // unnoticed.
    return {};
  }
  // The time-out applies to each recv, so it starts afresh whenever more bytes arrive.
  timeval timeout{.tv_sec = 30, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[4096];
  // Completeness is tested before each recv; on a connection the server keeps open, one more recv
  // would block for the full thirty seconds. A close, an error and a time-out all end the loop,
  // and what has arrived is returned.
  for (ssize_t n; !replyComplete(reply) && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
    reply.append(buf, n);
  ::close(fd);
  return reply;
}

TEST_F(ServerTest, RepliesTheTransportMakesCarryHeadersAndAReason) {
  // A Host the server accepts, so that a refusal comes from what the case is about and not from
  // the Host check.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  struct Case {
    const char* name;
    std::string request;
    const char* status;
    const char* body;
  } cases[] = {
      {"method it cannot parse", "PROPFIND /api/any HTTP/1.1\r\n" + host + "\r\n",
       "HTTP/1.1 400 Bad Request", "bad request\n"},
      {"range past the end", "GET /api/shared HTTP/1.1\r\n" + host + "Range: bytes=500-600\r\n\r\n",
       "HTTP/1.1 416 Range Not Satisfiable", "requested range not satisfiable\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reply = rawExchange(port_, c.request);
    EXPECT_EQ(statusLine(reply), c.status) << reply;
    // The blank line directly before the expected text shows that the body is exactly this and
    // nothing more.
    EXPECT_TRUE(reply.ends_with(std::string("\r\n\r\n") + c.body)) << reply;
    EXPECT_TRUE(hasHeaderLine(reply, "X-Content-Type-Options: nosniff")) << reply;
    EXPECT_TRUE(hasHeaderLine(reply, "X-Frame-Options: DENY")) << reply;
    EXPECT_TRUE(hasHeaderLine(reply, "Cache-Control: no-store")) << reply;
  }
}

TEST_F(ServerTest, EveryParsedMethodButTraceReachesTheRouter) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  // /api/any replies with the method it was given, so the body proves that the handler ran and saw
  // the right one.
  for (const char* method : {"OPTIONS", "PATCH", "DELETE"}) {
    SCOPED_TRACE(method);
    std::string reply = rawExchange(
        port_, std::string(method) + " /api/any HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 OK") << reply;
    EXPECT_TRUE(reply.ends_with(std::string("\r\n\r\n") + method)) << reply;
    EXPECT_TRUE(hasHeaderLine(reply, "X-Frame-Options: DENY")) << reply;
  }
}

// Refusals made before the router, and bodies that never come: each answered
// at once, well inside the transport's 10-second read time-out.
TEST_F(ServerTest, HostileRequestLinesAndHeadersAreAnsweredAtOnce) {
  const std::string port = std::to_string(port_);
  const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
  // A missing length means an empty body, and the request still reaches its handler. Repeated
  // headers are refused even when the values agree, whatever the case of the name. In the Origin
  // row the first value is the server's own, so checking only the first would let it through.
  // TRACE gets 405 even for "/", which has no route here and would otherwise give 404.
  struct Case {
    const char* name;
    std::string request;
    const char* status;
    const char* body;
  } cases[] = {
      {"POST without length or encoding", "POST /api/echo HTTP/1.1\r\n" + host + "\r\n",
       "HTTP/1.1 200 OK", "{\"body\":\"\"}\n"},
      {"PUT without length", "PUT /api/any HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 200 OK", "PUT"},
      {"DELETE without length", "DELETE /api/any HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 200 OK",
       "DELETE"},
      {"two Host headers", "GET /api/any HTTP/1.1\r\n" + host + "Host: attacker.example\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "bad request: repeated Host header\n"},
      {"two Host headers, own first, lower case",
       "GET /api/any HTTP/1.1\r\n" + host + "host: 127.0.0.1:" + port + "\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "bad request: repeated Host header\n"},
      {"two Origin headers",
       "POST /api/echo HTTP/1.1\r\n" + host + "Origin: http://127.0.0.1:" + port +
           "\r\nOrigin: http://attacker.example\r\nContent-Length: 1\r\n\r\nx",
       "HTTP/1.1 400 Bad Request", "bad request: repeated Origin header\n"},
      {"TRACE", "TRACE /api/any HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 405 Method Not Allowed",
       "method not allowed\n"},
      {"TRACE of the page", "TRACE / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed", "method not allowed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    std::string reply = rawExchange(port_, c.request);
    // A server that waited for a body that never comes would answer only at
    // its 10-second read time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(statusLine(reply), c.status) << reply;
    EXPECT_TRUE(reply.ends_with(std::string("\r\n\r\n") + c.body)) << reply;
    EXPECT_TRUE(hasHeaderLine(reply, "X-Frame-Options: DENY")) << reply;
  }
}

TEST_F(ServerTest, BodiesAreReadAndCappedWhateverTheirFraming) {
  // Announced over the 64 MB cap: refused with a reason.
  auto announced = client_->Post("/api/echo", std::string(65 << 20, 'x'), "text/plain");
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->status, 413);
  EXPECT_EQ(announced->body, "request body too large\n");
  EXPECT_EQ(announced->get_header_value("X-Frame-Options"), "DENY");

  // A body supplied by a callback without a length is sent chunked, so the server learns its size
  // only by reading. The offset check writes the seven bytes once.
  auto small = client_->Post(
      "/api/echo",
      [](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) sink.write("chunked", 7);
        sink.done();
        return true;
      },
      "text/plain");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
  EXPECT_EQ(small->body, "{\"body\":\"chunked\"}\n");

  // 65 MiB in 1 MiB chunks: past the 64 MB cap, the server answers 413 and
  // stops reading instead of holding the whole body.
  const std::string chunk(1 << 20, 'x');
  // Counts the 1 MiB chunks handed out; after 65 of them the callback ends the body.
  size_t sent = 0;
  auto big = client_->Post(
      "/api/echo",
      [&](size_t, httplib::DataSink& sink) {
        if (sent == 65) {
          sink.done();
          return true;
        }
        ++sent;
        // A false result from write, once the server has hung up, makes the client stop sending.
        return sink.write(chunk.data(), chunk.size());
      },
      "text/plain");
  // The server may close while the client is still sending, and then the client can report an
  // error instead of the 413. The reply is checked only if one arrived.
  if (big) {
    EXPECT_EQ(big->status, 413);
    EXPECT_EQ(big->body, "request body too large\n");
  }
  EXPECT_LE(sent, 65u);
  // The refused bodies must leave the server able to answer the next request.
  auto after = client_->Get("/api/any");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

TEST(ServerBind, SecondBindOfTheSamePortFails) {
  Router r;
  HttpServer first(r);
  // Binding alone holds the port, without serve(), and first must stay alive until the second
  // attempt. That failure comes back as an empty result, not as an exception.
  auto port = first.bind(0);
  ASSERT_TRUE(port.has_value());
  HttpServer second(r);
  EXPECT_FALSE(second.bind(*port).has_value());
}

}  // namespace
}  // namespace orvanta
