// What clients make the server hold stays within the clients' memory, read
// from the server's own count: bodies large and small in either framing, the
// input of idle connections, the parts of uploaded forms, and the most
// connections open at once. Every count goes back to nothing once the
// clients are gone.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/client_memory.hpp"
#include "core/encoded_reply.hpp"
#include "core/http_server.hpp"
#include "core/request_head.hpp"
#include "support/raw_client.hpp"
#include "support/served_router.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using test_support::bodyOf;
using test_support::echoRoutes;
using test_support::hasHeaderLine;
using test_support::hostLine;
using test_support::RawClient;
using test_support::ServedRouter;
using test_support::statusLine;
using test_support::waitForClientMemory;

// A count forced past the total (a reply whose action already happened)
// refuses everything after it until enough is given back.
TEST(ClientMemoryCount, NothingFitsPastTheTotalUntilGivenBack) {
  ClientMemory memory(1000);
  MemoryShare reply(memory);
  reply.setTo(1200);
  EXPECT_FALSE(memory.take(1));
  EXPECT_EQ(memory.inUse(), 1200u);
  reply.setTo(900);
  EXPECT_TRUE(memory.take(100));
  EXPECT_FALSE(memory.take(1));
  EXPECT_FALSE(memory.take(0, 1));
}

std::string echoPost(int port) { return "POST /api/echo HTTP/1.1\r\n" + hostLine(port); }

// What a stalled body holds once its input is used: its parsed head and the
// whole announced length.
std::uint64_t heldByStalledBody(const std::string& head, std::uint64_t length) {
  return heldBytes(parseRequestHead(head, 64u << 20).value()) + length;
}

std::string chunked(const std::string& data) {
  return fmt::format("{:x}\r\n{}\r\n0\r\n\r\n", data.size(), data);
}

// Opens clients that each announce a large body, send a little of it and
// stall, and waits until each one's share is counted.
std::vector<std::unique_ptr<RawClient>> stallLargeBodies(const ServedRouter& served, int count,
                                                         std::uint64_t length) {
  const std::string head =
      echoPost(served.port()) + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  const std::uint64_t held = heldByStalledBody(head, length);
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 1; i <= count; ++i) {
    stalled.push_back(std::make_unique<RawClient>(served.port()));
    stalled.back()->send(head + std::string(1000, 'x'));
    EXPECT_EQ(waitForClientMemory(served.server(), i * held), i * held);
  }
  return stalled;
}

// Large request bodies share the clients' memory, whatever the number of
// clients: past it a large body is refused with 503 and Retry-After before it
// is read, a small one still passes (large ones leave it room), and a body
// gives its part back once answered or abandoned.
TEST(HttpMemory, LargeBodiesShareOneMemoryBudget) {
  constexpr std::uint64_t kBudget = 1 << 20;
  constexpr std::uint64_t kLarge = 300 * 1024;  // three fit in the budget, four do not
  ServedRouter served(echoRoutes, {}, HttpLimits{.clientMemory = kBudget});
  const HttpServer& server = served.server();
  const std::string post = echoPost(served.port());
  const std::string largeHead = post + "Content-Length: " + std::to_string(kLarge) + "\r\n\r\n";
  const std::uint64_t held = heldByStalledBody(largeHead, kLarge);
  auto stalled = stallLargeBodies(served, 3, kLarge);

  struct Case {
    const char* name;
    std::string request;
  } refusedCases[] = {
      {"announced length", largeHead + "xyz"},
      {"chunked body growing past the budget",
       post + "Transfer-Encoding: chunked\r\n\r\n40000\r\n" + std::string(0x40000, 'c')},
  };
  for (const Case& c : refusedCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<RawClient>> late;
    for (int i = 0; i < 8; ++i) {
      late.push_back(std::make_unique<RawClient>(served.port()));
      late.back()->send(c.request);
    }
    for (auto& client : late) {
      std::string reply = client->readReply();
      EXPECT_EQ(statusLine(reply), "HTTP/1.1 503 Service Unavailable") << reply;
      EXPECT_TRUE(hasHeaderLine(reply, "Retry-After: 5")) << reply;
      EXPECT_TRUE(hasHeaderLine(reply, "Connection: close")) << reply;
      EXPECT_TRUE(client->waitClosed(30s));
      EXPECT_LE(server.clientMemoryInUse(), kBudget);
    }
    EXPECT_EQ(waitForClientMemory(server, 3 * held), 3 * held);
  }
  RawClient small(served.port());
  small.send(post + "Content-Length: 5\r\n\r\nsmall");
  EXPECT_EQ(bodyOf(small.readReply()), "small");

  // One stalled body is finished and answered, another abandoned: both give
  // their part back, and a new large body fits.
  stalled[0]->send(std::string(kLarge - 1000, 'x'));
  EXPECT_EQ(bodyOf(stalled[0]->readReply()).size(), kLarge);
  EXPECT_EQ(waitForClientMemory(server, 2 * held), 2 * held);
  stalled[1].reset();
  EXPECT_EQ(waitForClientMemory(server, held), held);
  RawClient fits(served.port());
  fits.send(largeHead + std::string(kLarge, 'y'));
  EXPECT_EQ(bodyOf(fits.readReply()), std::string(kLarge, 'y'));
  stalled.clear();
  EXPECT_EQ(waitForClientMemory(server, 0), 0u);
}

