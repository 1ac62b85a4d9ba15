#pragma once

// Reads a chunked request body (RFC 9112, 7.1) as its bytes arrive, so that
// a connection never waits on a worker for the rest of it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

class ChunkedBody {
 public:
  enum class Step {
    NeedMore,  // everything given was used or kept for later; send more
    NeedRoom,  // the body has no room for the data that came: wanted() bytes more
    Done,      // the last chunk and the trailers are in
    Bad,       // not chunked framing (a negative or broken size, a missing line end)
    TooLarge,  // the chunks announce more than the cap
  };

  explicit ChunkedBody(std::uint64_t maxBody) : maxBody_(maxBody) {}

  // Decodes from in, appending the data to body within the room it has (its
  // capacity: the caller decides how the body grows); `used` is how many
  // bytes of in were taken (a partly received size or trailer line stays in
  // `in`). A size line is judged as soon as its first bad byte is seen.
  Step feed(std::string_view in, std::size_t& used, std::string& body);
  // The room the data that came wants, after NeedRoom.
  std::size_t wanted() const { return wanted_; }
  // The bytes of the current chunk's data still to come (none outside a
  // chunk's data), which the caller may put into the body itself.
  std::uint64_t dataLeft() const { return part_ == Part::Data ? left_ : 0; }
  // The caller put n bytes of the current chunk's data into the body.
  void tookData(std::size_t n);

 private:
  enum class Part { Size, Data, DataEnd, Trailer };

  // Each reads one part; nothing when the next part may follow at once.
  std::optional<Step> sizeLine(std::string_view in, std::size_t& used, const std::string& body);
  std::optional<Step> data(std::string_view in, std::size_t& used, std::string& body);
  std::optional<Step> dataEnd(std::string_view in, std::size_t& used);
  std::optional<Step> trailerLine(std::string_view in, std::size_t& used);

  std::uint64_t maxBody_;
  Part part_ = Part::Size;
  std::uint64_t left_ = 0;
  std::size_t trailerBytes_ = 0;
  std::size_t wanted_ = 0;
};

}  // namespace orvanta
