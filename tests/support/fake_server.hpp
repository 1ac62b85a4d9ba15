#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta::fake {

// One scripted reply of the fake server.
struct FakeReply {
  int status = 200;
  std::string body;
  std::string contentType = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers
  std::chrono::milliseconds delay{0};  // wait before answering (ends early when the server stops)
  // Wait before answering until the test calls release() (or the server
  // stops): a window that lasts as long as the test needs, however busy the
  // machine.
  bool held = false;
  bool gzip = false;  // send the body gzip-encoded
  // Announce the whole body's length but send only this many bytes, then
  // close the connection.
  std::optional<size_t> cutAfter;
  // Send the body in chunks without a Content-Length.
  bool chunked = false;
  // Send this many bytes of the body, then hold the connection open until
  // the server stops.
  std::optional<size_t> stallAfter;

  static FakeReply text(std::string body, int status = 200);
  static FakeReply json(std::string body, int status = 200);
  static FakeReply redirect(std::string location, int status = 302);
};

// One request as the server saw it.
struct RecordedRequest {
  std::string method;
  std::string path;                                 // decoded path, without the query
  std::string query;                                // raw query text after "?", empty when none
  std::multimap<std::string, std::string> params;   // the query decoded by the server
  std::multimap<std::string, std::string> headers;  // names as sent
  std::string body;
  int remotePort = 0;  // the client's port: equal ports mean one reused connection

  // The first value of a header, compared without regard to case; empty when absent.
  std::string header(std::string_view name) const;
  // The first value of a query parameter; empty when absent.
  std::string param(std::string_view name) const;
};

// Computes a reply from a request; nothing means "not mine".
using FakeHandler = std::function<std::optional<FakeReply>(const RecordedRequest&)>;

// An in-process stand-in for an outside service: an HTTP server on
// 127.0.0.1 at a free port, on its own threads, that answers by method and
// path from scripted replies and records every request. Unscripted paths get
// 404 "not found". Point a service at it with
// setServiceOriginForTesting(service, server.origin()).
class FakeServer {
 public:
  FakeServer();
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const;
  std::string origin() const;  // "http://127.0.0.1:PORT"
  std::string url(std::string_view pathAndQuery) const;

  // Answers method and path (query ignored) with reply, every time.
  void on(std::string_view method, std::string_view path, FakeReply reply);
  // Answers with the replies in turn; the last one repeats (for example 503,
  // 503, 200).
  void onSequence(std::string_view method, std::string_view path, std::vector<FakeReply> replies);
  // GET shorthands.
  void get(std::string_view path, FakeReply reply) { on("GET", path, std::move(reply)); }
  void redirect(std::string_view path, std::string_view location, int status = 302);
  // Answers requests that no script matches, for services whose replies depend
  // on the query; a handler that returns nothing leaves the 404. It runs on
  // the server's threads, so what it reads must be safe to share.
  void setHandler(FakeHandler handler);

  std::vector<RecordedRequest> requests() const;
  // Requests seen for method and path.
  size_t count(std::string_view method, std::string_view path) const;
  // Waits until at least n requests arrived in all; false on time-out.
  bool waitForRequests(size_t n, std::chrono::milliseconds timeout) const;
  // Lets every held reply, waiting or still to come, answer.
  void release();
  void clearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 where nothing listens, so connections are refused; no
// other server takes it while the tests run.
int closedPort();

// gzip encoding of data (one member), for fixtures.
std::string gzipEncode(std::string_view data);

}  // namespace orvanta::fake
