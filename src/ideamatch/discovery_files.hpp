#pragma once

// The binary files of the discovery index: the features and blocks tables,
// the posting lists and the compressed metadata blocks. Every size read from
// a file is checked against the file before it is used, so a damaged index
// gives an error, never a wild read or a huge allocation.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "ideamatch/discovery_records.hpp"

namespace orvanta {

inline constexpr std::string_view discoveryFeaturesMagic{"ORVFEAT1", 8};
inline constexpr std::string_view discoveryBlocksMagic{"ORVBLK1\0", 8};

// Where one feature's posting list lies in the postings file.
struct discoveryFeatureEntry {
  std::uint64_t Offset = 0;
  std::uint64_t Length = 0;
  std::uint32_t Count = 0;
};

// Where one metadata block lies in the projects file.
struct discoveryBlockEntry {
  std::uint64_t Offset = 0;
  std::uint32_t Length = 0;
  std::uint16_t Count = 0;
};

// A file kept open for positioned reads.
class discoveryFile {
 public:
  static Result<discoveryFile> open(const std::filesystem::path& path);

  std::uint64_t size() const { return size_; }
  // Exactly length bytes at offset; a range past the end is an error.
  Result<std::string> readAt(std::uint64_t offset, std::uint64_t length);
  void close() { in_.close(); }

 private:
  std::string name_;
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

// The most a metadata block or the query model may inflate to: sound blocks
// hold a few hundred projects, and the query model one number per feature,
// both far below it.
inline constexpr std::uint64_t kDiscoveryInflateLimit = 64u << 20;

// The query model: gzip-compressed JSON, of which the first value counts. It
// is refused when it inflates past kDiscoveryInflateLimit bytes.
Result<discoveryQueryModel> readDiscoveryQueryModel(const std::filesystem::path& path);

// features.bin: one entry per feature, exactly `dimension` of them.
Result<std::vector<discoveryFeatureEntry>> readDiscoveryFeatures(const std::filesystem::path& path,
                                                                 std::uint64_t dimension);

// blocks.idx: one entry per metadata block of `blockSize` projects.
Result<std::vector<discoveryBlockEntry>> readDiscoveryBlocks(const std::filesystem::path& path,
                                                             std::uint64_t blockSize);

// Decodes a posting list of `count` postings, handing each project ordinal
// (below projectCount) and its weight (w / 32767 before the division) on.
using discoveryPostingSink = std::function<void(std::uint32_t ordinal, std::int16_t weight)>;
Status decodeDiscoveryPostings(std::string_view list, std::uint32_t count,
                               std::uint64_t projectCount, const discoveryPostingSink& sink);

// A posting list's range lies inside the postings file, and the list is long
// enough for its count (a posting takes at least 3 bytes).
bool discoveryPostingsFit(const discoveryFeatureEntry& entry, std::uint64_t postingsSize);

// The content of a zlib stream, refused when it inflates past limit bytes.
Result<std::string> inflateDiscoveryBlock(std::string_view compressed, std::uint64_t limit);

}  // namespace orvanta
