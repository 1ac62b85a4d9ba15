// Whatever mix of hostile local clients holds the server's connections and
// memory, the page stays answered, what clients make the server hold stays
// within its budget, and every edit sent meanwhile is answered and applied
// once. Each kind of client, and all of them mixed, at one, two and three
// times the most connections; every client that the server closes comes
// back at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/encoded_reply.hpp"
#include "core/http_server.hpp"
#include "support/raw_client.hpp"
#include "support/served_router.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using test_support::bodyOf;
using test_support::hostLine;
using test_support::RawClient;
using test_support::ServedRouter;
using test_support::statusLine;

constexpr std::size_t kMostConnections = 16;
constexpr std::uint64_t kBudget = 16u << 20;
// Larger than what loopback sockets take in: a reply the client does not
// read stays in the server's memory.
constexpr std::size_t kStateBytes = 4u << 20;
// What the system takes in of a reply the hostile clients do not read.
constexpr int kSmallReceiveBuffer = 4096;
// Long enough that only the server's room-making, never a deadline, lets a
// new client in while the hostile ones hold every connection.
constexpr HttpDeadlines kPatient{.header = 300s, .body = 300s, .idle = 300s};

// A program in small: the page, a heartbeat, the state encoded once per
// generation and shared by its readers, edits that each start a generation,
// and a route that takes an uploaded file.
class Site {
 public:
  void routes(Router& router) {
    router.handle("/", [](const Request& req, Reply& reply) {
      static const std::string page(4096, 'p');
      sendStatic(req, reply, {page, "", "\"page\"", "text/html"});
    });
    router.handle("/api/heartbeat", [](const Request&, Reply& reply) { reply.body = "ok"; });
    router.handle("/api/state", [this](const Request& req, Reply& reply) {
      sendEncoded(req, reply, current());
    });
    router.handle("/api/edit", [this](const Request& req, Reply& reply) {
      if (!requirePost(req, reply)) return;
      edit(req.body);
      reply.body = "saved " + req.body;
    });
    router.handleUpload("/upload", [](const Request&, Reply& reply) { reply.body = "taken"; });
  }

  int timesApplied(const std::string& id) {
    std::lock_guard lock(mu_);
    auto it = applied_.find(id);
    return it == applied_.end() ? 0 : it->second;
  }
  // The bytes of every generation's reply still in memory, the current one's
  // included.
  std::uint64_t liveReplyBytes() const { return live_.load(); }

 private:
  std::shared_ptr<const EncodedReply> current() {
    std::lock_guard lock(mu_);
    if (!current_) current_ = encode();
    return current_;
  }
  void edit(const std::string& id) {
    std::lock_guard lock(mu_);
    ++applied_[id];
    ++generation_;
    current_.reset();
  }
  // Called with mu_ held.
  std::shared_ptr<const EncodedReply> encode() {
    live_ += kStateBytes;
    return {new EncodedReply(std::string(kStateBytes, 'a' + generation_ % 26),
                             "\"" + std::to_string(generation_) + "\"", "application/json"),
            [this](const EncodedReply* reply) {
              live_ -= reply->bytes().size();
              delete reply;
            }};
  }

  std::mutex mu_;
  std::map<std::string, int> applied_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<const EncodedReply> current_;
  std::atomic<std::uint64_t> live_{0};
};

std::string get(int port, const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\n" + hostLine(port) + "\r\n";
}

std::string post(int port, const std::string& path, const std::string& extra,
                 const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\n" + hostLine(port) + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string editRequest(int port, const std::string& id) {
  return post(port, "/api/edit", "", id);
}

// One kind of hostile client: how it starts on a fresh connection, and what
// it does at each turn after (false once the server has closed it).
struct HostileKind {
  std::string name;
  std::function<void(RawClient&, int port)> start;
  std::function<bool(RawClient&)> turn = [](RawClient& c) { return !c.closedByServer(); };
};

// A client that reads nothing of its replies, until the server ends it.
bool leftUnread(RawClient& c) { return !c.hungUp(); }

// A GET whose head stops short of its end, `bytes` long in all.
HostileKind stalledHead(std::size_t bytes) {
  return {"stalled head of " + std::to_string(bytes) + " bytes", [bytes](RawClient& c, int port) {
            const std::string start =
                "GET /api/heartbeat HTTP/1.1\r\n" + hostLine(port) + "X-Pad: ";
            c.send(start + std::string(bytes - start.size(), 'h'));
          }};
}

const HostileKind kKinds[] = {
    {"idle", [](RawClient& c, int port) { c.send(get(port, "/api/heartbeat")); }},
    stalledHead(1000),
    {"stalled small body",
     [](RawClient& c, int port) {
       const std::string request = post(port, "/api/heartbeat", "", std::string(65535, 'b'));
       c.send(request.substr(0, request.size() - 1));
     }},
    {"stalled upload",
     [](RawClient& c, int port) {
       const std::string request =
           post(port, "/upload", "Content-Type: multipart/form-data; boundary=B\r\n",
                std::string(1u << 20, 'u'));
       c.send(request.substr(0, request.size() - (512u << 10)));
     }},
    // Each asks for the state after an edit of its own: a generation of
    // its own.
    {"unread state reply across generations",
     [](RawClient& c, int port) {
       static std::atomic<int> edits{0};
       c.send(editRequest(port, "hostile-" + std::to_string(++edits)) + get(port, "/api/state"));
     },
     leftUnread},
    {"slow reader", [](RawClient& c, int port) { c.send(get(port, "/api/state")); },
     [](RawClient& c) { return c.dropArrived(100); }},
};

