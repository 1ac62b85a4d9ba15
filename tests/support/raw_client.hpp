#pragma once

// A client that speaks HTTP by hand over a loopback socket, for tests of what
// a well-behaved library would never send: slow, broken or pipelined requests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta::test_support {

class RawClient {
 public:
  // A receiveBuffer of some bytes keeps the system from taking in much of a
  // reply the client does not read: the server holds the rest.
  explicit RawClient(int port, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // The next whole reply (head, and the body its Content-Length names), or
  // empty when none is complete before the time is up or the server closes.
  std::string readReply(std::chrono::milliseconds within = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (true) {
      if (std::size_t n = completeReply(); n > 0) {
        std::string reply = buffer_.substr(0, n);
        buffer_.erase(0, n);
        return reply;
      }
      if (!receive(until)) return {};
    }
  }

  // Whether the server has closed the connection, judged from what has
  // arrived, without waiting.
  bool closedByServer() {
    while (receive(std::chrono::steady_clock::now())) {
    }
    return closed_;
  }

  // Whether the server has ended the connection, without reading what has
  // arrived: a client that leaves its reply unread.
  bool hungUp() const {
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }

  // Waits until the server closes the connection; false when it is still
  // open when the time is up. Replies that arrive meanwhile are kept.
  bool waitClosed(std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (!closed_ && receive(until)) {
    }
    return closed_;
  }

  // Waits until some bytes of a reply arrive and keeps them; false when none
  // came before the time was up or the server closed.
  bool receiveSome(std::chrono::milliseconds within) {
    return receive(std::chrono::steady_clock::now() + within);
  }

  // Reads and drops at most `most` bytes of what has arrived, without
  // waiting: a client that takes its reply slowly. False once the server
  // has closed the connection.
  bool dropArrived(std::size_t most) {
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, std::min(most, sizeof buf), MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) closed_ = true;
    return !closed_;
  }

  // Bytes received and not yet taken as a reply.
  const std::string& pending() const { return buffer_; }

 private:
  // Reads what arrives before the time; false when nothing did (the time
  // ran out, or the server closed the connection).
  bool receive(std::chrono::steady_clock::time_point until) {
    if (closed_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count()))) <= 0) {
      return false;
    }
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = n == 0 || errno != EAGAIN;
      return false;
    }
    buffer_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  // The length of the first whole reply in the buffer, or 0.
  std::size_t completeReply() const {
    const std::size_t headEnd = buffer_.find("\r\n\r\n");
    if (headEnd == std::string::npos) return 0;
    const std::string_view head(buffer_.data(), headEnd);
    std::size_t length = 0;
    const std::string name = "\r\nContent-Length: ";
    if (std::size_t at = head.find(name); at != std::string_view::npos) {
      length = std::stoul(std::string(head.substr(at + name.size())));
    }
    const std::size_t total = headEnd + 4 + length;
    return buffer_.size() >= total ? total : 0;
  }

  int fd_ = -1;
  std::string buffer_;
  bool closed_ = false;
};

}  // namespace orvanta::test_support
