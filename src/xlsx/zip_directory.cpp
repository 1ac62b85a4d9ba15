/*
 * Works out which bytes of an archive each zip entry occupies, without inflating anything.
 * zipEntrySpans scans backwards for the end record, takes the entry count and directory offset
 * from it or from the Zip64 record, then follows the central headers in a chain, where each gives
 * the position of the next. A central header leads to its local header, and the two together give
 * the entry's span. checkEntriesApart works on the finished spans alone and needs no access to the
 * bytes.
 */
#include "xlsx/zip_directory.hpp"

#include <algorithm>
#include <optional>

#include "core/text.hpp"

namespace orvanta {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kZip64ExtraID = 0x0001;

// Little-endian fields read with bounds checks.
class Bytes {
 public:
  explicit Bytes(std::string_view b) : b_(b) {}
  bool has(std::uint64_t at, std::uint64_t n) const {
    // Subtracting keeps huge positions from wrapping: at = 2^64 - 1 with n = 30 would give a sum
    // of 29 and pass, but here the first comparison already refuses it.
    return at <= b_.size() && n <= b_.size() - at;
  }
  // Does no check of its own, so callers must have established the range first, with has or by
  // comparing sizes. It goes from the highest byte down: 50 4b 01 02 reads as 0x02014b50.
  std::uint64_t read(std::uint64_t at, int width) const {
    std::uint64_t v = 0;
    for (int k = width - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b_[at + k]);
    return v;
  }
  std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(read(at, 2)); }
  std::uint32_t u32(std::uint64_t at) const { return static_cast<std::uint32_t>(read(at, 4)); }
  std::uint64_t u64(std::uint64_t at) const { return read(at, 8); }
  std::string_view text(std::uint64_t at, std::uint64_t n) const { return b_.substr(at, n); }
  std::size_t size() const { return b_.size(); }

 private:
  std::string_view b_;
};

struct Directory {
  std::uint64_t count = 0;
  std::uint64_t offset = 0;
};

// The end-of-directory record nearest the end of the bytes (a comment of up
// to 64 KiB may follow it).
std::optional<std::uint64_t> findEnd(const Bytes& b) {
  if (b.size() < kEndSize) return std::nullopt;
  const std::uint64_t last = b.size() - kEndSize;
  // The comment length is a 16-bit field, so the record cannot start more than 65,535 bytes before
  // last: with 100,000 bytes, last is 99,978 and first is 34,443.
  const std::uint64_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  for (std::uint64_t at = last + 1; at-- > first;) {
    if (b.u32(at) == kEndSignature) return at;
  }
  return std::nullopt;
}

// The directory of a Zip64 archive, from the locator just before the end record.
std::optional<Directory> zip64Directory(const Bytes& b, std::uint64_t end) {
  if (end < kLocatorSize || b.u32(end - kLocatorSize) != kZip64LocatorSignature) {
    return std::nullopt;
  }
  const std::uint64_t record = b.u64(end - kLocatorSize + 8);
  if (!b.has(record, 56) || b.u32(record) != kZip64EndSignature) return std::nullopt;
  return Directory{b.u64(record + 32), b.u64(record + 48)};
}

std::optional<Directory> readDirectory(const Bytes& b) {
  auto end = findEnd(b);
  if (!end) return std::nullopt;
  Directory dir{b.u16(*end + 10), b.u32(*end + 16)};
  if (dir.count == 0xFFFF || dir.offset == 0xFFFFFFFF) return zip64Directory(b, *end);
  return dir;
}

// The sizes and offset of a central entry, with the Zip64 extra field's
// values in place of the 32-bit fields that defer to it.
struct CentralFields {
  std::uint64_t compressed = 0;
  std::uint64_t local = 0;
};