// An edit, and once it is answered the state left unread: once its reply
// has begun, the next one's edit makes a generation of its own.
const HostileKind kPinnedGeneration{"unread state reply of its own generation",
                                    [](RawClient& c, int port) {
                                      static std::atomic<int> edits{0};
                                      c.send(editRequest(port, "pin-" + std::to_string(++edits)));
                                      c.readReply(20s);
                                      c.send(get(port, "/api/state"));
                                      c.receiveSome(20s);
                                    },
                                    leftUnread};

// Stalled heads of every size around what a browser's head takes.
const HostileKind kHeadsOfEverySize[] = {stalledHead(1024), stalledHead(4096),
                                         stalledHead(15 * 1024), stalledHead(16 * 1024),
                                         stalledHead(17 * 1024)};

// Keeps one hostile client of each slot's kind connected until destroyed:
// each one the server closes comes back at once.
class HostileCrowd {
 public:
  HostileCrowd(int port, std::vector<const HostileKind*> slots)
      : thread_([this, port, slots](std::stop_token stop) {
          std::vector<std::unique_ptr<RawClient>> clients(slots.size());
          while (!stop.stop_requested()) {
            for (std::size_t i = 0; i < slots.size() && !stop.stop_requested(); ++i) {
              const HostileKind& kind = *slots[i];
              if (clients[i] && kind.turn(*clients[i])) continue;
              clients[i] = std::make_unique<RawClient>(port, kSmallReceiveBuffer);
              kind.start(*clients[i], port);
              ++opened_;
            }
            std::this_thread::sleep_for(20ms);
          }
        }) {}

  std::size_t opened() const { return opened_.load(); }

 private:
  std::atomic<std::size_t> opened_{0};
  std::jthread thread_;
};

// `count` slots of the kinds, taken in turn.
std::vector<const HostileKind*> inTurn(const std::vector<const HostileKind*>& kinds,
                                       std::size_t count) {
  std::vector<const HostileKind*> slots;
  for (std::size_t i = 0; i < count; ++i) slots.push_back(kinds[i % kinds.size()]);
  return slots;
}

// A fresh client's request and the reply's status line, or what happened
// instead when no whole reply came within a generous time. The request goes
// out in pieces, the client pausing a moment after each but the last, as a
// browser sends a body after its head.
std::string statusOf(int port, const std::vector<std::string>& pieces) {
  RawClient client(port);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(50ms);
    client.send(pieces[i]);
  }
  std::string status = statusLine(client.readReply(20s));
  if (status.empty()) {
    status = client.closedByServer() ? "closed with no reply" : "no reply in 20 s";
  }
  return status;
}

std::string statusOf(int port, const std::string& request) {
  return statusOf(port, std::vector<std::string>{request});
}

// Waits with a generous deadline; whether the condition came true.
bool waitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// While the crowd holds the server, the page and the heartbeat are answered
// on fresh connections, edits are answered 200 (one sent whole, one with its
// body a moment after its head), and what the server holds stays within its
// budget; once the rounds are over, every edit was applied once.
void probeWhileHeld(int port, Site& site, const HttpServer& server, std::uint64_t budget) {
  std::map<std::string, std::string> edits;  // id → status line of its reply
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(statusOf(port, get(port, "/")), "HTTP/1.1 200 OK") << round;
    EXPECT_EQ(statusOf(port, get(port, "/api/heartbeat")), "HTTP/1.1 200 OK") << round;
    const std::string whole = "edit-" + std::to_string(round);
    edits[whole] = statusOf(port, editRequest(port, whole));
    const std::string parted = "parted-edit-" + std::to_string(round);
    const std::string request = editRequest(port, parted);
    const std::size_t headEnd = request.find("\r\n\r\n") + 4;
    edits[parted] = statusOf(port, {request.substr(0, headEnd), request.substr(headEnd)});
    EXPECT_LE(server.clientMemoryInUse(), budget);
    // The generations that unread replies keep are counted: beside the
    // current one, they stay within the budget. A reply a handler has just
    // made, not yet taken or refused by the server, lives a moment beyond
    // the count (longer on a busy machine); one an unread reply pins stays.
    EXPECT_TRUE(waitUntil([&] { return site.liveReplyBytes() <= budget + kStateBytes; }))
        << site.liveReplyBytes() << " bytes of replies live";
  }
  for (const auto& [id, status] : edits) {
    SCOPED_TRACE(id);
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    EXPECT_EQ(site.timesApplied(id), 1);
  }
}

struct Mix {
  std::string name;
  std::vector<const HostileKind*> kinds;
};

