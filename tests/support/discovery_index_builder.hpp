#pragma once

// Writes a discovery index the way the separate index builder does, from the
// documented file formats alone (it shares no code with the reader), and the
// damaged variants the reader must refuse. Used by tests and the benchmark.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvanta::test_support {

struct DiscoveryTestProject {
  std::string id;
  std::string title;
  std::string program;
  std::string agency;
  std::vector<std::string> refLabels;  // programRefs, one label each
  // The project's weight per token (hashed here) or per feature, w / 32767.
  std::map<std::string, std::int16_t> terms;
  std::vector<std::pair<std::uint32_t, std::int16_t>> features;
  // When set, written as the project's metadata object instead of the above.
  std::string metadataJSON;
};

enum class DiscoveryDamage {
  None,
  BadFeaturesMagic,
  FeaturesHeaderMismatch,
  BadBlocksMagic,
  BlocksHeaderMismatch,
  QueryModelMismatch,
  TruncatedWeight,            // every posting list ends in a delta without a weight
  VarintOverflow,             // every posting list starts with a 10-byte delta whose last byte is 2
  OrdinalOutOfRange,          // every posting list names the ordinal projectCount
  HugeFeatureLength,          // every used feature entry claims 2^62 bytes
  CountExceedsLength,         // every used feature entry claims more postings than fit
  BlockCountMismatch,         // every block entry claims one project more than it holds
  BlockInflatesPastCap,       // block 0 inflates to more than 64 MiB
  ProjectCountExceedsBlocks,  // the manifest counts more projects than the blocks hold
  QueryModelInflatesPastCap   // the query model's JSON is followed by 64 MiB of blanks
};

// One entry of blocks.idx as the builder writes it.
struct DiscoveryTestBlockEntry {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::uint16_t count = 0;
};

struct DiscoveryIndexLayout {
  std::uint32_t dimension = 1024;
  std::uint32_t blockSize = 5;
  std::vector<DiscoveryTestProject> projects;
  std::map<std::string, double> idf;  // per token; every other feature has idf 1
  DiscoveryDamage damage = DiscoveryDamage::None;
  // When set, changes each block entry (by block number) before it is written.
  std::function<void(std::uint32_t, DiscoveryTestBlockEntry&)> editBlock;

  // Manifest contents a test changes.
  std::string schemaVersion = "1";
  std::string status = "ready";
  std::optional<std::uint64_t> projectCount;       // else the number of projects
  std::map<std::string, std::string> pathOf;       // file key -> path written
  std::map<std::string, std::int64_t> bytesOf;     // file key -> bytes written
  std::map<std::string, std::int64_t> bytesOffBy;  // file key -> added to the real size
  std::set<std::string> leaveOut;                  // file keys left out of "files"
};

// Writes manifest.json and the five files into indexDir (created).
void writeDiscoveryIndex(const std::filesystem::path& indexDir, const DiscoveryIndexLayout& layout);

// The same for generated projects: project(ordinal, out) fills each of
// `count` projects in ordinal order (layout.projects is ignored).
void writeDiscoveryIndex(const std::filesystem::path& indexDir, const DiscoveryIndexLayout& layout,
                         std::uint32_t count,
                         const std::function<void(std::uint32_t, DiscoveryTestProject&)>& project);

// The builder's own feature hash: 32-bit FNV-1a modulo the dimension.
std::uint32_t builderFeature(const std::string& token, std::uint32_t dimension);

}  // namespace orvanta::test_support
