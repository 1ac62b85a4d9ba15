#pragma once

// The head of an HTTP/1.x request as it arrives on a connection: where it
// ends, what it asks for, and how its body is framed. Framing faults are
// found here, before any body byte is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "core/http.hpp"

namespace orvanta {

// How a request's body is delimited.
enum class BodyFraming { None, Length, Chunked };

// One range of a Range header, both ends inclusive; -1 marks an end left
// open ("5-" has no last, the suffix "-5" no first).
struct ByteRange {
  std::int64_t first = -1;
  std::int64_t last = -1;
};

struct RequestHead {
  Request request;  // method, path, query and headers; no body yet
  BodyFraming framing = BodyFraming::None;
  std::uint64_t length = 0;  // the announced length, with BodyFraming::Length
  bool http10 = false;
  bool keepAlive = true;
  bool expectsContinue = false;
  std::vector<ByteRange> ranges;  // of a GET or HEAD only
};

// A request the transport answers itself: the status and the reason sent as
// the body.
struct WireFault {
  int status;
  std::string reason;
};

// Where the search for the end of a head stands, so that a head arriving a
// byte at a time is scanned once.
struct HeadScan {
  std::size_t lineStart = 0;
  std::size_t scanned = 0;
};

// The length of the head at the start of buf (through its blank line), or 0
// while it is incomplete. Lines may end in CRLF or a bare LF.
std::size_t findHeadEnd(std::string_view buf, HeadScan& scan);

// How many bytes of `more` the head begun in `held` takes to its end (its
// blank line included), or 0 when it does not end within them; `scan` is
// where the search of `held` stands. Blank lines before a head count as its
// bytes: they are passed over with it.
std::size_t headEndAfter(std::string_view held, HeadScan scan, std::string_view more);

// Reads a complete head. A body announced over maxBody is refused (413)
// here, as is every framing the transport cannot read safely.
Expected<RequestHead, WireFault> parseRequestHead(std::string_view head, std::uint64_t maxBody);

// The ranges of a Range header value ("bytes=0-9, -5"); none when its unit
// is not bytes or it does not parse, so that the header is ignored. Only a
// single range is served, so no more than two are read: two or more get the
// whole body all the same.
std::vector<ByteRange> parseRanges(std::string_view value);

// The memory a parsed head holds on the heap: its texts, the nodes of its
// query and header maps, and its ranges.
std::size_t heldBytes(const RequestHead& head);

}  // namespace orvanta
