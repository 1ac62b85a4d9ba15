/*
 * Reads the binary and compressed files of a discovery index, treating each size and count in them
 * as a claim to be tested before it is used. Two fixed-layout tables share one reader, which
 * checks magic and header before it loads the entries. The query model is gunzipped piece by piece
 * and metadata blocks are inflated from memory, both under a byte limit. Posting lists are decoded
 * straight into a caller's sink. File access goes through discoveryFile, which refuses ranges
 * beyond the size it saw on opening.
 */
#include "ideamatch/discovery_files.hpp"

#include <zlib.h>

#include <array>
#include <optional>

#include "json/decode.hpp"
#include "sources/gzip_stream.hpp"

namespace orvanta {
namespace fs = std::filesystem;

namespace {

// The magic comes first, then 32-bit numbers: a 1 at byte 8, the dimension or block size at byte
// 12 and, in blocks.idx, the entry count at byte 16.
constexpr std::uint64_t kHeaderBytes = 24;
// Two 64-bit numbers and a 32-bit one fill the first 20 bytes; the last 4 are not read.
constexpr std::uint64_t kFeatureEntryBytes = 24;
// A 64-bit, a 32-bit and a 16-bit number fill the first 14 bytes; the last 2 are not read.
constexpr std::uint64_t kBlockEntryBytes = 16;
constexpr std::uint64_t kMinPostingBytes = 3;  // one delta byte and a 16-bit weight
constexpr std::uint64_t kQueryModelPiece = 1 << 20;

// An unsigned little-endian number of sizeof(T) bytes at s[at].
template <class T>
T littleEndian(std::string_view s, std::size_t at) {
  // Goes from the highest byte down, so bytes 34 12 (hex) give 0x1234 whatever the machine's own
  // byte order. The cast to unsigned char stops a byte of 0x80 or more from being sign-extended.
  // The caller makes sure that the bytes exist.
  T v = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) {
    v = static_cast<T>((v << 8) | static_cast<unsigned char>(s[at + i]));
  }
  return v;
}

// The header and the entry table of features.bin or blocks.idx.
struct BinaryTable {
  std::string header;
  std::string entries;
};

// Reads the 24-byte header, checks the magic, then reads `entryBytes` times
// the count that countOf takes from the header, after checking that the file
// holds that many.
Result<BinaryTable> readTable(const fs::path& path, std::string_view name, std::string_view magic,
                              std::uint64_t entryBytes,
                              const std::function<Status(std::string_view)>& checkHeader,
                              const std::function<std::uint64_t(std::string_view)>& countOf) {
  auto file = discoveryFile::open(path);
  if (!file) return fail(file.error());
  auto header = file->readAt(0, kHeaderBytes);
  if (!header) return fail(header.error());
  if (header->substr(0, magic.size()) != magic) {
    return fail("invalid " + std::string(name) + " magic");
  }
  // The header is approved before its count is used to size the next read.
  if (auto ok = checkHeader(*header); !ok) return fail(ok.error());
  // A 32-bit count times 24 fits easily in 64 bits, and readAt compares the product with the file
  // size before it allocates anything.
  auto entries = file->readAt(kHeaderBytes, countOf(*header) * entryBytes);
  if (!entries) return fail(entries.error());
  return BinaryTable{std::move(*header), std::move(*entries)};
}

// An unsigned LEB128 number at list[pos] of at most 10 bytes, the tenth at
// most 1; advances pos. None when it is cut short or too long.
std::optional<std::uint64_t> readVarint(std::string_view list, std::size_t& pos) {
  // Each byte gives 7 bits, lowest first, and a set top bit means more follow. Bytes AC 02 (hex)
  // give 44 + (2 << 7) = 300. The tenth byte is shifted by 63, which leaves room for one bit.
  std::uint64_t value = 0;
  for (unsigned i = 0; i < 10 && pos < list.size(); ++i) {
    const auto byte = static_cast<unsigned char>(list[pos++]);
    if (i == 9 && byte > 1) return std::nullopt;
    value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
    if (byte < 0x80) return value;
  }
  return std::nullopt;
}

}  // namespace

