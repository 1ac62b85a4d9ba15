/*
 * Streams a zip package to a byte sink: each entry goes out as a local header, raw Deflate data
 * and a descriptor, and close appends the central directory built from the remembered entries.
 * Content flows from fill through TextOut into Deflater::feed, and the compressed pieces go on to
 * ZipWriter::emit, which adds them to written_. Entry offsets come from that count, so bytes must
 * not reach the sink around emit. close belongs after the last addEntry; a failed addEntry may
 * leave part of an entry in the sink.
 */
#include "xlsx/zip_writer.hpp"

#include <zlib.h>

#include <limits>

namespace orvanta {

namespace {

constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
constexpr std::uint32_t kDescriptorSig = 0x08074b50;
constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint16_t kVersion = 20;
// Sizes and the CRC follow the data in a descriptor, so entries stream.
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

void put16(std::string& out, std::uint64_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
// Bits above the low 32 are dropped without notice, so sizes and offsets are compared with kMax32
// before they are written through here.
void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}

Error tooLarge() { return Error("workbook exceeds the 4 GB limit of the zip format"); }

// Raw Deflate of one entry, passing compressed bytes to emit as they come.
class Deflater {
 public:
  Deflater(int level, std::function<Status(std::string_view)> emit) : emit_(std::move(emit)) {
    // Negative window bits ask for raw Deflate without zlib's header and trailer, as zip entries
    // need. A constructor cannot return a Status, so a failure is kept in ok_ and reported by run.
    ok_ = deflateInit2(&zs_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    out_.resize(1 << 17);
  }
  ~Deflater() {
    if (ok_) deflateEnd(&zs_);
  }
  // zlib's state keeps a pointer back to its z_stream, so a copied object would not work.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  Status feed(std::string_view data) {
    crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(data.data()), data.size());
    size_ += data.size();
    constexpr std::size_t kPiece = std::size_t(1) << 30;  // avail_in is 32 bits wide
    // 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB; empty data runs no piece at all.
    for (std::size_t at = 0; at < data.size(); at += kPiece) {
      if (auto st = run(data.substr(at, kPiece), Z_NO_FLUSH); !st) return st;
    }
    return {};
  }
  Status finish() { return run({}, Z_FINISH); }

  std::uint32_t crc() const { return static_cast<std::uint32_t>(crc_); }
  std::uint64_t size() const { return size_; }
  std::uint64_t compressedSize() const { return zs_.total_out; }

 private:
  Status run(std::string_view data, int flush) {
    if (!ok_) return fail("could not start Deflate compression");
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs_.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    // A full output buffer may mean that more is waiting, so the loop goes round until some room
    // is left; with Z_FINISH it also waits for Z_STREAM_END. Z_BUF_ERROR is not a failure here: it
    // tells that a call could make no progress.
    do {
      zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
      zs_.avail_out = static_cast<uInt>(out_.size());
      rc = deflate(&zs_, flush);
      if (rc == Z_STREAM_ERROR) return fail("Deflate compression failed");
      std::size_t produced = out_.size() - zs_.avail_out;
      if (produced > 0) {
        if (auto st = emit_(std::string_view(out_.data(), produced)); !st) return st;
      }
    } while (zs_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return {};
  }

  std::function<Status(std::string_view)> emit_;
  // Zeroed before deflateInit2 runs, which makes zlib use its default allocator.
  z_stream zs_{};
  bool ok_ = false;
  std::string out_;
  uLong crc_ = crc32_z(0, nullptr, 0);
  std::uint64_t size_ = 0;
};

}  // namespace

ZipWriter::ZipWriter(ByteSink sink, int level) : sink_(std::move(sink)), level_(level) {}

Status ZipWriter::emit(std::string_view bytes) {
  written_ += bytes.size();
  return sink_(bytes);
}

Status ZipWriter::addEntry(std::string_view name, const std::function<void(TextOut&)>& fill) {
  // The offset is taken before the header is emitted, so it points at the local header, which the
  // directory must refer to.
  Entry entry{.name = std::string(name), .offset = written_};
  if (entry.offset > kMax32 || entries_.size() >= 0xFFFF) return Unexpected(tooLarge());

  std::string header;
  put32(header, kLocalHeaderSig);
  put16(header, kVersion);
  put16(header, kFlagDescriptor);
  put16(header, kMethodDeflate);
  put32(header, 0);  // modification time and date: none
  put32(header, 0);  // CRC, compressed and uncompressed sizes: in the descriptor
  put32(header, 0);
  put32(header, 0);
  put16(header, entry.name.size());
  put16(header, 0);  // no extra fields
  header += entry.name;
  if (auto st = emit(header); !st) return st;

  Deflater deflater(level_, [this](std::string_view bytes) { return emit(bytes); });
  TextOut out([&deflater](std::string_view text) { return deflater.feed(text); });
  fill(out);
  // Text still held in out has to reach the deflater before finish ends the stream, and the CRC
  // and sizes below are final only after that.
  if (auto st = out.flush(); !st) return st;
  if (auto st = deflater.finish(); !st) return st;

  entry.crc = deflater.crc();
  entry.size = deflater.size();
  entry.compressedSize = deflater.compressedSize();
  if (entry.size > kMax32 || entry.compressedSize > kMax32) return Unexpected(tooLarge());

  std::string descriptor;
  put32(descriptor, kDescriptorSig);
  put32(descriptor, entry.crc);
  put32(descriptor, entry.compressedSize);
  put32(descriptor, entry.size);
  if (auto st = emit(descriptor); !st) return st;
  // Recorded only once the descriptor is out, so the directory does not list an entry that failed
  // midway.
  entries_.push_back(std::move(entry));
  return {};
}

Status ZipWriter::addEntry(std::string_view name, std::string_view content) {
  return addEntry(name, [content](TextOut& out) { out.put(content); });
}

Status ZipWriter::close() {
  std::uint64_t directoryOffset = written_;
  std::string directory;
  for (const auto& e : entries_) {
    put32(directory, kCentralHeaderSig);
    put16(directory, kVersion);  // made by
    put16(directory, kVersion);  // needed
    put16(directory, kFlagDescriptor);
    put16(directory, kMethodDeflate);
    put32(directory, 0);  // time and date
    put32(directory, e.crc);
    put32(directory, e.compressedSize);
    put32(directory, e.size);
    put16(directory, e.name.size());
    put16(directory, 0);  // extra field length
    put16(directory, 0);  // comment length
    put16(directory, 0);  // disk number
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, e.offset);
    directory += e.name;
  }
  // Checked before any of the directory is emitted. Without entries the directory is empty and the
  // package is just the 22-byte end record.
  if (directoryOffset > kMax32 || directory.size() > kMax32) return Unexpected(tooLarge());
  std::string end;
  put32(end, kEndSig);
  put16(end, 0);
  put16(end, 0);
  put16(end, entries_.size());
  put16(end, entries_.size());
  put32(end, directory.size());
  put32(end, directoryOffset);
  put16(end, 0);
  return emit(directory + end);
}

}  // namespace orvanta
