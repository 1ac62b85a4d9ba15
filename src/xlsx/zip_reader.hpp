#pragma once

// Read access to a zip archive held in memory, with reads capped in bytes.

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
  // Opens the archive over bytes, which must outlive it.
  static Result<ZipArchive> open(std::string_view bytes);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  std::size_t entryCount() const;
  std::string entryName(std::size_t index) const;
  // The uncompressed size the central directory declares.
  std::uint64_t declaredSize(std::size_t index) const;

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

// What reading an entry gave: its bytes up to limit + 1 of them (one byte
// more than limit tells that the entry is longer, without reading the rest),
// and an open or read error that stopped it. The bytes inflated before an
// error are kept: they cost as much as any others.
struct ZipEntryRead {
  std::string bytes;
  std::optional<Error> error;
};
ZipEntryRead readZipEntryUpTo(const ZipEntry& entry, std::uint64_t limit);

// The entry's bytes, read whole but never more than limit + 1 bytes: more
// than limit fails with "entry exceeds safety limit"; an entry of exactly
// limit bytes is read. Open and read errors (a corrupt stream, a checksum
// mismatch) are returned.
Result<std::string> readZipEntryLimited(const ZipEntry& entry, std::uint64_t limit);

}  // namespace orvanta