// With the large bodies' part of the budget taken, a small body still passes
// and a large one is refused, whichever framing carries it.
TEST(HttpMemory, BodiesAreCountedAlikeInEitherFraming) {
  ServedRouter served(echoRoutes, {}, HttpLimits{.clientMemory = 2 << 20});
  const HttpServer& server = served.server();
  const std::string post = echoPost(served.port());
  auto stalled = stallLargeBodies(served, 3, 600 * 1024);
  const std::uint64_t held = server.clientMemoryInUse();
  const std::string small(64 * 1024, 's');
  const std::string large(200 * 1024, 'l');
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  } cases[] = {
      {"small with a length", post + "Content-Length: 65536\r\n\r\n" + small, "HTTP/1.1 200 OK"},
      {"small chunked", post + "Transfer-Encoding: chunked\r\n\r\n" + chunked(small),
       "HTTP/1.1 200 OK"},
      {"large with a length", post + "Content-Length: 204800\r\n\r\n" + large,
       "HTTP/1.1 503 Service Unavailable"},
      {"large chunked", post + "Transfer-Encoding: chunked\r\n\r\n" + chunked(large),
       "HTTP/1.1 503 Service Unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(served.port());
    client.send(c.request);
    std::string reply = client.readReply();
    EXPECT_EQ(statusLine(reply), c.status) << reply.substr(0, 200);
    // The next body finds only the stalled ones counted: this one's input
    // and reply are given back after the client has its reply.
    EXPECT_EQ(waitForClientMemory(server, held), held);
  }
  stalled.clear();
  EXPECT_EQ(waitForClientMemory(server, 0), 0u);
}

