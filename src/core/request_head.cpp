#include "core/request_head.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <ranges>

#include "core/client_memory.hpp"
#include "core/text.hpp"
#include "core/url.hpp"

namespace orvanta {
namespace {

// Longer targets are refused, as are heads with more header lines than this.
constexpr std::size_t kMaxTarget = 8192;
constexpr std::size_t kMaxHeaders = 100;
// A map entry's node: its two texts, the tree's links and the allocator's own.
constexpr std::size_t kMapNode = sizeof(std::pair<const std::string, std::string>) + 48;

constexpr std::array<std::string_view, 9> kMethods = {
    "GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "CONNECT", "TRACE"};

Unexpected<WireFault> fault(int status, std::string reason) {
  return Unexpected(WireFault{status, std::move(reason)});
}

bool isOWS(char c) { return c == ' ' || c == '\t'; }

std::string_view trimOWS(std::string_view s) {
  while (!s.empty() && isOWS(s.front())) s.remove_prefix(1);
  while (!s.empty() && isOWS(s.back())) s.remove_suffix(1);
  return s;
}

// RFC 9110 token characters, which a header name is made of.
bool isTokenChar(char c) {
  auto b = static_cast<unsigned char>(c);
  if (b <= 0x20 || b >= 0x7f) return false;
  return std::string_view("\"(),/:;<=>?@[\\]{}").find(c) == std::string_view::npos;
}

// A value may hold tabs and any visible byte, but no other control byte.
bool isFieldValue(std::string_view v) {
  return std::ranges::none_of(v, [](char c) {
    auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && c != '\t') || b == 0x7f;
  });
}

// The head's lines without their line ends.
std::vector<std::string_view> headLines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    std::size_t nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    head = nl == std::string_view::npos ? std::string_view{} : head.substr(nl + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Each comma-separated member of every value of a header, trimmed and
// lower-cased, empty members left out.
std::vector<std::string> listMembers(const Request& req, std::string_view name) {
  std::vector<std::string> out;
  auto [first, last] = req.headers.equal_range(std::string(name));
  for (auto it = first; it != last; ++it) {
    for (auto part : std::views::split(std::string_view(it->second), ',')) {
      std::string_view item = trimOWS(std::string_view(part.begin(), part.end()));
      if (!item.empty()) out.push_back(asciiLower(item));
    }
  }
  return out;
}

bool hasMember(const Request& req, std::string_view name, std::string_view member) {
  auto members = listMembers(req, name);
  return std::ranges::find(members, member) != members.end();
}

Expected<void, WireFault> readRequestLine(std::string_view line, RequestHead& head) {
  Request& req = head.request;
  std::size_t sp1 = line.find(' ');
  std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return fault(400, "bad request");
  }
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (std::ranges::find(kMethods, method) == kMethods.end()) return fault(400, "bad request");
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return fault(400, "bad request");
  if (target.size() > kMaxTarget) return fault(414, "request URI too long");
  if (!target.starts_with('/')) return fault(400, "bad request");
  head.http10 = version == "HTTP/1.0";
  req.method = method;
  std::size_t q = target.find('?');
  auto path = pathUnescape(target.substr(0, q));
  if (!path) return fault(400, "bad request: broken escape in path");
  req.path = std::move(*path);
  if (q != std::string_view::npos) {
    req.rawQuery = target.substr(q + 1);
    for (auto& [k, v] : parseQuery(req.rawQuery)) req.query.emplace(std::move(k), std::move(v));
  }
  return {};
}

Expected<void, WireFault> readHeaderLine(std::string_view line, Request& req) {
  std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return fault(400, "bad request");
  std::string_view name = line.substr(0, colon);
  std::string_view value = trimOWS(line.substr(colon + 1));
  // A name with blanks around it, or a folded line, reads differently to
  // different parsers.
  if (!std::ranges::all_of(name, isTokenChar) || !isFieldValue(value)) {
    return fault(400, "bad request: malformed header");
  }
  req.headers.emplace(std::string(name), std::string(value));
  return {};
}

// The announced length: digits only, every copy the same. Nothing when no
// Content-Length was sent.
Expected<std::optional<std::uint64_t>, WireFault> announcedLength(const Request& req,
                                                                  std::uint64_t maxBody) {
  auto invalid = [] { return fault(400, "bad request: invalid Content-Length"); };
  std::optional<std::uint64_t> length;
  auto [first, last] = req.headers.equal_range("Content-Length");
  for (auto it = first; it != last; ++it) {
    // An empty value splits into no members at all: it would read as no
    // length, and the body as the next request.
    if (trimOWS(it->second).empty()) return invalid();
    for (auto part : std::views::split(std::string_view(it->second), ',')) {
      std::string_view text = trimOWS(std::string_view(part.begin(), part.end()));
      if (text.empty() || !std::ranges::all_of(text, isAsciiDigit)) return invalid();
      std::uint64_t n = 0;
      // Digits past what 64 bits hold are over any cap.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec == std::errc::result_out_of_range) n = UINT64_MAX;
      if (length && *length != n) return fault(400, "bad request: conflicting Content-Length");
      length = n;
    }
  }
  if (length && *length > maxBody) return fault(413, "request body too large");
  return length;
}

Expected<void, WireFault> readFraming(RequestHead& head, std::uint64_t maxBody) {
  const Request& req = head.request;
  auto length = announcedLength(req, maxBody);
  if (!length) return Unexpected(length.error());
  if (req.headers.contains("Transfer-Encoding")) {
    if (listMembers(req, "Transfer-Encoding") != std::vector<std::string>{"chunked"}) {
      return fault(501, "not implemented: transfer encoding");
    }
    // Two framings leave the body's end open to interpretation.
    if (*length) return fault(400, "bad request: both Content-Length and Transfer-Encoding");
    head.framing = BodyFraming::Chunked;
  } else if (*length && **length > 0) {
    head.framing = BodyFraming::Length;
    head.length = **length;
  }
  return {};
}

std::optional<std::int64_t> rangeNumber(std::string_view text) {
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
  return n;
}

std::optional<ByteRange> parseRange(std::string_view range) {
  std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view a = range.substr(0, dash), b = range.substr(dash + 1);
  if (a.empty() && b.empty()) return std::nullopt;
  ByteRange r;
  if (!a.empty()) {
    auto n = rangeNumber(a);
    if (!n) return std::nullopt;
    r.first = *n;
  }
  if (!b.empty()) {
    auto n = rangeNumber(b);
    if (!n || (r.first >= 0 && *n < r.first)) return std::nullopt;
    r.last = *n;
  }
  return r;
}

}  // namespace

std::size_t findHeadEnd(std::string_view buf, HeadScan& scan) {
  while (true) {
    std::size_t nl = buf.find('\n', std::max(scan.lineStart, scan.scanned));
    if (nl == std::string_view::npos) {
      scan.scanned = buf.size();
      return 0;
    }
    std::string_view line = buf.substr(scan.lineStart, nl - scan.lineStart);
    scan.lineStart = scan.scanned = nl + 1;
    if (line.empty() || line == "\r") return nl + 1;
  }
}

std::size_t headEndAfter(std::string_view held, HeadScan scan, std::string_view more) {
  std::size_t from = 0;
  if (held.empty()) {
    from = more.find_first_not_of("\r\n");
    if (from == std::string_view::npos) return 0;
  }
  // The line under way in `held` ends at the first line feed of `more`; the
  // head ends there when that line is blank, else wherever it ends after.
  const std::size_t nl = more.find('\n', from);
  if (nl == std::string_view::npos) return 0;
  const std::string_view begun = held.substr(std::min(scan.lineStart, held.size()));
  const std::string_view rest = more.substr(from, nl - from);
  const std::size_t lineLength = begun.size() + rest.size();
  if (lineLength == 0 || (lineLength == 1 && (begun == "\r" || rest == "\r"))) return nl + 1;
  HeadScan after{nl + 1, nl + 1};
  return findHeadEnd(more, after);
}

Expected<RequestHead, WireFault> parseRequestHead(std::string_view text, std::uint64_t maxBody) {
  std::vector<std::string_view> lines = headLines(text);
  if (lines.empty()) return fault(400, "bad request");
  if (lines.size() - 1 > kMaxHeaders) return fault(431, "request header fields too large");
  RequestHead head;
  if (auto ok = readRequestLine(lines[0], head); !ok) {
    return Unexpected(ok.error());
  }
  for (std::string_view line : lines | std::views::drop(1)) {
    if (auto ok = readHeaderLine(line, head.request); !ok) return Unexpected(ok.error());
  }
  if (auto ok = readFraming(head, maxBody); !ok) return Unexpected(ok.error());
  const Request& req = head.request;
  // An HTTP/1.0 client that sends a chunked body frames it in a way its
  // version does not know: the connection ends after the reply.
  const bool faultyFraming = head.http10 && head.framing == BodyFraming::Chunked;
  head.keepAlive = !faultyFraming && (head.http10 ? hasMember(req, "Connection", "keep-alive")
                                                  : !hasMember(req, "Connection", "close"));
  head.expectsContinue = !head.http10 && hasMember(req, "Expect", "100-continue");
  // Ranges mean something for reading only; on any other method, and when
  // the header cannot be read, the whole reply is sent as if none was asked.
  auto range = req.headers.find("Range");
  if ((req.method == "GET" || req.method == "HEAD") && range != req.headers.end()) {
    head.ranges = parseRanges(range->second);
  }
  return head;
}

std::vector<ByteRange> parseRanges(std::string_view value) {
  constexpr std::string_view kUnit = "bytes=";
  if (value.size() < kUnit.size() || asciiLower(value.substr(0, kUnit.size())) != kUnit) return {};
  std::vector<ByteRange> ranges;
  for (auto part : std::views::split(value.substr(kUnit.size()), ',')) {
    auto range = parseRange(trimOWS(std::string_view(part.begin(), part.end())));
    if (!range) return {};
    ranges.push_back(*range);
    if (ranges.size() == 2) break;
  }
  return ranges;
}

std::size_t heldBytes(const RequestHead& head) {
  const Request& req = head.request;
  std::size_t bytes = heapBytes(req.method) + heapBytes(req.path) + heapBytes(req.rawQuery) +
                      head.ranges.capacity() * sizeof(ByteRange);
  for (const auto& [name, value] : req.query)
    bytes += kMapNode + heapBytes(name) + heapBytes(value);
  for (const auto& [name, value] : req.headers) {
    bytes += kMapNode + heapBytes(name) + heapBytes(value);
  }
  return bytes;
}

}  // namespace orvanta
