#include "core/http_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <optional>
#include <thread>

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
  explicit ServedRouter(std::function<void(Router&)> routes = {}) : server_(router_) {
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

// Brotli at the transport's quality takes seconds per megabyte; a browser
// that also accepts gzip gets gzip.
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

}  // namespace
}  // namespace orvanta