// The bytes of a body that come after its head go into the room counted for
// the body: with the rest of the budget taken, they need nothing more, in
// either framing.
TEST(HttpMemory, BodyBytesAfterTheHeadTakeOnlyTheBodysRoom) {
  constexpr std::uint64_t kBudget = 1 << 20;
  // Leaves about 94 KiB: room for a 64 KiB body and the part bodies leave
  // free, not for a second copy of its bytes.
  constexpr std::uint64_t kStalled = 930 * 1024;
  ServedRouter served(echoRoutes, {}, HttpLimits{.clientMemory = kBudget});
  const HttpServer& server = served.server();
  const std::string post = echoPost(served.port());
  auto stalled = stallLargeBodies(served, 1, kStalled);
  const std::uint64_t before = server.clientMemoryInUse();
  const std::string data(64 * 1024, 'd');
  struct Case {
    const char* name;
    std::string head;
    std::uint64_t counted;  // what the server counts once it has the head
    std::string start;      // sent with the head: the chunk's size
    std::string rest;       // sent once the head is counted
  } cases[] = {
      {"announced length", post + "Content-Length: 65536\r\n\r\n", data.size(), "", data},
      {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n", 0, "10000\r\n",
       data + "\r\n0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t counted = before + heldByStalledBody(c.head, c.counted);
    RawClient client(served.port());
    client.send(c.head + c.start);
    ASSERT_EQ(waitForClientMemory(server, counted), counted);
    client.send(c.rest);
    std::string reply = client.readReply();
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 OK") << bodyOf(reply);
    EXPECT_TRUE(bodyOf(reply) == data);
    EXPECT_EQ(waitForClientMemory(server, before), before);
  }
}

// Clients that each stall a small body hold no more than the budget between
// them, in either framing: past it they are refused with 503 and give back
// all they took, a read still passes, and each client held gets its whole
// body back once it sends the last byte.
TEST(HttpMemory, ManyStalledSmallBodiesStayWithinTheBudget) {
  constexpr std::uint64_t kBudget = 1 << 20;
  constexpr std::size_t kBody = 64 * 1024 - 1;
  constexpr int kClients = 40;  // about twice what the budget holds
  ServedRouter served(echoRoutes, {}, HttpLimits{.clientMemory = kBudget});
  const HttpServer& server = served.server();
  const std::string post = echoPost(served.port());
  // Each sends its head and, once the server has it, all of its body but the
  // last byte: what the server then holds for it is exactly its head and its
  // body, however the bytes are split (a length body is counted whole with
  // its head, a chunk's data as it comes).
  struct Framing {
    const char* name;
    std::string head;
    std::string start;  // sent with the head: the chunk's size
    std::uint64_t bodyWithHead;
    std::string last;
  } framings[] = {
      {"length", post + "Content-Length: 65535\r\n\r\n", "", kBody, "x"},
      {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n", "ffff\r\n", 0, "x\r\n0\r\n\r\n"},
  };
  // Waits until the server either holds the client, counting `share` beside
  // what it held before, or has refused it and given back all it took; true
  // when it holds it. (A refused client's part is given back only after its
  // reply is sent: the next client must not find it still counted.)
  auto heldOrRefused = [&](RawClient& client, std::uint64_t before, std::uint64_t share) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    std::string reply;
    while (std::chrono::steady_clock::now() < until) {
      const std::uint64_t inUse = server.clientMemoryInUse();
      EXPECT_LE(inUse, kBudget);
      if (reply.empty() && inUse == before + share) return true;
      if (!reply.empty() && inUse == before) {
        EXPECT_EQ(statusLine(reply), "HTTP/1.1 503 Service Unavailable");
        return false;
      }
      if (reply.empty()) {
        reply = client.readReply(1ms);
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
    ADD_FAILURE() << "neither held nor refused: " << statusLine(reply) << ", "
                  << server.clientMemoryInUse() << " bytes counted, " << before << " before";
    return false;
  };
  for (const Framing& f : framings) {
    SCOPED_TRACE(f.name);
    const std::uint64_t headShare = heldByStalledBody(f.head, 0);
    std::vector<std::unique_ptr<RawClient>> held;
    std::vector<std::unique_ptr<RawClient>> refused;
    for (int i = 0; i < kClients; ++i) {
      SCOPED_TRACE(i);
      const std::uint64_t before = server.clientMemoryInUse();
      auto client = std::make_unique<RawClient>(served.port());
      client->send(f.head + f.start);
      bool holds = heldOrRefused(*client, before, headShare + f.bodyWithHead);
      if (holds) {
        client->send(std::string(kBody - 1, 'x'));
        holds = heldOrRefused(*client, before, headShare + kBody);
      }
      (holds ? held : refused).push_back(std::move(client));
    }
    EXPECT_GE(held.size(), 12u);
    EXPECT_LE(held.size() * (headShare + kBody), kBudget);
    // Reads still pass while bodies fill the budget.
    RawClient reader(served.port());
    reader.send("GET /api/any?n=read HTTP/1.1\r\n" + hostLine(served.port()) + "\r\n");
    EXPECT_EQ(bodyOf(reader.readReply()), "GET read");
    for (auto& client : held) {
      client->send(f.last);
      std::string reply = client->readReply();
      EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 OK");
      EXPECT_EQ(bodyOf(reply).size(), kBody);
    }
    held.clear();
    refused.clear();
    EXPECT_EQ(waitForClientMemory(server, 0), 0u);
  }
}

// Heads that stall, of any size, leave room for an edit beside them: with an
// upload and stalled heads filling the budget, the heads past that room are
// refused, and an edit still passes, sent whole or with its body a moment
// after its head.
TEST(HttpMemory, StalledHeadsOfEverySizeLeaveRoomForEdits) {
  constexpr std::uint64_t kBudget = 2 << 20;
  // The upload stalls for as long as the test runs.
  ServedRouter served(echoRoutes, HttpDeadlines{.body = 300s}, HttpLimits{.clientMemory = kBudget});
  const HttpServer& server = served.server();
  const int port = served.port();
  // Leaves about 150 KiB: more than the room kept, for a few heads.
  auto upload = stallLargeBodies(served, 1, 1900 * 1024);
  const std::string body(1024, 'e');
  const std::string editHead = echoPost(port) + "Content-Length: 1024\r\n\r\n";
  for (std::size_t kib : {1, 4, 15, 16, 17, 60}) {
    SCOPED_TRACE(std::to_string(kib) + " KiB heads");
    const std::uint64_t withUpload = server.clientMemoryInUse();
    const std::string start = "GET /api/any HTTP/1.1\r\n" + hostLine(port) + "X-Long: ";
    const std::string stalledHead = start + std::string(kib * 1024 - start.size(), 'h');
    // Heads are sent one after another, each either held or refused, until
    // one is refused.
    std::vector<std::unique_ptr<RawClient>> heads;
    bool refused = false;
    while (!refused && heads.size() < kBudget / stalledHead.size()) {
      const std::uint64_t before = server.clientMemoryInUse();
      heads.push_back(std::make_unique<RawClient>(port));
      heads.back()->send(stalledHead);
      const auto until = std::chrono::steady_clock::now() + 30s;
      std::string reply;
      while (reply.empty() && server.clientMemoryInUse() < before + stalledHead.size() &&
             std::chrono::steady_clock::now() < until) {
        reply = heads.back()->readReply(5ms);
      }
      if (!reply.empty()) {
        EXPECT_EQ(statusLine(reply), "HTTP/1.1 503 Service Unavailable");
        refused = true;
      }
    }
    EXPECT_TRUE(refused);
    // A refused head takes nothing: what the held ones take stays.
    const std::uint64_t withHeads = server.clientMemoryInUse();
    EXPECT_LE(withHeads, kBudget - kBudget / 32);

    RawClient whole(port);
    whole.send(editHead + body);
    std::string reply = whole.readReply();
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 OK") << reply;
    EXPECT_TRUE(bodyOf(reply) == body);
    EXPECT_EQ(waitForClientMemory(server, withHeads), withHeads);

    // The body is counted, its head read, before it comes.
    RawClient parted(port);
    parted.send(editHead);
    const auto until = std::chrono::steady_clock::now() + 30s;
    reply.clear();
    while (reply.empty() && server.clientMemoryInUse() < withHeads + body.size() &&
           std::chrono::steady_clock::now() < until) {
      reply = parted.readReply(5ms);
    }
    if (reply.empty()) {
      parted.send(body);
      reply = parted.readReply();
    }
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 OK") << reply;
    EXPECT_TRUE(bodyOf(reply) == body);

    heads.clear();
    EXPECT_EQ(waitForClientMemory(server, withUpload), withUpload);
  }
}

// The bytes a reply shares with others (the state reply of one generation)
// are counted once while any client holds them, however many do: a reply of
// another generation that does not fit is refused with 503 and a
// Retry-After, and fits once the clients of an older one are gone.
TEST(HttpMemory, SharedRepliesAreCountedOnceWhileAnyClientHoldsThem) {
  // More than loopback sockets take in: an unread reply stays in memory.
  constexpr std::size_t kReplyBytes = 16 << 20;
  constexpr std::uint64_t kBudget = 3 * kReplyBytes - 1;  // two generations fit, not three
  std::mutex mu;
  std::shared_ptr<const EncodedReply> current;
  std::atomic<int> served = 0;
  auto generation = [&](char fill) {
    std::lock_guard lock(mu);
    current = std::make_shared<const EncodedReply>(std::string(kReplyBytes, fill),
                                                   std::string("\"") + fill + "\"", "text/plain");
  };
  generation('a');
  ServedRouter routes(
      [&](Router& router) {
        router.handle("/state", [&](const Request& req, Reply& reply) {
          std::lock_guard lock(mu);
          sendEncoded(req, reply, current);
          ++served;
        });
      },
      {}, HttpLimits{.clientMemory = kBudget});
  const HttpServer& server = routes.server();
  const std::string get = "GET /state HTTP/1.1\r\n" + hostLine(routes.port()) + "\r\n";
  // Opens a client that asks for the state and reads none of it, and waits
  // until its request is answered and the server counts what it should then.
  auto unread = [&](std::uint64_t shared) {
    const int answered = served + 1;
    auto client = std::make_unique<RawClient>(routes.port(), 4096);
    client->send(get);
    const auto until = std::chrono::steady_clock::now() + 30s;
    while ((served < answered || server.clientMemoryInUse() < shared) &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(5ms);
    }
    return client;
  };
  std::vector<std::unique_ptr<RawClient>> first;
  // Beside the shared bytes, each client holds its reply's head at most.
  auto countedAsShared = [&](std::uint64_t shared, int clients) {
    const std::uint64_t inUse = server.clientMemoryInUse();
    EXPECT_GE(inUse, shared);
    EXPECT_LE(inUse, shared + clients * 1024u);
  };
  for (int i = 0; i < 3; ++i) first.push_back(unread(kReplyBytes));
  countedAsShared(kReplyBytes, 3);
  generation('b');
  auto second = unread(2 * kReplyBytes);
  countedAsShared(2 * kReplyBytes, 4);
  generation('c');
  RawClient third(routes.port());
  third.send(get);
  std::string reply = third.readReply();
  EXPECT_EQ(statusLine(reply), "HTTP/1.1 503 Service Unavailable");
  EXPECT_TRUE(hasHeaderLine(reply, "Retry-After: 5")) << reply;
  countedAsShared(2 * kReplyBytes, 4);
  first.clear();
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (server.clientMemoryInUse() >= 2 * kReplyBytes && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  countedAsShared(kReplyBytes, 1);
  auto fits = unread(2 * kReplyBytes);
  countedAsShared(2 * kReplyBytes, 2);
  second.reset();
  fits.reset();
  EXPECT_EQ(waitForClientMemory(server, 0), 0u);
}

// A connection that waits between requests holds none of the clients'
// memory, however large its last request was. Past the most connections the
// server closes those that have waited longest, and new clients are served.
TEST(HttpMemory, IdleConnectionsHoldNothingAndTheLongestIdleCloseAtTheCap) {
  constexpr std::size_t kMost = 16;
  ServedRouter served(echoRoutes, {}, HttpLimits{.clientMemory = 1 << 20, .connections = kMost});
  const HttpServer& server = served.server();
  const std::string request =
      echoPost(served.port()) + "Content-Length: 65536\r\n\r\n" + std::string(65536, 'x');
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    clients.push_back(std::make_unique<RawClient>(served.port()));
    clients.back()->send(request);
    EXPECT_EQ(bodyOf(clients.back()->readReply()).size(), 65536u);
    EXPECT_EQ(waitForClientMemory(server, 0), 0u);
    EXPECT_LE(server.connectionCount(), kMost);
  }
  EXPECT_TRUE(clients.front()->waitClosed(30s));
  EXPECT_FALSE(clients.back()->closedByServer());
  std::size_t open = 0;
  for (auto& c : clients) open += !c->closedByServer();
  EXPECT_LE(open, kMost);
}

// A multipart body is read into parts only for a route that takes a file,
// and only up to 16 parts; the file holds the body's own memory, not a copy.
TEST(HttpMemory, FormsArePartedOnlyForUploadRoutesWithinTheirShare) {
  std::atomic<const HttpServer*> server = nullptr;
  std::atomic<std::uint64_t> heldInHandler = 0;
  auto describe = [&](const Request& req, Reply& reply) {
    heldInHandler = server.load()->clientMemoryInUse();
    reply.body =
        std::to_string(req.files.size()) + " parts, body " + std::to_string(req.body.size());
    if (!req.files.empty()) reply.body += ", first " + std::to_string(req.files[0].content.size());
  };
  ServedRouter served(
      [&](Router& router) {
        router.handleUpload("/upload", describe);
        router.handle("/plain", describe);
      },
      {}, HttpLimits{.clientMemory = 8 << 20});
  server = &served.server();
  const std::string file(1 << 20, 'f');
  const std::string oneFile =
      "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.xlsx\"\r\n\r\n" + file +
      "\r\n--B--\r\n";
  auto emptyParts = [](std::size_t n) {
    std::string body = "--B";
    for (std::size_t i = 0; i < n; ++i) body += "\r\n\r\n\r\n--B";
    return body + "--\r\n";
  };
  const std::string manyParts = emptyParts(100000);
  // A part whose header lines, each with its line break, come to `bytes`.
  auto partHeadOf = [](std::size_t bytes) {
    std::string lines = "Content-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n";
    lines += "X-Pad: " + std::string(bytes - lines.size() - 9, 'p') + "\r\n";
    return "--B\r\n" + lines + "\r\nfile\r\n--B--\r\n";
  };
  struct Case {
    const char* name;
    const char* path;
    std::string body;
    const char* status;
    std::string reply;
  } cases[] = {
      {"one file", "/upload", oneFile, "HTTP/1.1 200 OK", "1 parts, body 0, first 1048576"},
      {"one file to a route without files", "/plain", oneFile, "HTTP/1.1 200 OK",
       "0 parts, body " + std::to_string(oneFile.size())},
      {"sixteen parts", "/upload", emptyParts(16), "HTTP/1.1 200 OK", "16 parts, body 0, first 0"},
      {"seventeen parts", "/upload", emptyParts(17), "HTTP/1.1 400 Bad Request",
       "bad request: a form of more than 16 parts\n"},
      {"many empty parts", "/upload", manyParts, "HTTP/1.1 400 Bad Request",
       "bad request: a form of more than 16 parts\n"},
      {"many empty parts to a route without files", "/plain", manyParts, "HTTP/1.1 200 OK",
       "0 parts, body " + std::to_string(manyParts.size())},
      {"no closing delimiter", "/upload", "--B\r\n\r\nx", "HTTP/1.1 400 Bad Request",
       "bad request: unreadable body\n"},
      {"part head of 8 KiB before its blank line", "/upload", partHeadOf(8192),
       "HTTP/1.1 200 OK", "1 parts, body 0, first 4"},
      {"part head a byte longer", "/upload", partHeadOf(8193), "HTTP/1.1 400 Bad Request",
       "bad request: a form part head of more than 8192 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(served.port());
    client.send(std::string("POST ") + c.path + " HTTP/1.1\r\n" + hostLine(served.port()) +
                "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
                std::to_string(c.body.size()) + "\r\n\r\n" + c.body);
    std::string reply = client.readReply();
    EXPECT_EQ(statusLine(reply), c.status);
    EXPECT_EQ(bodyOf(reply), c.reply);
    EXPECT_EQ(waitForClientMemory(served.server(), 0), 0u);
  }
  // While the handler ran, the file was counted, and held once.
  RawClient client(served.port());
  client.send("POST /upload HTTP/1.1\r\n" + hostLine(served.port()) +
              "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
              std::to_string(oneFile.size()) + "\r\n\r\n" + oneFile);
  EXPECT_EQ(statusLine(client.readReply()), "HTTP/1.1 200 OK");
  EXPECT_GE(heldInHandler.load(), oneFile.size());
  EXPECT_LT(heldInHandler.load(), oneFile.size() + oneFile.size() / 2);
}

}  // namespace
}  // namespace orvanta