Result<discoveryFile> discoveryFile::open(const fs::path& path) {
  discoveryFile f;
  f.name_ = path.filename().string();
  std::error_code ec;
  // Tested separately because the size of a folder is not defined by the standard, and some
  // platforms let a folder be opened as a stream.
  if (fs::is_directory(path, ec)) return fail("open " + f.name_ + ": is a folder");
  f.size_ = fs::file_size(path, ec);
  if (ec) return fail("open " + f.name_ + ": " + ec.message());
  f.in_.open(path, std::ios::binary);
  if (!f.in_) return fail("open " + f.name_ + ": cannot be read");
  return f;
}

Result<std::string> discoveryFile::readAt(std::uint64_t offset, std::uint64_t length) {
  // The subtraction cannot wrap, since offset is already known to be at most size_. The test also
  // comes before the allocation, so a false length cannot ask for huge memory.
  if (offset > size_ || length > size_ - offset) {
    return fail("read " + name_ + ": unexpected end of file");
  }
  std::string bytes(length, '\0');
  // A failed earlier read leaves its state on the stream, and seekg would then do nothing.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(bytes.data(), static_cast<std::streamsize>(length));
  // Catches a file that has shrunk since it was opened, when size_ no longer holds.
  if (static_cast<std::uint64_t>(in_.gcount()) != length) {
    return fail("read " + name_ + ": unexpected end of file");
  }
  return bytes;
}

namespace {

// The query model's JSON text, inflated piece by piece so that neither the
// file nor its content is held whole beyond the limit.
Result<std::string> inflateQueryModel(discoveryFile& file, std::uint64_t limit) {
  GzipStream gzip;
  std::string text;
  const auto keep = [&](std::string_view piece) {
    // Keeps at most one byte more than the limit. That extra byte tells a text of exactly the
    // limit, which is accepted, from a longer one.
    text.append(piece.substr(0, limit + 1 - text.size()));
    return text.size() <= limit;
  };
  for (std::uint64_t at = 0; at < file.size() && text.size() <= limit;) {
    auto piece = file.readAt(at, std::min(kQueryModelPiece, file.size() - at));
    if (!piece) return fail(piece.error());
    at += piece->size();
    if (!gzip.feed(*piece, keep)) return fail("read query model: " + gzip.error());
  }
  // Comes before the completeness test, because a stream stopped at the limit is incomplete too
  // and would be reported as cut short.
  if (text.size() > limit) {
    return fail("read query model: more than " + std::to_string(limit) + " bytes");
  }
  if (!gzip.complete()) return fail("read query model: unexpected end of gzip data");
  return text;
}

}  // namespace

Result<discoveryQueryModel> readDiscoveryQueryModel(const fs::path& path) {
  auto file = discoveryFile::open(path);
  if (!file) return fail(file.error());
  auto text = inflateQueryModel(*file, kDiscoveryInflateLimit);
  if (!text) return fail(text.error());
  const std::string_view value = json::firstJSONValue(*text);
  if (value.empty()) return fail("read query model: no JSON value");
  return json::decodeJSON<discoveryQueryModel>(value);
}

Result<std::vector<discoveryFeatureEntry>> readDiscoveryFeatures(const fs::path& path,
                                                                 std::uint64_t dimension) {
  auto table = readTable(
      path, "features.bin", discoveryFeaturesMagic, kFeatureEntryBytes,
      [&](std::string_view h) -> Status {
        if (littleEndian<std::uint32_t>(h, 8) != 1 ||
            littleEndian<std::uint32_t>(h, 12) != dimension) {
          return fail("features.bin header mismatch");
        }
        return {};
      },
      [](std::string_view h) { return littleEndian<std::uint32_t>(h, 12); });
  if (!table) return fail(table.error());
  // The header check has made the file's count equal to dimension, so the bytes read cover exactly
  // this many entries.
  std::vector<discoveryFeatureEntry> entries(dimension);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = i * kFeatureEntryBytes;
    entries[i] = {littleEndian<std::uint64_t>(table->entries, at),
                  littleEndian<std::uint64_t>(table->entries, at + 8),
                  littleEndian<std::uint32_t>(table->entries, at + 16)};
  }
  return entries;
}

