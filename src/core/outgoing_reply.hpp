#pragma once

// A reply turned into what goes on the wire: the status line and headers as
// text, and the body as owned bytes, shared bytes or a region of an open file.
// Ranges, 304s for files, gzip of plain bodies and the transport's own
// headers are settled here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/http.hpp"

namespace orvanta {

struct RequestHead;
struct WireFault;

struct OutgoingReply {
  OutgoingReply() = default;
  OutgoingReply(OutgoingReply&& other) noexcept { *this = std::move(other); }
  OutgoingReply& operator=(OutgoingReply&& other) noexcept;
  ~OutgoingReply();

  // The body's bytes in memory (empty for a file body or none).
  std::string_view bytes() const { return shared ? shared->bytes : std::string_view(owned); }

  std::string head;
  std::string owned;
  std::optional<Reply::SharedBytes> shared;
  // A file body: an open descriptor this reply closes, and the region to send.
  int fileFd = -1;
  std::uint64_t fileOffset = 0;
  std::uint64_t fileLength = 0;
  // The connection ends once this reply is sent.
  bool close = false;
};

// The router's reply to a request, ready to send. keepAlive is false when
// the connection must end after it (the client asked, or a body went unread).
OutgoingReply prepareReply(const RequestHead& head, Reply reply, bool keepAlive);

// The transport's own plain-text reply; the connection ends after it.
OutgoingReply prepareFault(const WireFault& fault);

// "HTTP/1.1 100 Continue" with its blank line.
inline constexpr std::string_view kContinueLine = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace orvanta
