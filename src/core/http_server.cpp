#include "core/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/http_connection.hpp"
#include "core/log.hpp"
#include "platform/platform.hpp"

namespace orvanta {
namespace {

// Requests run their handlers on these threads; while all of them are busy,
// new requests wait. Waiting clients take none.
constexpr int kWorkerThreads = 64;
// A burst of a few dozen clients connecting at once must not overflow the
// queue: a refused SYN costs the client a second or more.
constexpr int kListenBacklog = 1024;
// Connections taken from the queue per wake-up before others get a turn.
constexpr int kAcceptBatch = 256;
// Once what clients hold has fallen this far below its peak, the memory the
// allocator keeps free is handed back to the system, at most once a period:
// a burst of clients leaves nothing resident behind it, and steady traffic
// is not slowed by walking the heap.
constexpr std::uint64_t kReturnStep = 32u * 1024 * 1024;
constexpr auto kReturnPeriod = std::chrono::seconds(1);
// While accepting waits at the most connections, the sweeper makes room this
// often: a new client waits no longer than a few of these for its turn.
constexpr auto kFullSweepPeriod = std::chrono::milliseconds(10);

// Markers in the epoll set for the two descriptors that are no connection.
char listenerTag;
char stopTag;

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// How often the sweeper looks for clients past their deadline: a tenth of the
// shortest deadline, so that none is overrun by more than that.
std::chrono::milliseconds sweepPeriod(const HttpDeadlines& d) {
  auto shortest = std::min({d.header, d.body, d.idle});
  return std::clamp(shortest / 10, std::chrono::milliseconds(5), std::chrono::milliseconds(250));
}

// Whether a request's bytes wait in the socket, unread.
bool hasUnreadBytes(int fd) {
  char byte;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// The connections that wait in one way, the longest-waiting first, with the
// wait the sweeper saw each in.
struct WaitingConnection {
  std::int64_t since;
  std::int64_t parkedAs;
  Connection* connection;
};

// Each waiting client holds a descriptor: hundreds of them must not run into
// the soft limit (often 1024) while the hard one allows more.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

struct HttpServer::Impl {
  ClientMemory memory;
  const std::size_t maxConnections;
  ServerSite site;
  int listener = -1;
  int epoll = -1;
  int stopFd = -1;
  std::atomic<bool> stopping = false;

  std::mutex mu;  // guards the fields below
  std::condition_variable sweepWake;
  std::unordered_set<Connection*> connections;
  // When accepting stopped for want of descriptors; the sweeper tries again
  // a sweep period later.
  std::optional<ServerClock::time_point> acceptPausedAt;
  // The last accept failed for want of descriptors: said once in the log.
  bool acceptStarved = false;
  // Accepting stopped at the most connections; it goes on once one closes.
  bool full = false;
  // When free memory was last handed back to the system.
  ServerClock::time_point lastReturn{};

  Impl(const Router& router, HttpDeadlines deadlines, HttpLimits limits)
      : memory(limits.clientMemory),
        maxConnections(std::max<std::size_t>(limits.connections, 1)),
        site{router, 0, deadlines, memory} {
    epoll = ::epoll_create1(EPOLL_CLOEXEC);
    stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Level-triggered and never read: once stop() writes it, every thread
    // that waits in the set sees it.
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = &stopTag;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, stopFd, &ev);
  }

  ~Impl() {
    for (Connection* c : connections) delete c;
    if (listener >= 0) ::close(listener);
    ::close(stopFd);
    ::close(epoll);
  }

  Status listen(int port);
  void work();
  void acceptBatch();
  bool watch(Connection* c, Wait wait, int op);
  void run(Connection* c);
  void drop(Connection* c);
  void pauseAccepting();
  bool roomForMoreLocked();
  void sweep();
  void closeOverdue(ServerClock::time_point now);
  void makeRoom();
  std::size_t closeLongestWaiting(std::vector<WaitingConnection>& waiting, std::size_t count);
  void wake(Connection* c);
  void resumeAcceptingIfDue(ServerClock::time_point now);
  bool freedMemoryToReturn() const;
  void returnFreedMemoryIfDue(std::unique_lock<std::mutex>& lock, ServerClock::time_point now);
  void armListener(int op);
};

// No SO_REUSEPORT: a second copy of the program must find the port busy.
// TCP_NODELAY on the listener is inherited by every accepted socket: a
// small reply must not wait for the client's delayed ACK.
Status HttpServer::Impl::listen(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(systemError("socket"));
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, kListenBacklog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    Error error = Error(systemError("listen tcp 127.0.0.1:" + std::to_string(port)));
    ::close(fd);
    return fail(error);
  }
  listener = fd;
  site.port = ntohs(addr.sin_port);
  return {};
}

void HttpServer::Impl::armListener(int op) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLONESHOT;
  ev.data.ptr = &listenerTag;
  ::epoll_ctl(epoll, op, listener, &ev);
}