Result<std::vector<discoveryBlockEntry>> readDiscoveryBlocks(const fs::path& path,
                                                             std::uint64_t blockSize) {
  auto table = readTable(
      path, "blocks.idx", discoveryBlocksMagic, kBlockEntryBytes,
      [&](std::string_view h) -> Status {
        if (littleEndian<std::uint32_t>(h, 8) != 1 ||
            littleEndian<std::uint32_t>(h, 12) != blockSize) {
          return fail("blocks.idx header mismatch");
        }
        return {};
      },
      [](std::string_view h) { return littleEndian<std::uint32_t>(h, 16); });
  if (!table) return fail(table.error());
  // The number of blocks comes from the file itself; discoveryCountsMismatch later holds the
  // entries against the manifest.
  std::vector<discoveryBlockEntry> entries(table->entries.size() / kBlockEntryBytes);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = i * kBlockEntryBytes;
    entries[i] = {littleEndian<std::uint64_t>(table->entries, at),
                  littleEndian<std::uint32_t>(table->entries, at + 8),
                  littleEndian<std::uint16_t>(table->entries, at + 12)};
  }
  return entries;
}

// Rules out impossible entries without reading the list: 100 postings need at least 300 bytes.
// Count is widened first so that the product cannot overflow 32 bits.
bool discoveryPostingsFit(const discoveryFeatureEntry& entry, std::uint64_t postingsSize) {
  return entry.Offset <= postingsSize && entry.Length <= postingsSize - entry.Offset &&
         std::uint64_t{entry.Count} * kMinPostingBytes <= entry.Length;
}

// Ordinals are stored as steps from the one before, and the first stands for itself: deltas 5 and
// 3 give projects 5 and 8. The sink is called as each posting is decoded, so it may already have
// received some when a later one fails. Bytes left after count postings are not looked at.
Status decodeDiscoveryPostings(std::string_view list, std::uint32_t count,
                               std::uint64_t projectCount, const discoveryPostingSink& sink) {
  std::size_t pos = 0;
  std::uint32_t ordinal = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto delta = readVarint(list, pos);
    if (!delta) return fail("corrupt posting list");
    // Deltas are 32-bit: a wider value keeps its low bits, and the sum wraps.
    ordinal =
        i == 0 ? static_cast<std::uint32_t>(*delta) : ordinal + static_cast<std::uint32_t>(*delta);
    if (list.size() - pos < 2) return fail("truncated posting weight");
    // Read as unsigned and then reinterpreted, so FF FF (hex) becomes a weight of -1.
    const auto weight = static_cast<std::int16_t>(littleEndian<std::uint16_t>(list, pos));
    pos += 2;
    if (ordinal >= projectCount) return fail("posting project ordinal out of range");
    sink(ordinal, weight);
  }
  return {};
}

Result<std::string> inflateDiscoveryBlock(std::string_view compressed, std::uint64_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return fail("inflate metadata block: cannot initialise zlib");
  // The cast is there because zlib declares next_in without const by default; inflate only reads
  // from it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  std::array<char, 64 * 1024> buffer;
  int ret = Z_OK;
  while (ret == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    ret = inflate(&z, Z_NO_FLUSH);
    out.append(buffer.data(), buffer.size() - z.avail_out);
    // Z_MEM_ERROR serves only to end the loop, and the size test below gives the real reason. It
    // also replaces a Z_STREAM_END, so a block that finishes just over the limit is refused. The
    // output passes the limit by at most one buffer.
    if (out.size() > limit) ret = Z_MEM_ERROR;
  }
  // Copied before inflateEnd tears the stream down.
  const std::string reason = z.msg ? z.msg : "";
  inflateEnd(&z);
  if (ret == Z_STREAM_END) return out;
  if (out.size() > limit) {
    return fail("inflate metadata block: more than " + std::to_string(limit) + " bytes");
  }
  // zlib returns this when it can make no progress: the output buffer is fresh on each round, so
  // the input ran out before the stream ended.
  if (ret == Z_BUF_ERROR) return fail("inflate metadata block: unexpected end of data");
  return fail("inflate metadata block: " + (reason.empty() ? "invalid data" : reason));
}

}  // namespace orvanta