CentralFields centralFields(const Bytes& b, std::uint64_t at, std::uint64_t extra,
                            std::uint16_t extraLength) {
  CentralFields f{b.u32(at + 20), b.u32(at + 42)};
  // This size is not returned, but when deferred its value comes first in the extra field and
  // shifts the others: with all three deferred they lie at p + 4, p + 12 and p + 20, with the
  // offset alone at p + 4.
  const bool bigSize = b.u32(at + 24) == 0xFFFFFFFF;
  const bool bigCompressed = f.compressed == 0xFFFFFFFF;
  const bool bigOffset = f.local == 0xFFFFFFFF;
  for (std::uint64_t p = extra; p + 4 <= extra + extraLength;) {
    const std::uint16_t id = b.u16(p);
    const std::uint16_t length = b.u16(p + 2);
    std::uint64_t field = p + 4;
    const std::uint64_t stop = std::min<std::uint64_t>(field + length, extra + extraLength);
    if (id == kZip64ExtraID) {
      if (bigSize) field += 8;
      if (bigCompressed && field + 8 <= stop) {
        f.compressed = b.u64(field);
        field += 8;
      }
      if (bigOffset && field + 8 <= stop) f.local = b.u64(field);
    }
    p += 4 + length;
  }
  return f;
}

// The span of the entry whose central header starts at `at`; sets `next` to
// the header after it.
Result<ZipEntrySpan> readEntry(const Bytes& b, std::uint64_t at, std::uint64_t& next) {
  if (!b.has(at, kCentralSize) || b.u32(at) != kCentralSignature) {
    return fail("the zip central directory is damaged");
  }
  const std::uint16_t nameLength = b.u16(at + 28);
  const std::uint16_t extraLength = b.u16(at + 30);
  const std::uint16_t commentLength = b.u16(at + 32);
  if (!b.has(at + kCentralSize, std::uint64_t{nameLength} + extraLength + commentLength)) {
    return fail("the zip central directory is damaged");
  }
  next = at + kCentralSize + nameLength + extraLength + commentLength;
  std::string name(b.text(at + kCentralSize, nameLength));
  CentralFields f = centralFields(b, at, at + kCentralSize + nameLength, extraLength);
  if (!b.has(f.local, kLocalSize) || b.u32(f.local) != kLocalSignature) {
    return fail("the local header of zip entry " + quoteText(name) + " is missing");
  }
  // The lengths come from the local header because its extra field may differ from the central
  // one. With the header at 0, a name of 8 bytes and no extra field, data starts at 38.
  const std::uint64_t data = f.local + kLocalSize + b.u16(f.local + 26) + b.u16(f.local + 28);
  if (!b.has(data, f.compressed)) {
    return fail("the data of zip entry " + quoteText(name) + " lies outside the archive");
  }
  return ZipEntrySpan{std::move(name), f.local, data + f.compressed};
}

}  // namespace

Result<std::vector<ZipEntrySpan>> zipEntrySpans(std::string_view bytes) {
  const Bytes b(bytes);
  auto dir = readDirectory(b);
  if (!dir) return fail("the zip central directory could not be found");
  std::vector<ZipEntrySpan> spans;
  std::uint64_t at = dir->offset;
  // The count is just a claim by the archive, so nothing is reserved from it; each pass moves at
  // least 46 bytes on, and a count that is too high ends in readEntry's error.
  for (std::uint64_t i = 0; i < dir->count; ++i) {
    std::uint64_t next = 0;
    auto span = readEntry(b, at, next);
    if (!span) return Unexpected(span.error());
    spans.push_back(std::move(*span));
    at = next;
  }
  return spans;
}

Status checkEntriesApart(std::vector<ZipEntrySpan> spans) {
  // Once sorted by start, some neighbouring pair overlaps if any pair does, so one pass is enough.
  // Spans that just touch, such as 0 to 138 and 138 to 300, pass.
  std::ranges::stable_sort(spans, {}, &ZipEntrySpan::begin);
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].begin < spans[i - 1].end) {
      return fail("the zip entries " + quoteText(spans[i - 1].name) + " and " +
                  quoteText(spans[i].name) + " share their data");
    }
  }
  return {};
}

}  // namespace orvanta
