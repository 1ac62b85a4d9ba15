/*
 * Tests the block entries against the manifest and then against the size of the projects file, and
 * returns the first contradiction as a sentence. The counts come first, because they need only the
 * numbers at hand. Placement follows, where a bounds check over all blocks makes the later overlap
 * arithmetic free of overflow.
 */
#include "ideamatch/discovery_counts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "ideamatch/discovery_status.hpp"

namespace orvanta {

namespace {

std::optional<std::string> listedCountsMismatch(const discoveryManifest& m,
                                                const std::vector<discoveryBlockEntry>& blocks) {
  if (m.ProjectCount > kDiscoveryMaxProjects) {
    return fmt::format("the manifest counts {} projects, more than 32-bit ordinals name",
                       formatDiscoveryCount(m.ProjectCount));
  }
  std::uint64_t listed = 0;
  for (const discoveryBlockEntry& block : blocks) listed += block.Count;
  if (listed != m.ProjectCount) {
    return fmt::format("the manifest counts {} projects but the metadata blocks list {}",
                       formatDiscoveryCount(m.ProjectCount), formatDiscoveryCount(listed));
  }
  // With 1,000 projects in blocks of 400, the counts due are 400, 400 and 200, and a fourth block
  // would be due 0. Testing first < listed keeps the unsigned subtraction from wrapping for such
  // extra blocks.
  const auto blockSize = static_cast<std::uint64_t>(m.MetadataBlockSize);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::uint64_t first = b * blockSize;
    const std::uint64_t due = first < listed ? std::min(blockSize, listed - first) : 0;
    if (blocks[b].Count != due) {
      return fmt::format("metadata block {} lists {} projects, not {}", b,
                         formatDiscoveryCount(blocks[b].Count), formatDiscoveryCount(due));
    }
  }
  return std::nullopt;
}

// No two blocks share bytes, so that each block's count stands for bytes of
// its own.
std::optional<std::string> placementMismatch(const std::vector<discoveryBlockEntry>& blocks,
                                             std::uint64_t projectsSize) {
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    // Written as a subtraction because Offset + Length could wrap around and look small.
    if (blocks[b].Offset > projectsSize || blocks[b].Length > projectsSize - blocks[b].Offset) {
      return fmt::format("metadata block {} lies outside the projects file", b);
    }
  }
  std::vector<std::size_t> byOffset(blocks.size());
  std::iota(byOffset.begin(), byOffset.end(), std::size_t{0});
  // Equal offsets fall back to the block number, so the order, and with it the message, is the
  // same on every run.
  std::sort(byOffset.begin(), byOffset.end(), [&](std::size_t a, std::size_t b) {
    return blocks[a].Offset != blocks[b].Offset ? blocks[a].Offset < blocks[b].Offset : a < b;
  });
  // Comparing neighbours is enough: a block that reaches into any later one also reaches past the
  // start of the next. Bytes 0-100 followed by a start at 100 pass; a start at 99 does not.
  for (std::size_t i = 1; i < byOffset.size(); ++i) {
    const discoveryBlockEntry& before = blocks[byOffset[i - 1]];
    if (before.Offset + before.Length > blocks[byOffset[i]].Offset) {
      const auto [a, b] = std::minmax(byOffset[i - 1], byOffset[i]);
      return fmt::format("metadata blocks {} and {} overlap in the projects file", a, b);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> discoveryCountsMismatch(const discoveryManifest& m,
                                                   const std::vector<discoveryBlockEntry>& blocks,
                                                   std::uint64_t projectsSize) {
  if (auto mismatch = listedCountsMismatch(m, blocks)) return mismatch;
  return placementMismatch(blocks, projectsSize);
}

}  // namespace orvanta
