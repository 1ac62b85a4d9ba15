#pragma once

// Read access to a zip archive held in memory, with reads capped in bytes:
// each read by its own limit, and all reads of the archive together by the
// limit the archive was opened with.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace orvanta {

struct ZipEntry;
struct ZipEntryRead;

class ZipArchive {
 public:
  // Opens the archive over bytes, which must outlive it. Every read of any
  // entry counts against inflateLimit, the bytes all reads together may
  // inflate to. An archive whose entries overlap (two names on one stream of
  // data) is refused.
  static Result<ZipArchive> open(std::string_view bytes, std::uint64_t inflateLimit);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  std::size_t entryCount() const;
  std::string entryName(std::size_t index) const;
  // The uncompressed size the central directory declares.
  std::uint64_t declaredSize(std::size_t index) const;
  // What reads of the archive may still inflate, all entries together.
  std::uint64_t inflateLeft() const;

 private:
  friend ZipEntryRead readZipEntryUpTo(const ZipEntry& entry, std::uint64_t limit);
  struct Handle;
  explicit ZipArchive(std::unique_ptr<Handle> h);
  std::unique_ptr<Handle> h_;
};

// One entry of an open archive.
struct ZipEntry {
  const ZipArchive* archive = nullptr;
  std::size_t index = 0;
};

// What reading an entry gave: its bytes up to the cap + 1 of them (one byte
// more than the cap tells that the entry is longer, without reading the
// rest), whether that cap was the archive's inflate limit rather than the
// read's own limit, and an open or read error that stopped it. The cap is the
// read's limit or what the archive may still inflate, whichever is smaller.
// The bytes inflated before an error are kept and counted: they cost as much
// as any others.
struct ZipEntryRead {
  std::string bytes;
  bool pastArchiveLimit = false;
  std::optional<Error> error;
};
ZipEntryRead readZipEntryUpTo(const ZipEntry& entry, std::uint64_t limit);

// The entry's bytes, read whole but never more than limit + 1 bytes: more
// than limit fails with "entry exceeds safety limit", past the archive's
// inflate limit with "archive expands beyond its safety limit"; an entry of
// exactly limit bytes is read. Open and read errors (a corrupt stream, a
// checksum mismatch) are returned.
Result<std::string> readZipEntryLimited(const ZipEntry& entry, std::uint64_t limit);

}  // namespace orvanta