std::vector<Mix> mixes() {
  std::vector<Mix> all;
  Mix everything{"all kinds", {}};
  for (const HostileKind& kind : kKinds) {
    all.push_back({kind.name, {&kind}});
    everything.kinds.push_back(&kind);
  }
  all.push_back(everything);
  return all;
}

TEST(HttpHostile, PageAnsweredMemoryBoundedAndEditsAnsweredAndAppliedOnce) {
  for (const Mix& mix : mixes()) {
    for (std::size_t times : {1u, 2u, 3u}) {
      SCOPED_TRACE(mix.name + " at " + std::to_string(times) + " times the most connections");
      Site site;
      ServedRouter served([&](Router& r) { site.routes(r); }, kPatient,
                          HttpLimits{.clientMemory = kBudget, .connections = kMostConnections});
      const int port = served.port();
      const HttpServer& server = served.server();
      HostileCrowd crowd(port, inTurn(mix.kinds, times * kMostConnections));
      waitUntil([&] {
        return server.connectionCount() >= kMostConnections &&
               crowd.opened() >= times * kMostConnections;
      });
      probeWhileHeld(port, site, server, kBudget);
      EXPECT_GE(crowd.opened(), times * kMostConnections);
    }
  }
}

// Two unread state replies of two generations pin most of the budget and
// GETs whose heads stall, of every size around what a browser's head takes,
// hold the rest of it and of the connections: edits are still answered and
// applied, and the page and the heartbeat answered.
TEST(HttpHostile, EditsAnsweredWhilePinnedGenerationsAndStalledHeadsFillTheBudget) {
  // The heads at the most connections could hold more than the pinned
  // replies leave.
  constexpr std::size_t kMost = 128;
  constexpr std::uint64_t kPinnedBudget = 2 * kStateBytes + (1u << 20);
  // The unread replies are never behind the least rate, so never closed to
  // make room: they pin their generations for as long as the test runs.
  HttpDeadlines deadlines = kPatient;
  deadlines.replyBytesPerSecond = 1;
  Site site;
  ServedRouter served([&](Router& r) { site.routes(r); }, deadlines,
                      HttpLimits{.clientMemory = kPinnedBudget, .connections = kMost});
  const int port = served.port();
  const HttpServer& server = served.server();
  HostileCrowd readers(port, {&kPinnedGeneration, &kPinnedGeneration});
  ASSERT_TRUE(waitUntil([&] { return server.clientMemoryInUse() >= 2 * kStateBytes; }));
  std::vector<const HostileKind*> headKinds;
  for (const HostileKind& kind : kHeadsOfEverySize) headKinds.push_back(&kind);
  HostileCrowd stalled(port, inTurn(headKinds, kMost - 2));
  // The heads have taken what they may: less than a sixteenth is left.
  const auto filled = [&] {
    return stalled.opened() >= kMost - 2 &&
           server.clientMemoryInUse() >= kPinnedBudget - kPinnedBudget / 16;
  };
  ASSERT_TRUE(waitUntil(filled)) << server.clientMemoryInUse() << " of " << kPinnedBudget;
  probeWhileHeld(port, site, server, kPinnedBudget);
}

// At the most connections, with nothing else to close, a new client that
// sends its request a moment after connecting is answered, not closed to
// make room; one that sends nothing is closed once that moment is over.
TEST(HttpHostile, ANewClientHasAMomentToSendItsRequestAtTheMostConnections) {
  constexpr std::size_t kMost = 4;
  std::mutex mu;
  std::condition_variable released;
  bool release = false;
  std::atomic<std::size_t> running{0};
  ServedRouter served(
      [&](Router& router) {
        router.handle("/hold", [&](const Request&, Reply& reply) {
          ++running;
          std::unique_lock lock(mu);
          released.wait(lock, [&] { return release; });
          reply.body = "held";
        });
        router.handle("/api/heartbeat", [](const Request&, Reply& reply) { reply.body = "ok"; });
      },
      kPatient, HttpLimits{.connections = kMost});
  const int port = served.port();
  const HttpServer& server = served.server();
  // Connections whose handlers run are never closed for room.
  std::vector<std::unique_ptr<RawClient>> holders;
  for (std::size_t i = 0; i + 1 < kMost; ++i) {
    holders.push_back(std::make_unique<RawClient>(port));
    holders.back()->send(get(port, "/hold"));
  }
  auto waitFor = [](const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    return done();
  };
  EXPECT_TRUE(waitFor([&] { return running == kMost - 1; }));

  RawClient late(port);
  EXPECT_TRUE(waitFor([&] { return server.connectionCount() == kMost; }));
  // Several of the sweeps that make room at the most connections.
  std::this_thread::sleep_for(50ms);
  late.send(get(port, "/api/heartbeat"));
  EXPECT_EQ(statusLine(late.readReply(20s)), "HTTP/1.1 200 OK");

  RawClient silent(port);
  EXPECT_TRUE(silent.waitClosed(30s));

  {
    std::lock_guard lock(mu);
    release = true;
  }
  released.notify_all();
  for (auto& holder : holders) EXPECT_EQ(bodyOf(holder->readReply(20s)), "held");
}

}  // namespace
}  // namespace orvanta
