#include "core/http_connection.hpp"

#include <sys/ioctl.h>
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
// Bodies up to this size are edits; larger ones are uploads.
constexpr std::uint64_t kSmallBody = 64 * 1024;

// What the clients' memory holds, by what each kind leaves free of it for
// the kinds after it: whatever fills the memory, those still pass. Uploads
// leave the most. What may wait on its client for as long as it likes (input
// whose head has not ended, whatever its size; the shared bytes a read pins)
// leaves room for small bodies still to come, the page's reads and edits;
// small bodies for reads and edits; the replies to reads for edits. A
// request that has all come, a small body with it, is answered at once and
// lets go: it takes whatever is left, so that an edit passes whatever holds
// the rest.
enum class Holding { Upload, Waiting, SmallBody, ReadReply, WholeRequest };

std::uint64_t leftFree(Holding holding, const ClientMemory& memory) {
  switch (holding) {
    case Holding::Upload:
      return memory.total() / 16;
    case Holding::Waiting:
      return memory.total() / 32;
    case Holding::SmallBody:
      return memory.total() / 64;
    case Holding::ReadReply:
      return memory.total() / 128;
    case Holding::WholeRequest:
      break;
  }
  return 0;
}

// A body still to come is held as an upload or as a small body by its size.
Holding bodyHolding(std::uint64_t bytes) {
  return bytes > kSmallBody ? Holding::Upload : Holding::SmallBody;
}
// The value of Connection::parked once the connection is marked to close.
constexpr std::int64_t kClosing = -1;
// A new connection's client sends its request as soon as it has connected,
// and a request's body right after its head; until then, and for this long
// at least, it is not waiting on its client and is not closed to make room.
// Without it a client whose request was a moment behind its connection, or
// whose body a moment behind its head (a browser sends the two apart), could
// see it closed, unanswered, by the room-making that let it in.
constexpr auto kFirstBytesGrace = std::chrono::milliseconds(250);
// What a client refused for want of memory is told to wait, in seconds.
constexpr std::string_view kBusyRetryAfter = "5";
// A head that has not ended by then is no honest client's.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kReadSize = 64 * 1024;
constexpr std::size_t kFileSlice = 256 * 1024;
// The page sends one file; a form of more parts than this is no browser's.
constexpr std::size_t kMaxFormParts = 16;

std::string formRefusal(FormFault fault) {
  switch (fault) {
    case FormFault::TooManyParts:
      return "bad request: a form of more than " + std::to_string(kMaxFormParts) + " parts";
    case FormFault::LongPartHead:
      return "bad request: a form part head of more than " + std::to_string(kMaxFormPartHead) +
             " bytes";
    case FormFault::NotAForm:
      break;
  }
  return "bad request: unreadable body";
}

