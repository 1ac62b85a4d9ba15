/*
 * Decodes chunked framing as a state machine that can stop at any byte. feed runs the reader for
 * part_: a size line, its data, the line end after it, then the next size; a size of zero leads to
 * the trailers, which an empty line ends. A reader returns nothing to go on, or a Step that hands
 * control back. Position lives in part_, left_ and trailerBytes_ between calls, so the caller must
 * offer the bytes beyond `used` again.
 */
#include "core/chunked_body.hpp"

#include <algorithm>
#include <charconv>

namespace orvanta {
namespace {

// A size or trailer line longer than this is no honest client's.
constexpr std::size_t kMaxLine = 4096;
constexpr std::size_t kMaxTrailers = 8192;
// Sixteen hex digits already pass any cap.
constexpr std::size_t kMaxSizeDigits = 16;

bool isHexChar(char c) {
  // Setting bit 0x20 folds upper case to lower: 'A' (0x41) becomes 'a' (0x61).
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

bool isControl(char c) {
  // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters.
  auto b = static_cast<unsigned char>(c);
  return (b < 0x20 && c != '\t') || b == 0x7f;
}

// What may follow the digits of a size: blanks, then ";" and extensions.
// A partial line may end in the CR of its line end.
bool sizeTailFits(std::string_view tail, bool complete) {
  if (!complete && tail.ends_with('\r')) tail.remove_suffix(1);
  std::size_t i = tail.find_first_not_of(" \t");
  if (i == std::string_view::npos) return true;
  return tail[i] == ';' && std::ranges::none_of(tail.substr(i), isControl);
}

}  // namespace

ChunkedBody::Step ChunkedBody::feed(std::string_view in, std::size_t& used, std::string& body) {
  used = 0;
  while (true) {
    std::optional<Step> step;
    switch (part_) {
      case Part::Size:
        step = sizeLine(in, used, body);
        break;
      case Part::Data:
        step = data(in, used, body);
        break;
      case Part::DataEnd:
        step = dataEnd(in, used);
        break;
      case Part::Trailer:
        step = trailerLine(in, used);
        break;
    }
    if (step) return *step;
  }
}

std::optional<ChunkedBody::Step> ChunkedBody::sizeLine(std::string_view in, std::size_t& used,
                                                       const std::string& body) {
  std::string_view rest = in.substr(used);
  std::size_t nl = rest.find('\n');
  bool complete = nl != std::string_view::npos;
  std::string_view line = rest.substr(0, nl);
  if (complete && line.ends_with('\r')) line.remove_suffix(1);
  std::size_t digits = 0;
  while (digits < line.size() && isHexChar(line[digits])) ++digits;
  // A sign, a blank or any other byte where the size should start.
  if (digits == 0 && (complete || !line.empty())) return Step::Bad;
  // Sixteen hex digits just fill 64 bits, so from_chars below cannot overflow. Leading zeros count
  // too.
  if (digits > kMaxSizeDigits) return Step::TooLarge;
  if (!sizeTailFits(line.substr(digits), complete)) return Step::Bad;
  // Nothing is consumed here, so the line is read again from its start when more arrives.
  if (!complete) return rest.size() > kMaxLine ? Step::Bad : Step::NeedMore;
  std::uint64_t size = 0;
  std::from_chars(line.data(), line.data() + digits, size, 16);
  // The min keeps the subtraction from wrapping when the body already exceeds the cap. With a cap
  // of 100 and 90 bytes held, size "a" (10) passes and "b" (11) is too large.
  if (size > maxBody_ - std::min<std::uint64_t>(maxBody_, body.size())) return Step::TooLarge;
  used += nl + 1;
  left_ = size;
  part_ = size == 0 ? Part::Trailer : Part::Data;
  return std::nullopt;
}

std::optional<ChunkedBody::Step> ChunkedBody::data(std::string_view in, std::size_t& used,
                                                   std::string& body) {
  const std::size_t came =
      static_cast<std::size_t>(std::min<std::uint64_t>(left_, in.size() - used));
  // Staying within the capacity means append never reallocates. If 500 bytes came and 200 fit, 200
  // are taken and wanted_ becomes 300.
  const std::size_t take = std::min(came, body.capacity() - body.size());
  body.append(in.substr(used, take));
  used += take;
  left_ -= take;
  if (take < came) {
    wanted_ = came - take;
    return Step::NeedRoom;
  }
  if (left_ > 0) return Step::NeedMore;
  part_ = Part::DataEnd;
  return std::nullopt;
}

void ChunkedBody::tookData(std::size_t n) {
  // dataLeft is zero outside a chunk's data, so a stray call changes nothing.
  left_ -= std::min<std::uint64_t>(n, dataLeft());
  if (part_ == Part::Data && left_ == 0) part_ = Part::DataEnd;
}

std::optional<ChunkedBody::Step> ChunkedBody::dataEnd(std::string_view in, std::size_t& used) {
  std::string_view rest = in.substr(used);
  if (rest.starts_with("\r\n") || rest.starts_with('\n')) {
    used += rest[0] == '\r' ? 2 : 1;
    part_ = Part::Size;
    return std::nullopt;
  }
  // A lone CR may still be completed by the LF of the next read.
  return rest.empty() || rest == "\r" ? Step::NeedMore : Step::Bad;
}

std::optional<ChunkedBody::Step> ChunkedBody::trailerLine(std::string_view in, std::size_t& used) {
  std::string_view rest = in.substr(used);
  std::size_t nl = rest.find('\n');
  if (nl == std::string_view::npos) {
    // Counts the unfinished line as well, so a trailer without a line end cannot grow past the
    // limit.
    return trailerBytes_ + rest.size() > kMaxTrailers ? Step::Bad : Step::NeedMore;
  }
  std::string_view line = rest.substr(0, nl);
  if (line.ends_with('\r')) line.remove_suffix(1);
  used += nl + 1;
  trailerBytes_ += nl + 1;
  if (line.empty()) return Step::Done;
  // Trailers are read past and dropped: nothing here uses them.
  return trailerBytes_ > kMaxTrailers ? std::optional(Step::Bad) : std::nullopt;
}

}  // namespace orvanta
