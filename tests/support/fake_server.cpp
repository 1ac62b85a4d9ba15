/*
 * Runs a real HTTP server on a loopback port and turns each incoming request into a scripted or
 * computed reply. handle() copies the request, looks for a script under method and path, falls
 * back to the handler, records the request, then waits if the reply asks for it and sends the body
 * whole, cut, chunked or stalled. Impl starts its threads in the constructor and joins them in the
 * destructor; mu guards the state that tests and worker threads share, and cv wakes those who wait
 * for a change in it.
 */
#include "support/fake_server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/text.hpp"

namespace orvanta::fake {
namespace {

std::string scriptKey(std::string_view method, std::string_view path) {
  return std::string(method) + " " + std::string(path);
}

// Replies for one method and path, handed out in turn; the last repeats.
struct Script {
  std::vector<FakeReply> replies;
  size_t next = 0;

  const FakeReply& take() {
    // next stops at the size, and min then pins the index to the last reply: for 503, 503, 200 the
    // indexes run 0, 1, 2, 2. The list must not be empty, or size() - 1 would wrap; onSequence
    // sees to that.
    const FakeReply& r = replies[std::min(next, replies.size() - 1)];
    if (next < replies.size()) ++next;
    return r;
  }
};

RecordedRequest record(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  if (size_t q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
  for (const auto& [name, value] : req.headers) r.headers.emplace(name, value);
  for (const auto& [name, value] : req.params) r.params.emplace(name, value);
  r.body = req.body;
  r.remotePort = req.remote_port;
  return r;
}

// Sends body through a sized content provider, which the server never
// re-encodes, so the bytes on the wire are exactly the fixture's. With a cut,
// the full length is announced and the connection closed after the cut.
void setBody(httplib::Response& res, std::string body, const std::string& contentType,
             std::optional<size_t> cutAfter) {
  if (body.empty() && !cutAfter) {
    res.set_content("", contentType);
    return;
  }
  // The provider runs after the handler has returned, so it shares ownership of the body.
  auto shared = std::make_shared<const std::string>(std::move(body));
  // With a 10-byte body and cutAfter 4, the length says 10, the first call sends 4 bytes and the
  // second, at offset 4, aborts. A cut past the end sends it all.
  size_t sendable = std::min(cutAfter.value_or(shared->size()), shared->size());
  auto provide = [shared, sendable](size_t offset, size_t length, httplib::DataSink& sink) {
    if (offset >= sendable) return false;  // abort: the client sees a short body
    sink.write(shared->data() + offset, std::min(length, sendable - offset));
    return true;
  };
  res.set_content_provider(shared->size(), contentType, provide);
}

}  // namespace

FakeReply FakeReply::text(std::string body, int status) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = "text/plain; charset=utf-8";
  return r;
}

FakeReply FakeReply::json(std::string body, int status) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = "application/json";
  return r;
}