// One serving thread: takes whichever descriptor is ready, one at a time.
void HttpServer::Impl::work() {
  while (true) {
    epoll_event ev{};
    int n = ::epoll_wait(epoll, &ev, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ORV_LOG("{}", systemError("epoll_wait"));
      return;
    }
    if (ev.data.ptr == &stopTag) return;
    if (ev.data.ptr == &listenerTag) {
      acceptBatch();
    } else {
      run(static_cast<Connection*>(ev.data.ptr));
    }
  }
}

void HttpServer::Impl::acceptBatch() {
  {
    std::lock_guard lock(mu);
    if (!roomForMoreLocked()) return;
  }
  for (int i = 0; i < kAcceptBatch; ++i) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd =
        ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        pauseAccepting();
        return;
      }
      break;
    }
    auto* c = new Connection(fd, ntohs(peer.sin_port), site, ServerClock::now());
    bool room = true;
    {
      std::lock_guard lock(mu);
      connections.insert(c);
      acceptStarved = false;
      if (connections.size() == 1) sweepWake.notify_one();
      room = roomForMoreLocked();
    }
    if (!watch(c, {Wait::Read, ServerClock::now() + site.deadlines.header}, EPOLL_CTL_ADD)) {
      drop(c);
    }
    if (!room) return;
  }
  armListener(EPOLL_CTL_MOD);
}

// At the most connections the listener is left unarmed: new clients wait in
// its queue while the sweeper makes room, and the first connection to close
// arms it again. Called with mu held.
bool HttpServer::Impl::roomForMoreLocked() {
  if (connections.size() < maxConnections) return true;
  if (!full) ORV_LOG("accepting paused: {} connections open", connections.size());
  full = true;
  sweepWake.notify_one();
  return false;
}

// The connection waits from here on: the sweeper may mark it to be closed
// even before its registration is armed, and the armed registration then
// finds it shut.
bool HttpServer::Impl::watch(Connection* c, Wait wait, int op) {
  c->deadline.store(steadyNanos(wait.deadline));
  c->park();
  epoll_event ev{};
  ev.events = (wait.kind == Wait::Write ? EPOLLOUT : EPOLLIN | EPOLLRDHUP) | EPOLLONESHOT;
  ev.data.ptr = c;
  return ::epoll_ctl(epoll, op, c->fd(), &ev) == 0;
}

// The connection is this thread's until it waits again: its one-shot
// registration fires for no other thread meanwhile.
void HttpServer::Impl::run(Connection* c) {
  Wait wait;
  try {
    if (c->claim()) wait = c->advance();
  } catch (const std::exception& e) {
    ORV_LOG("connection dropped: {}", e.what());
  }
  if (wait.kind == Wait::Close || !watch(c, wait, EPOLL_CTL_MOD)) drop(c);
}

void HttpServer::Impl::drop(Connection* c) {
  bool last = false;
  {
    std::lock_guard lock(mu);
    connections.erase(c);
    last = connections.empty();
    if (full && connections.size() < maxConnections) {
      full = false;
      armListener(EPOLL_CTL_MOD);
    }
  }
  delete c;
  // What the last client held is counted free now: the sweeper, which would
  // sleep for want of clients, hands it back to the system first.
  if (last && freedMemoryToReturn()) {
    std::lock_guard lock(mu);
    sweepWake.notify_one();
  }
}

// Out of descriptors: the sweeper listens again a little later, instead of
// this thread spinning on a queue it cannot empty. It is woken for that even
// when no client is connected, when it would otherwise sleep for good.
void HttpServer::Impl::pauseAccepting() {
  const int error = errno;
  std::lock_guard lock(mu);
  if (!acceptStarved) ORV_LOG("accepting paused: {}", std::strerror(error));
  acceptStarved = true;
  acceptPausedAt = ServerClock::now();
  sweepWake.notify_one();
}

void HttpServer::Impl::sweep() {
  const auto period = sweepPeriod(site.deadlines);
  std::unique_lock lock(mu);
  while (!stopping) {
    if (connections.empty() && !acceptPausedAt && !freedMemoryToReturn()) {
      sweepWake.wait(lock);
    } else {
      sweepWake.wait_for(lock, full ? std::min<std::chrono::milliseconds>(period, kFullSweepPeriod)
                                    : period);
    }
    const auto now = ServerClock::now();
    closeOverdue(now);
    if (full) makeRoom();
    resumeAcceptingIfDue(now);
    returnFreedMemoryIfDue(lock, now);
  }
}

// Ends the waiting connections of clients past their deadline; one that a
// thread runs at the moment is looked at again next time. Called with mu held.
void HttpServer::Impl::closeOverdue(ServerClock::time_point now) {
  const std::int64_t nanos = steadyNanos(now);
  for (Connection* c : connections) {
    if (c->deadline.load() > nanos) continue;
    if (c->markClosing(c->parked.load())) wake(c);
  }
}

