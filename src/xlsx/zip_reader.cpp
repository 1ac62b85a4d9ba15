/*
 * Reads entries of an in-memory zip archive through libzip while limiting how many bytes may be
 * inflated. open lets libzip parse the bytes, then compares its entry count with a separate
 * directory walk and refuses overlapping entries before handing the archive out. The handle
 * carries one inflateLeft budget that reads draw down, so what a read may yield depends on the
 * reads before it. readZipEntryLimited turns the outcome of readZipEntryUpTo into either whole
 * bytes or an error.
 */
#include "xlsx/zip_reader.hpp"

#include <zip.h>

#include <algorithm>

#include "xlsx/zip_directory.hpp"

namespace orvanta {

struct ZipArchive::Handle {
  zip_t* za = nullptr;
  std::uint64_t inflateLeft = 0;
  ~Handle() {
    if (za) zip_discard(za);
  }
};

namespace {

std::string libzipMessage(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

std::string fileMessage(zip_file_t* file) {
  const char* text = zip_file_strerror(file);
  return text ? text : "read error";
}

// Refuses entries that share their data, and a directory libzip reads
// otherwise than this walk of it.
Status checkLayout(std::string_view bytes, std::size_t entryCount) {
  auto spans = zipEntrySpans(bytes);
  if (!spans) return Unexpected(spans.error());
  if (spans->size() != entryCount) return fail("the zip central directory is damaged");
  return checkEntriesApart(std::move(*spans));
}

}  // namespace

Result<ZipArchive> ZipArchive::open(std::string_view bytes, std::uint64_t inflateLimit) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) return fail(libzipMessage(&error));
  auto handle = std::make_unique<Handle>();
  handle->za = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!handle->za) {
    // libzip takes over the source only when opening succeeds, so a failed open must free it here.
    zip_source_free(source);
    return fail(libzipMessage(&error));
  }
  zip_error_fini(&error);
  handle->inflateLeft = inflateLimit;
  ZipArchive archive(std::move(handle));
  if (Status laidOut = checkLayout(bytes, archive.entryCount()); !laidOut) {
    return Unexpected(laidOut.error());
  }
  return archive;
}

ZipArchive::ZipArchive(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
// Defaulted here because unique_ptr needs the complete Handle to delete it, and the header just
// declares that type.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::size_t ZipArchive::entryCount() const {
  zip_int64_t n = zip_get_num_entries(h_->za, 0);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

std::string ZipArchive::entryName(std::size_t index) const {
  const char* name = zip_get_name(h_->za, index, ZIP_FL_ENC_RAW);
  return name ? name : "";
}

std::uint64_t ZipArchive::declaredSize(std::size_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(h_->za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
  return st.size;
}

std::uint64_t ZipArchive::inflateLeft() const { return h_->inflateLeft; }

ZipEntryRead readZipEntryUpTo(const ZipEntry& entry, std::uint64_t limit) {
  ZipArchive::Handle& archive = *entry.archive->h_;
  zip_file_t* file = zip_fopen_index(archive.za, entry.index, 0);
  if (!file) return {{}, false, Error(zip_strerror(archive.za))};
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);

  ZipEntryRead read;
  const std::uint64_t cap = std::min(limit, archive.inflateLeft);
  // Provisional: it stays true only if the read goes past cap, which is settled after the loop.
  read.pastArchiveLimit = cap < limit;
  std::string& data = read.bytes;
  data.reserve(std::min(entry.archive->declaredSize(entry.index), cap) + 1);
  char buf[1 << 16];
  // An entry of exactly cap bytes gets one more read, which tells its end from further data. With
  // cap at 100,000 the first read asks for 65,536 bytes and, if that is filled, the next for
  // 34,465.
  while (data.size() <= cap) {
    // One byte past the cap is enough to know it was passed.
    std::uint64_t left = cap - data.size();
    std::uint64_t want = left >= sizeof buf ? sizeof buf : left + 1;
    zip_int64_t n = zip_fread(file, buf, want);
    if (n < 0) {
      read.error = Error(fileMessage(file));
      break;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  // The extra byte can exceed the budget by one, so the subtraction is clamped: 11 bytes read with
  // 10 left leaves 0 instead of wrapping.
  archive.inflateLeft -= std::min<std::uint64_t>(data.size(), archive.inflateLeft);
  if (data.size() <= cap) read.pastArchiveLimit = false;
  return read;
}

Result<std::string> readZipEntryLimited(const ZipEntry& entry, std::uint64_t limit) {
  ZipEntryRead read = readZipEntryUpTo(entry, limit);
  if (read.error) return fail(*read.error);
  // The size check below cannot catch this case: with 10 bytes left in the archive's budget and a
  // limit of 50, a cut-off entry has 11 bytes and would be returned as if whole.
  if (read.pastArchiveLimit) return fail("archive expands beyond its safety limit");
  if (read.bytes.size() > limit) return fail("entry exceeds safety limit");
  return std::move(read.bytes);
}

}  // namespace orvanta