FakeReply FakeReply::redirect(std::string location, int status) {
  FakeReply r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

std::string RecordedRequest::header(std::string_view name) const {
  // The map is ordered by names as sent, case included, so a direct lookup could miss; the scan
  // folds both sides instead.
  std::string wanted = asciiLower(name);
  for (const auto& [key, value] : headers)
    if (asciiLower(key) == wanted) return value;
  return {};
}

std::string RecordedRequest::param(std::string_view name) const {
  auto it = params.find(std::string(name));
  return it == params.end() ? std::string() : it->second;
}

struct FakeServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mu;
  mutable std::condition_variable cv;  // new requests, the release, and stopping
  bool stopping = false;
  bool released = false;
  std::map<std::string, Script> scripts;
  FakeHandler handler;
  std::vector<RecordedRequest> requests;

  Impl() {
    server.set_socket_options([](int sock) {
      int yes = 1;  // reuse of TIME_WAIT addresses only; never SO_REUSEPORT
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      // Accepted sockets inherit this: headers and body go out at once
      // instead of waiting for the client's delayed acknowledgement.
      setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    // A held, delayed or stalled reply blocks its worker for as long as it waits, so the pool
    // needs room to answer others meanwhile.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.set_keep_alive_timeout(1);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res);
    };
    // httplib serves HEAD through the GET routes, which is why script() looks HEAD up as GET.
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.Options(".*", handler);
    // Binding before the thread starts makes the port known when the constructor returns, and lets
    // a failed bind throw while there is no thread to join.
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so wait for it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~Impl() {
    {
      std::lock_guard lock(mu);
      // Set before stop(): workers sleeping in pause or waitForRelease must wake and finish, or
      // join would wait for them.
      stopping = true;
    }
    cv.notify_all();
    server.stop();
    thread.join();
  }

  std::optional<FakeReply> script(const RecordedRequest& r) {
    std::lock_guard lock(mu);
    auto it = scripts.find(scriptKey(r.method == "HEAD" ? "GET" : r.method, r.path));
    if (it == scripts.end()) return std::nullopt;
    // The reply is copied into the optional while mu is held, since onSequence may replace the
    // script right after.
    return it->second.take();
  }

  std::optional<FakeReply> computed(const RecordedRequest& r) {
    // The handler is copied out and run without mu, so a slow one does not hold up other requests,
    // and it may call the server's own methods without deadlock.
    FakeHandler h;
    {
      std::lock_guard lock(mu);
      h = handler;
    }
    return h ? h(r) : std::nullopt;
  }

  void pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, delay, [this] { return stopping; });
  }

  void waitForRelease() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return stopping || released; });
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest seen = record(req);
    std::optional<FakeReply> reply = script(seen);
    if (!reply) reply = computed(seen);
    {
      // Recorded after the reply is chosen, since seen is moved away here, but before any wait, so
      // a test can see a held request through waitForRequests and then call release().
      std::lock_guard lock(mu);
      requests.push_back(std::move(seen));
    }
    cv.notify_all();
    if (!reply) {
      res.status = 404;
      setBody(res, "not found", "text/plain; charset=utf-8", std::nullopt);
      return;
    }
    if (reply->held) waitForRelease();
    if (reply->delay.count() > 0) pause(reply->delay);
    res.status = reply->status;
    for (const auto& [name, value] : reply->headers) res.set_header(name.c_str(), value);
    std::string body = reply->body;
    // Compressed first, so cutAfter and stallAfter count gzip bytes, not bytes of the original
    // text.
    if (reply->gzip) {
      body = gzipEncode(body);
      res.set_header("Content-Encoding", "gzip");
    }
    // The streamed path does not read cutAfter, so chunked or stallAfter takes precedence over a
    // cut.
    if (reply->chunked || reply->stallAfter) {
      setStreamedBody(res, std::move(body), *reply);
      return;
    }
    setBody(res, std::move(body), reply->contentType, reply->cutAfter);
  }

  // A body sent piecewise: chunked without a length, or a sized body that
  // stops after stallAfter bytes until the server stops.
  void setStreamedBody(httplib::Response& res, std::string body, const FakeReply& reply) {
    auto shared = std::make_shared<const std::string>(std::move(body));
    size_t stall = std::min(reply.stallAfter.value_or(shared->size()), shared->size());
    bool chunked = reply.chunked;
    auto provide = [this, shared, stall, chunked](size_t offset, httplib::DataSink& sink) {
      // A stall point at the full length is no stall. Short of it, the worker sleeps until the
      // server stops, an hour at the longest, then aborts.
      if (offset >= stall && stall < shared->size()) {
        pause(std::chrono::hours(1));
        return false;
      }
      size_t end = offset < stall ? stall : shared->size();
      // Pieces are at most 65536 bytes: a body of 100000 without a stall goes out as 65536 and
      // then 34464.
      size_t n = std::min<size_t>(end - offset, 65536);
      if (n > 0) sink.write(shared->data() + offset, n);
      // Without a length, only done() tells the client that the body is complete; a stalled body
      // does not reach it.
      if (chunked && offset + n >= shared->size()) sink.done();
      return true;
    };
    if (reply.chunked) {
      res.set_chunked_content_provider(reply.contentType, provide);
      return;
    }
    res.set_content_provider(shared->size(), reply.contentType,
                             [provide](size_t offset, size_t, httplib::DataSink& sink) {
                               return provide(offset, sink);
                             });
  }
};

FakeServer::FakeServer() : impl_(std::make_unique<Impl>()) {}
FakeServer::~FakeServer() = default;

int FakeServer::port() const { return impl_->port; }

std::string FakeServer::origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

std::string FakeServer::url(std::string_view pathAndQuery) const {
  return origin() + std::string(pathAndQuery);
}

void FakeServer::on(std::string_view method, std::string_view path, FakeReply reply) {
  onSequence(method, path, {std::move(reply)});
}

void FakeServer::onSequence(std::string_view method, std::string_view path,
                            std::vector<FakeReply> replies) {
  if (replies.empty()) throw std::invalid_argument("fake server: a script needs a reply");
  std::lock_guard lock(impl_->mu);
  // Replaces an earlier script for the same key and starts at the first reply.
  impl_->scripts[scriptKey(method, path)] = Script{std::move(replies), 0};
}

void FakeServer::redirect(std::string_view path, std::string_view location, int status) {
  get(path, FakeReply::redirect(std::string(location), status));
}

void FakeServer::setHandler(FakeHandler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->handler = std::move(handler);
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

size_t FakeServer::count(std::string_view method, std::string_view path) const {
  std::lock_guard lock(impl_->mu);
  size_t n = 0;
  // Methods compare literally: a HEAD counts as HEAD even though GET's script answered it.
  for (const auto& r : impl_->requests)
    if (r.method == method && r.path == path) ++n;
  return n;
}

bool FakeServer::waitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  // Requests already recorded count, and clearRequests starts the tally anew.
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

void FakeServer::release() {
  {
    std::lock_guard lock(impl_->mu);
    // Set under mu, so a worker between its check and its sleep cannot miss the wake-up.
    impl_->released = true;
  }
  impl_->cv.notify_all();
}

void FakeServer::clearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
}

int closedPort() {
  // Bound but never listening, and held for the process's life: a connection
  // to it is refused, and no other server of a test running beside this one
  // can take the port, as it could take a port that was bound and released.
  static const int port = [] {
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    bool bound = sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                 getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (!bound) throw std::runtime_error("closedPort: cannot bind 127.0.0.1");
    return static_cast<int>(ntohs(addr.sin_port));
  }();
  return port;
}

std::string gzipEncode(std::string_view data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("gzipEncode: deflateInit2 failed");
  // deflateBound gives room for the worst case, so one Z_FINISH call can complete the stream.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int ret = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Freed before the check, so the throw does not leak the stream's state.
  deflateEnd(&z);
  if (ret != Z_STREAM_END) throw std::runtime_error("gzipEncode: deflate failed");
  return out;
}

}  // namespace orvanta::fake