// Closes enough connections to leave room for a sixteenth more: first those
// that have waited longest between requests (the page's own connections,
// busy every few seconds, are the last of them to go), then those that have
// waited longest on their client, inside a head or a body or taking a read's
// reply below its least rate (a new connection, waiting on its first head, is
// the last of them, and not one before its client has had a moment to send
// it, nor a body before a moment after its head), so that a new client is
// answered whatever the others hold. A
// connection with a request to answer, a handler running or the reply to an
// action is never closed for room. Called with mu held.
void HttpServer::Impl::makeRoom() {
  const std::size_t target = maxConnections - maxConnections / 16 - 1;
  if (connections.size() <= target) return;
  const std::int64_t now = steadyNanos(ServerClock::now());
  std::vector<WaitingConnection> idle;
  std::vector<WaitingConnection> onClient;
  for (Connection* c : connections) {
    const std::int64_t parkedAs = c->parked.load();
    if (parkedAs <= 0) continue;
    if (std::int64_t since = c->idleSince.load(); since != 0) {
      idle.push_back({since, parkedAs, c});
    } else if (since = std::max(c->stalledSince.load(), c->blockedSince.load());
               since != 0 && since <= now) {
      onClient.push_back({since, parkedAs, c});
    }
  }
  std::size_t wanted = connections.size() - target;
  wanted -= closeLongestWaiting(idle, wanted);
  closeLongestWaiting(onClient, wanted);
}

// Marks up to `count` of the connections, the longest-waiting first, passing
// over those whose client has sent more meanwhile; how many it marked.
std::size_t HttpServer::Impl::closeLongestWaiting(std::vector<WaitingConnection>& waiting,
                                                  std::size_t count) {
  std::ranges::sort(waiting, {}, &WaitingConnection::since);
  std::size_t closed = 0;
  for (const WaitingConnection& w : waiting) {
    if (closed == count) break;
    if (hasUnreadBytes(w.connection->fd()) || !w.connection->markClosing(w.parkedAs)) continue;
    wake(w.connection);
    ++closed;
  }
  return closed;
}

// A marked connection's socket is shut, which wakes its owner; the owner
// finds the mark and drops it. The sweeper never frees a connection itself.
void HttpServer::Impl::wake(Connection* c) {
  c->deadline.store(std::numeric_limits<std::int64_t>::max());
  ::shutdown(c->fd(), SHUT_RDWR);
}

bool HttpServer::Impl::freedMemoryToReturn() const {
  const std::uint64_t peak = memory.peak();
  return peak - std::min(peak, memory.inUse()) >= kReturnStep;
}

// Called with mu held, which it lets go while the heap is walked.
void HttpServer::Impl::returnFreedMemoryIfDue(std::unique_lock<std::mutex>& lock,
                                              ServerClock::time_point now) {
  if (!freedMemoryToReturn() || now < lastReturn + kReturnPeriod) return;
  lastReturn = now;
  memory.resetPeak();
  lock.unlock();
  platform::returnFreedMemory();
  lock.lock();
}

// Called with mu held.
void HttpServer::Impl::resumeAcceptingIfDue(ServerClock::time_point now) {
  if (!acceptPausedAt || now < *acceptPausedAt + sweepPeriod(site.deadlines)) return;
  acceptPausedAt.reset();
  armListener(EPOLL_CTL_MOD);
}

HttpServer::HttpServer(const Router& router, HttpDeadlines deadlines, HttpLimits limits)
    : impl_(std::make_unique<Impl>(router, deadlines, limits)) {}

HttpServer::~HttpServer() = default;

std::uint64_t HttpServer::clientMemoryInUse() const { return impl_->memory.inUse(); }

std::size_t HttpServer::connectionCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->connections.size();
}

Result<int> HttpServer::bind(int port) {
  if (auto listening = impl_->listen(port); !listening) return fail(listening.error());
  port_ = impl_->site.port;
  return port_;
}

Status HttpServer::serve() {
  Impl& s = *impl_;
  if (s.listener < 0) return fail("server is not bound");
  if (s.epoll < 0 || s.stopFd < 0) return fail("server could not start: no epoll set");
  raiseDescriptorLimit();
  s.armListener(EPOLL_CTL_ADD);
  std::thread sweeper([&s] { s.sweep(); });
  std::vector<std::thread> workers;
  for (int i = 1; i < kWorkerThreads; ++i) workers.emplace_back([&s] { s.work(); });
  s.work();
  for (auto& t : workers) t.join();
  {
    std::lock_guard lock(s.mu);
    s.stopping = true;
    s.sweepWake.notify_all();
  }
  sweeper.join();
  return {};
}

void HttpServer::stop() {
  impl_->stopping = true;
  std::uint64_t one = 1;
  (void)::write(impl_->stopFd, &one, sizeof one);
  std::lock_guard lock(impl_->mu);
  impl_->sweepWake.notify_all();
}

}  // namespace orvanta