bool isStateChanging(const std::string& method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// The room a text takes to hold `need` bytes: the room it has while that
// is enough, else at least twice as much, so that a growing text is copied a
// few times only, but no more than `limit` unless it needs more.
std::size_t grownRoom(const std::string& s, std::size_t need, std::size_t limit) {
  if (need <= s.capacity()) return s.capacity();
  return std::clamp(2 * s.capacity(), need, std::max(need, limit));
}

// Gives s that room, counted in share first; false, changing nothing, when
// it does not fit in the clients' memory.
bool growCounted(std::string& s, std::size_t room, MemoryShare& share, std::uint64_t spare) {
  if (room <= s.capacity()) return true;
  if (!share.grow(room - heapBytes(s), spare)) return false;
  // A new string takes exactly the room asked for; reserve may take more.
  std::string grown;
  grown.reserve(room);
  grown.append(s);
  s.swap(grown);
  return true;
}

std::uint64_t heldBy(const OutgoingReply& reply) {
  return heapBytes(reply.head) + heapBytes(reply.owned);
}

// The bytes that have come on the socket and are not read yet.
std::uint64_t unreadBytes(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::uint64_t>(n) : 0;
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
      parked(0),
      idleSince(0),
      stalledSince(0),
      blockedSince(0),
      fd_(fd),
      remotePort_(remotePort),
      site_(site),
      headStart_(acceptedAt),
      firstBytesDue_(acceptedAt + kFirstBytesGrace),
      // Until its client has sent something, a new connection waits on the
      // head of its first request only once its grace is over.
      stalledFrom_(firstBytesDue_),
      input_(site.memory),
      request_(site.memory),
      reply_(site.memory),
      shared_(site.memory) {}

Connection::~Connection() {
  // Let go while the reply still keeps the shared bytes, whose address is
  // their count's key: another reply may have new bytes at it right after.
  shared_.release();
  ::close(fd_);
}

bool Connection::claim() {
  const std::int64_t was = parked.exchange(0);
  idleSince.store(0);
  stalledSince.store(0);
  blockedSince.store(0);
  stalledFrom_.reset();
  blockedFrom_.reset();
  return was != kClosing;
}

void Connection::park() {
  idleSince.store(idleFrom_ ? steadyNanos(*idleFrom_) : 0);
  stalledSince.store(stalledFrom_ ? steadyNanos(*stalledFrom_) : 0);
  blockedSince.store(blockedFrom_ ? steadyNanos(*blockedFrom_) : 0);
  static std::atomic<std::int64_t> waits{0};
  parked.store(++waits);
}

bool Connection::markClosing(std::int64_t parkedAs) {
  return parkedAs > 0 && parked.compare_exchange_strong(parkedAs, kClosing);
}

Wait Connection::advance() {
  while (true) {
    if (out_) {
      switch (flush()) {
        case Flush::Blocked:
          if (!actionReply_) blockedFrom_ = leastRateDue();
          // What the client sent is used: it keeps no room while the client
          // takes its time.
          keepUnusedInputOnly();
          return {Wait::Write, leastRateDue() + site_.deadlines.idle};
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
      case Input::NoRoom:
        refuseBusy();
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
  const std::uint64_t spare = requestSpare();
  if (!request_.grow(heldBytes(head_), spare)) {
    refuseBusy();
    return true;
  }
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
  if (!admitBody(spare)) {
    refuseBusy();
    return true;
  }
  phase_ = Phase::Body;
  bodyStart_ = ServerClock::now();
  bodyLeft_ = head_.length;
  takesUpload_ = req.multipart && site_.router.takesUpload(req.path);
  if (head_.framing == BodyFraming::Chunked) chunked_.emplace(kMaxBody);
  if (head_.expectsContinue && pos_ == in_.size()) {
    OutgoingReply line;
    line.head = kContinueLine;
    queue(std::move(line), false);
    interim_ = true;
  }
  return true;
}

// What the request just read leaves free, its head and its body: nothing when
// it has no body or a small one that has all come with it; else what its body
// leaves, a chunked one as a small body until it grows past that.
std::uint64_t Connection::requestSpare() const {
  const ClientMemory& memory = site_.memory;
  switch (head_.framing) {
    case BodyFraming::None:
      return leftFree(Holding::WholeRequest, memory);
    case BodyFraming::Chunked:
      return leftFree(Holding::SmallBody, memory);
    case BodyFraming::Length:
      break;
  }
  const std::uint64_t atHand = (in_.size() - pos_) + unreadBytes(fd_);
  const bool whole = head_.length <= kSmallBody && atHand >= head_.length;
  return leftFree(whole ? Holding::WholeRequest : bodyHolding(head_.length), memory);
}

// An announced length is counted whole before its first byte is read, and
// the body's memory taken at once, so it never grows past what was counted.
bool Connection::admitBody(std::uint64_t spare) {
  if (head_.framing != BodyFraming::Length) return true;
  if (!request_.grow(head_.length, spare)) return false;
  head_.request.body.reserve(head_.length);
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
  if (chunked_) return consumeChunks();
  std::string_view avail = std::string_view(in_).substr(pos_);
  std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(bodyLeft_, avail.size()));
  head_.request.body.append(avail.substr(0, take));
  pos_ += take;
  bodyLeft_ -= take;
  if (bodyLeft_ > 0) return false;
  finishBody();
  return true;
}

// Counts and makes room in a chunked body for `incoming` bytes more: up to
// the largest small body as a small one, so that it passes wherever the same
// body with a length does. False, changing nothing, when it does not fit.
bool Connection::roomForChunk(std::size_t incoming) {
  std::string& body = head_.request.body;
  const std::size_t need = body.size() + incoming;
  const std::size_t room = grownRoom(body, need, need <= kSmallBody ? kSmallBody : kMaxBody);
  return growCounted(body, room, request_, leftFree(bodyHolding(room), site_.memory));
}

// A chunked body grows as its chunks come, counted as it grows.
bool Connection::consumeChunks() {
  std::string& body = head_.request.body;
  while (true) {
    std::size_t used = 0;
    ChunkedBody::Step step = chunked_->feed(std::string_view(in_).substr(pos_), used, body);
    pos_ += used;
    switch (step) {
      case ChunkedBody::Step::NeedMore:
        return false;
      case ChunkedBody::Step::NeedRoom:
        if (!roomForChunk(chunked_->wanted())) {
          refuseBusy();
          return true;
        }
        continue;
      case ChunkedBody::Step::Bad:
        queueFault({400, "bad request: malformed chunked body"});
        return true;
      case ChunkedBody::Step::TooLarge:
        queueFault({413, "request body too large"});
        return true;
      case ChunkedBody::Step::Done:
        finishBody();
        return true;
    }
  }
}

void Connection::finishBody() {
  chunked_.reset();
  phase_ = Phase::Head;
  if (takesUpload_ && !takeForm()) return;
  dispatch();
}

// Only a route that takes a file gets the form's parts, and only so many;
// what they hold beside the body is counted before they are made. False
// when the request was answered instead.
bool Connection::takeForm() {
  Request& req = head_.request;
  auto parts = readMultipartForm(req.header("Content-Type"), req.body, kMaxFormParts);
  if (!parts) {
    answer(400, formRefusal(parts.error()));
    return false;
  }
  if (!request_.grow(copiedFormBytes(*parts),
                     leftFree(bodyHolding(req.body.size()), site_.memory))) {
    refuseBusy();
    return false;
  }
  req.files = takeFormFiles(req.body, *parts);
  return true;
}

void Connection::dispatch() {
  // The handler may take its time: the client waits on us, not we on it.
  deadline.store(std::numeric_limits<std::int64_t>::max());
  Request& req = head_.request;
  try {
    Reply reply;
    serveWithSecurityHeaders(site_.router, req, reply);
    OutgoingReply out = prepareReply(head_, std::move(reply), head_.keepAlive);
    if (!holdReply(out, isStateChanging(req.method))) {
      refuseBusy();
      return;
    }
    queue(std::move(out), false);
    actionReply_ = isStateChanging(req.method);
  } catch (const std::exception& e) {
    ORV_LOG("{} {} failed: {}", req.method, req.path, e.what());
    queueFault({500, "internal server error"});
  }
  endRequest();
}

// The reply stays in memory until the client takes it, and with it what it
// shares with other replies. One that does not fit is dropped when the client
// may simply ask again; the answer to an action already done is sent all the
// same, counted past the total. (The transport's own replies are a few
// hundred bytes at most, one per connection: they are not counted.)
bool Connection::holdReply(const OutgoingReply& out, bool actionDone) {
  if (!reply_.grow(heldBy(out), leftFree(Holding::ReadReply, site_.memory))) {
    if (!actionDone) return false;
    reply_.setTo(heldBy(out));
  }
  if (!out.shared || !out.shared->owner) return true;
  if (shared_.hold(out.shared->owner.get(), out.shared->ownerBytes, actionDone,
                   leftFree(Holding::Waiting, site_.memory))) {
    return true;
  }
  reply_.release();
  return false;
}

// The request and its body are freed, and their memory given back. (An
// empty request assigned over them would keep their texts' room.)
void Connection::endRequest() {
  { RequestHead done = std::move(head_); }
  head_ = {};
  takesUpload_ = false;
  request_.release();
}

void Connection::queue(OutgoingReply reply, bool linger) {
  out_ = std::move(reply);
  idleFrom_.reset();
  replyStart_ = ServerClock::now();
  interim_ = false;
  lingerAfter_ = linger;
  sentHead_ = sentBody_ = 0;
  sentFile_ = 0;
}

void Connection::queueFault(const WireFault& fault) {
  endRequest();
  queue(prepareFault(fault), true);
}

// The connection's own plain-text answer to the request; the connection
// carries on after it as the client asked.
void Connection::answer(int status, std::string_view text) {
  Reply reply;
  replyText(reply, status, text);
  queue(prepareReply(head_, std::move(reply), head_.keepAlive), false);
  endRequest();
}

// Before what came is kept, its room is counted: a client whose input does
// not fit in the clients' memory is refused. A body's own bytes go straight
// into the body, so that they take no room beside what is counted for it.
// With too little room for a whole read of input that may wait, what came is
// looked at before it is taken: the bytes after a head that ends among them
// stay in the socket.
Connection::Input Connection::readInput() {
  if (pos_ > 0) {
    in_.erase(0, pos_);
    pos_ = 0;
  }
  if (const std::size_t want = bodyBytesWanted(); want > 0) return readBody(want);
  const bool peek = !site_.memory.hasRoom(kReadSize, leftFree(Holding::Waiting, site_.memory));
  char buf[kReadSize];
  while (true) {
    ssize_t n = ::recv(fd_, buf, sizeof buf, peek ? MSG_PEEK : 0);
    if (n > 0) {
      const std::string_view arrived(buf, static_cast<std::size_t>(n));
      const std::size_t take = roomForInput(arrived, peek);
      if (take == 0) return Input::NoRoom;
      if (peek && !takePeeked(buf, take)) return Input::Closed;
      idleFrom_.reset();
      firstBytesDue_ = {};
      in_.append(buf, take);
      drained_ = take == arrived.size() && take < sizeof buf;
      return Input::Got;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Input::Blocked;
    return Input::Closed;
  }
}

// Counts room in the input for bytes that came and says how many of them to
// keep: all, while input that may wait fits; else, when they end a head, that
// head, which is answered at once (all of them when they were read already,
// not only looked at); none when even that does not fit.
std::size_t Connection::roomForInput(std::string_view arrived, bool peeked) {
  if (growInput(arrived.size(), leftFree(Holding::Waiting, site_.memory))) return arrived.size();
  if (phase_ != Phase::Head) return 0;
  const std::size_t head = headEndAfter(in_, scan_, arrived);
  if (head == 0) return 0;
  const std::size_t keep = peeked ? head : arrived.size();
  return growInput(keep, leftFree(Holding::WholeRequest, site_.memory)) ? keep : 0;
}

bool Connection::growInput(std::size_t more, std::uint64_t spare) {
  const std::size_t room =
      grownRoom(in_, in_.size() + more, std::numeric_limits<std::size_t>::max());
  return growCounted(in_, room, input_, spare);
}

// Takes from the socket the first bytes it was looked at for: they are there.
bool Connection::takePeeked(char* buf, std::size_t bytes) {
  ssize_t n = 0;
  do {
    n = ::recv(fd_, buf, bytes, 0);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(bytes);
}

// How many bytes the next read puts straight into the body: those of the
// body, or of its current chunk, still to come, once no input is left to use.
std::size_t Connection::bodyBytesWanted() const {
  if (phase_ != Phase::Body || !in_.empty()) return 0;
  const std::uint64_t left = chunked_ ? chunked_->dataLeft() : bodyLeft_;
  return static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadSize));
}

// An announced length's room was counted and reserved when the body was
// admitted. A chunk's is counted before its bytes are read, as it would be
// once they came: a body that does not fit is refused before they take room.
Connection::Input Connection::readBody(std::size_t want) {
  std::string& body = head_.request.body;
  if (chunked_ && !roomForChunk(want)) return Input::NoRoom;
  ssize_t n = 0;
  int error = 0;
  // Within the room the body has: it is not moved.
  body.resize_and_overwrite(body.size() + want, [&](char* data, std::size_t size) {
    const std::size_t had = size - want;
    do {
      n = ::recv(fd_, data + had, want, 0);
    } while (n < 0 && errno == EINTR);
    error = errno;
    return had + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
  });
  if (n > 0) {
    const auto got = static_cast<std::size_t>(n);
    idleFrom_.reset();
    if (chunked_) {
      chunked_->tookData(got);
    } else {
      bodyLeft_ -= got;
    }
    drained_ = got < want;
    return Input::Got;
  }
  if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) return Input::Blocked;
  return Input::Closed;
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

// When the client would have taken what it took at the least rate: past it,
// the reply has fallen behind that rate. Its deadline is the idle time later.
ServerClock::time_point Connection::leastRateDue() const {
  const std::uint64_t sent = sentHead_ + sentBody_ + sentFile_;
  const std::uint64_t rate = std::max<std::uint64_t>(site_.deadlines.replyBytesPerSecond, 1);
  return replyStart_ + std::chrono::milliseconds(sent / rate * 1000 + sent % rate * 1000 / rate);
}

// False when the connection ends here.
bool Connection::finishReply() {
  const bool interim = interim_;
  const bool close = out_->close;
  // Input the server did not read (a refused body, requests behind a
  // closing one) is read and dropped after the reply, so that the client
  // reads the reply rather than a reset.
  const bool linger = lingerAfter_ || pos_ < in_.size();
  shared_.release();
  out_.reset();
  reply_.release();
  interim_ = lingerAfter_ = actionReply_ = false;
  if (interim || !close) return true;
  if (!linger || peerClosed_) return false;
  ::shutdown(fd_, SHUT_WR);
  phase_ = Phase::Linger;
  lingerStart_ = ServerClock::now();
  // Nothing more of the input is used: its room is given back now, not
  // once the rest has been drained.
  in_ = std::string();
  pos_ = 0;
  input_.release();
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

Wait Connection::waitForInput() {
  keepUnusedInputOnly();
  const HttpDeadlines& d = site_.deadlines;
  const auto now = ServerClock::now();
  switch (phase_) {
    case Phase::Body:
      stalledFrom_ = bodyStart_ + kFirstBytesGrace;
      return {Wait::Read, bodyStart_ + d.body};
    case Phase::Linger:
      // Answered and closing: nothing more of it is used.
      if (!idleFrom_) idleFrom_ = now;
      return {Wait::Read, lingerStart_ + d.body};
    case Phase::Head:
      break;
  }
  if (headStart_) {
    stalledFrom_ = std::max(*headStart_, firstBytesDue_);
    return {Wait::Read, *headStart_ + d.header};
  }
  if (!idleFrom_) idleFrom_ = now;
  return {Wait::Read, now + d.idle};
}

// A waiting connection keeps only the input it has not used, in no more room
// than that takes once it is done with some: an idle one holds none. Input
// still growing (a head arriving slowly) keeps its room.
void Connection::keepUnusedInputOnly() {
  if (pos_ == 0 && in_.capacity() <= 2 * in_.size() + std::string().capacity()) return;
  std::string unused = in_.substr(pos_);
  in_.swap(unused);
  pos_ = 0;
  input_.setTo(heapBytes(in_));
}

}  // namespace orvanta
