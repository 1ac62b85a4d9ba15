#include "core/http_connection.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <vector>

#include "core/log.hpp"
#include "core/multipart_form.hpp"

namespace orvanta {
namespace {

// Uploads of up to 25 MB must reach the handlers, which give the size messages.
constexpr std::uint64_t kMaxBody = 64u * 1024 * 1024;
// Bodies up to this size are not counted against the server's budget: a
// connection holds as much for its head, and edits stay possible while
// large uploads fill the budget.
constexpr std::uint64_t kUncountedBody = 64 * 1024;
// What a client refused for want of body memory is told to wait, in seconds.
constexpr std::string_view kBusyRetryAfter = "5";
// A head that has not ended by then is no honest client's.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kReadSize = 64 * 1024;
// Used bytes are dropped from the input once this many gather before unused ones.
constexpr std::size_t kCompactAt = 256 * 1024;
constexpr std::size_t kFileSlice = 256 * 1024;

bool isStateChanging(const std::string& method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// A decoded NUL or other control character would end or change the path
// where it meets the file system.
bool hasControlCharacter(std::string_view path) {
  return std::ranges::any_of(path, [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

// A header that names who asks must say it once: with two, the checks below
// would read one and another layer might act on the other.
bool hasRepeatedHeader(const Request& req, const std::string& name) {
  return req.headers.count(name) > 1;
}

bool isOwnHost(const std::string& host, int port) {
  std::string p = ":" + std::to_string(port);
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

bool isOwnOriginOrAbsent(const std::string& origin, int port) {
  if (origin.empty()) return true;
  std::string p = ":" + std::to_string(port);
  return origin == "http://127.0.0.1" + p || origin == "http://localhost" + p;
}

}  // namespace

std::optional<Reply> refusalOf(const Request& req, int port) {
  Reply reply;
  if (hasRepeatedHeader(req, "Host")) {
    replyText(reply, 400, "bad request: repeated Host header");
  } else if (hasRepeatedHeader(req, "Origin")) {
    replyText(reply, 400, "bad request: repeated Origin header");
  } else if (!isOwnHost(req.header("Host"), port)) {
    replyText(reply, 403, "forbidden: unexpected Host header");
  } else if (isStateChanging(req.method) && !isOwnOriginOrAbsent(req.header("Origin"), port)) {
    replyText(reply, 403, "forbidden: cross-site request");
  } else if (req.method == "TRACE") {
    // TRACE would echo the request, cookies and all; nothing here answers it.
    replyText(reply, 405, "method not allowed");
  } else if (hasControlCharacter(req.path)) {
    replyText(reply, 400, "bad request: control character in path");
  } else {
    return std::nullopt;
  }
  return reply;
}

Connection::Connection(int fd, int remotePort, const ServerSite& site,
                       ServerClock::time_point acceptedAt)
    : deadline(steadyNanos(acceptedAt + site.deadlines.header)),
      fd_(fd),
      remotePort_(remotePort),
      site_(site),
      headStart_(acceptedAt) {}

Connection::~Connection() { ::close(fd_); }

Wait Connection::advance() {
  while (true) {
    if (out_) {
      switch (flush()) {
        case Flush::Blocked:
          return {Wait::Write, ServerClock::now() + site_.deadlines.idle};
        case Flush::Failed:
          return {};
        case Flush::Done:
          break;
      }
      if (!finishReply()) return {};
      continue;
    }
    if (phase_ == Phase::Linger) return drain();
    if (consume()) continue;
    if (peerClosed_) return {};
    // A short read took all there was; the socket is watched for more.
    if (drained_) {
      drained_ = false;
      return waitForInput();
    }
    switch (readInput()) {
      case Input::Got:
        continue;
      case Input::Blocked:
        return waitForInput();
      case Input::Closed:
        peerClosed_ = true;
        continue;
    }
  }
}

// True when a request moved on (a reply is queued or the body began).
bool Connection::consume() {
  switch (phase_) {
    case Phase::Head:
      return consumeHead();
    case Phase::Body:
      return consumeBody();
    case Phase::Linger:
      return false;
  }
  return false;
}

bool Connection::consumeHead() {
  // Any byte starts the head's deadline, blank lines too: a client that
  // sends nothing else must not keep its connection open for ever.
  if (!headStart_ && pos_ < in_.size()) headStart_ = ServerClock::now();
  // Blank lines before a request line are ignored (RFC 9112, 2.2).
  if (scan_.scanned == 0) {
    while (pos_ < in_.size() && (in_[pos_] == '\r' || in_[pos_] == '\n')) ++pos_;
  }
  std::string_view avail = std::string_view(in_).substr(pos_);
  if (avail.empty()) return false;
  std::size_t length = findHeadEnd(avail, scan_);
  if (length == 0) {
    if (avail.size() <= kMaxHead) return false;
    queueFault({431, "request header fields too large"});
    return true;
  }
  auto parsed = parseRequestHead(avail.substr(0, length), kMaxBody);
  pos_ += length;
  scan_ = {};
  headStart_.reset();
  if (!parsed) {
    queueFault(parsed.error());
    return true;
  }
  head_ = std::move(*parsed);
  return startRequest();
}

bool Connection::startRequest() {
  Request& req = head_.request;
  req.localPort = site_.port;
  req.remotePort = remotePort_;
  req.multipart = isMultipartForm(req.header("Content-Type"));
  const bool hasBody = head_.framing != BodyFraming::None;
  if (auto refusal = refusalOf(req, site_.port)) {
    // A refused request's body is never read, so the connection cannot
    // carry another request.
    queue(prepareReply(head_, std::move(*refusal), head_.keepAlive && !hasBody), hasBody);
    endRequest();
    return true;
  }
  if (!hasBody) {
    dispatch();
    return true;
  }
  if (!admitBody()) {
    refuseBusy();
    return true;
  }
  phase_ = Phase::Body;
  bodyStart_ = ServerClock::now();
  bodyLeft_ = head_.length;
  if (head_.framing == BodyFraming::Chunked) chunked_.emplace(kMaxBody);
  if (head_.expectsContinue && pos_ == in_.size()) {
    OutgoingReply line;
    line.head = kContinueLine;
    queue(std::move(line), false);
    interim_ = true;
  }
  return true;
}

// An announced length is counted whole before its first byte is read, and
// the body's memory taken at once, so it never grows past what was counted.
bool Connection::admitBody() {
  if (head_.framing != BodyFraming::Length) return true;
  if (head_.length > kUncountedBody && !bodyShare_.growTo(site_.bodies, head_.length)) {
    return false;
  }
  head_.request.body.reserve(head_.length);
  return true;
}

// A chunked body grows as its chunks come: before the next ones are
// decoded, the room they may take is counted, then taken.
bool Connection::roomForChunks(std::size_t incoming) {
  std::string& body = head_.request.body;
  const std::uint64_t need = std::min<std::uint64_t>(body.size() + incoming, kMaxBody);
  if (need <= body.capacity()) return true;
  const std::uint64_t grown =
      std::min<std::uint64_t>(std::max<std::uint64_t>(need, 2 * body.capacity()), kMaxBody);
  if (grown > kUncountedBody && !bodyShare_.growTo(site_.bodies, grown)) return false;
  body.reserve(grown);
  return true;
}

// The body is not read: the client is told to come back, and the
// connection closes once what it sent meanwhile is drained.
void Connection::refuseBusy() {
  Reply reply;
  replyText(reply, 503, "server busy: too much request data in memory, try again shortly");
  reply.setHeader("Retry-After", kBusyRetryAfter);
  queue(prepareReply(head_, std::move(reply), false), true);
  endRequest();
  chunked_.reset();
}

bool Connection::consumeBody() {
  std::string_view avail = std::string_view(in_).substr(pos_);
  std::string& body = head_.request.body;
  if (chunked_) {
    if (!roomForChunks(avail.size())) {
      refuseBusy();
      return true;
    }
    std::size_t used = 0;
    ChunkedBody::Step step = chunked_->feed(avail, used, body);
    pos_ += used;
    if (step == ChunkedBody::Step::NeedMore) return false;
    if (step == ChunkedBody::Step::Bad) {
      queueFault({400, "bad request: malformed chunked body"});
      return true;
    }
    if (step == ChunkedBody::Step::TooLarge) {
      queueFault({413, "request body too large"});
      return true;
    }
  } else {
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(bodyLeft_, avail.size()));
    body.append(avail.substr(0, take));
    pos_ += take;
    bodyLeft_ -= take;
    if (bodyLeft_ > 0) return false;
  }
  chunked_.reset();
  phase_ = Phase::Head;
  Request& req = head_.request;
  if (req.multipart) {
    auto parts = parseMultipartForm(req.header("Content-Type"), req.body);
    if (!parts) {
      Reply reply;
      replyText(reply, 400, "bad request: unreadable body");
      queue(prepareReply(head_, std::move(reply), head_.keepAlive), false);
      endRequest();
      return true;
    }
    req.files = std::move(*parts);
    std::string().swap(req.body);
  }
  dispatch();
  return true;
}

void Connection::dispatch() {
  // The handler may take its time: the client waits on us, not we on it.
  deadline.store(std::numeric_limits<std::int64_t>::max());
  Request& req = head_.request;
  try {
    Reply reply;
    serveWithSecurityHeaders(site_.router, req, reply);
    queue(prepareReply(head_, std::move(reply), head_.keepAlive), false);
  } catch (const std::exception& e) {
    ORV_LOG("{} {} failed: {}", req.method, req.path, e.what());
    queueFault({500, "internal server error"});
  }
  endRequest();
}

// The request and its body are freed, and the body's memory given back.
void Connection::endRequest() {
  head_ = {};
  bodyShare_.release();
}

void Connection::queue(OutgoingReply reply, bool linger) {
  out_ = std::move(reply);
  interim_ = false;
  lingerAfter_ = linger;
  sentHead_ = sentBody_ = 0;
  sentFile_ = 0;
}

void Connection::queueFault(const WireFault& fault) {
  endRequest();
  queue(prepareFault(fault), true);
}

Connection::Input Connection::readInput() {
  if (pos_ == in_.size()) {
    in_.clear();
    pos_ = 0;
  } else if (pos_ >= kCompactAt) {
    in_.erase(0, pos_);
    pos_ = 0;
  }
  char buf[kReadSize];
  while (true) {
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      in_.append(buf, static_cast<std::size_t>(n));
      drained_ = static_cast<std::size_t>(n) < sizeof buf;
      return Input::Got;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Input::Blocked;
    return Input::Closed;
  }
}

Connection::Flush Connection::flush() {
  const OutgoingReply& o = *out_;
  std::string_view body = o.bytes();
  while (sentHead_ < o.head.size() || sentBody_ < body.size()) {
    iovec iov[2];
    int parts = 0;
    if (sentHead_ < o.head.size())
      iov[parts++] = {const_cast<char*>(o.head.data()) + sentHead_, o.head.size() - sentHead_};
    if (sentBody_ < body.size())
      iov[parts++] = {const_cast<char*>(body.data()) + sentBody_, body.size() - sentBody_};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(parts);
    ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Flush::Blocked : Flush::Failed;
    auto sent = static_cast<std::size_t>(n);
    std::size_t ofHead = std::min(sent, o.head.size() - sentHead_);
    sentHead_ += ofHead;
    sentBody_ += sent - ofHead;
  }
  thread_local std::vector<char> slice(kFileSlice);
  while (o.fileFd >= 0 && sentFile_ < o.fileLength) {
    auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(slice.size(), o.fileLength - sentFile_));
    ssize_t got =
        ::pread(o.fileFd, slice.data(), want, static_cast<off_t>(o.fileOffset + sentFile_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Flush::Failed;  // the file shrank under us
    ssize_t n = ::send(fd_, slice.data(), static_cast<std::size_t>(got), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Flush::Blocked : Flush::Failed;
    sentFile_ += static_cast<std::uint64_t>(n);
  }
  return Flush::Done;
}

// False when the connection ends here.
bool Connection::finishReply() {
  const bool interim = interim_;
  const bool close = out_->close;
  // Input the server did not read (a refused body, requests behind a
  // closing one) is read and dropped after the reply, so that the client
  // reads the reply rather than a reset.
  const bool linger = lingerAfter_ || pos_ < in_.size();
  out_.reset();
  interim_ = lingerAfter_ = false;
  if (interim || !close) return true;
  if (!linger || peerClosed_) return false;
  ::shutdown(fd_, SHUT_WR);
  phase_ = Phase::Linger;
  lingerStart_ = ServerClock::now();
  in_.clear();
  pos_ = 0;
  return true;
}

Wait Connection::drain() {
  char buf[kReadSize];
  while (true) {
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return waitForInput();
    return {};
  }
}

Wait Connection::waitForInput() const {
  const HttpDeadlines& d = site_.deadlines;
  switch (phase_) {
    case Phase::Body:
      return {Wait::Read, bodyStart_ + d.body};
    case Phase::Linger:
      return {Wait::Read, lingerStart_ + d.body};
    case Phase::Head:
      break;
  }
  if (headStart_) return {Wait::Read, *headStart_ + d.header};
  return {Wait::Read, ServerClock::now() + d.idle};
}

}  // namespace orvanta
