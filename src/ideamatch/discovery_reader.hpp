#pragma once

// One open discovery index: its tables in memory, its postings and projects
// files open for positioned reads, and the metadata blocks decoded so far.
// Not safe for concurrent use: the discovery runtime serialises every call.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "ideamatch/discovery_files.hpp"
#include "ideamatch/discovery_records.hpp"

namespace orvanta {

// The largest number of results one search keeps.
inline constexpr int kDiscoveryMaxResults = 150;

// A score of this much or more shows as similarity 100.
inline constexpr double kDiscoveryFullSimilarity = 0.42;

// A min-heap of (project ordinal, score) that keeps the best scores seen.
class discoveryScoreHeap {
 public:
  struct Item {
    std::uint32_t ordinal = 0;
    float score = 0;
  };

  explicit discoveryScoreHeap(std::size_t capacity) : capacity_(capacity) {
    items_.reserve(capacity);
  }
  std::size_t size() const { return items_.size(); }
  // Keeps the item while there is room, afterwards only in place of the
  // lowest kept score, and only when its score is strictly greater.
  void offer(Item item);
  // The kept items, highest score first (equal scores by ordinal).
  std::vector<Item> sortedDescending() const;

 private:
  std::size_t capacity_;
  std::vector<Item> items_;
};

// One posting a search read: a project the query reaches, and what that
// feature adds to its score.
struct discoveryHit {
  std::uint32_t ordinal = 0;
  float contribution = 0;
};

// Each reached project's score, summed over its hits in the order they were
// read, the projects in the order they were first reached. The two give the
// same, bit for bit: the dense sum through an array of projectCount scores
// (every ordinal below it), the sparse one by sorting the hits.
std::vector<discoveryScoreHeap::Item> sumHitsDensely(const std::vector<discoveryHit>& hits,
                                                     std::uint64_t projectCount);
std::vector<discoveryScoreHeap::Item> sumHitsSparsely(const std::vector<discoveryHit>& hits);

// The similarity shown for a score: min(1, score / 0.42) x 100, rounded.
std::int64_t discoverySimilarity(float score);

class discoveryReader {
 public:
  const discoveryManifest& manifest() const { return manifest_; }

  // The best-scoring projects for the query, at most `limit` (50 when 0 or
  // less, never more than 150), highest first.
  Result<std::vector<discoverySearchResult>> Search(std::string_view query, int limit);
  // The metadata of one project, from its (cached) block.
  Result<discoveryProject> project(std::uint32_t ordinal);
  void Close();

 private:
  friend Result<std::unique_ptr<discoveryReader>> openDiscoveryReader(
      const std::filesystem::path& indexDir);

  // The postings of the query's features, in the order read.
  Result<std::vector<discoveryHit>> hitsOf(std::string_view query);
  Result<std::vector<discoveryScoreHeap::Item>> scoreProjects(std::string_view query,
                                                              std::size_t keep);
  Result<const std::vector<discoveryProject>*> block(std::uint32_t number);

  std::filesystem::path indexDir_;
  discoveryManifest manifest_;
  discoveryQueryModel model_;
  std::vector<discoveryFeatureEntry> features_;
  std::vector<discoveryBlockEntry> blocks_;
  discoveryFile postings_;
  discoveryFile projects_;
  std::map<std::uint32_t, std::vector<discoveryProject>> blockCache_;
};

Result<std::unique_ptr<discoveryReader>> openDiscoveryReader(const std::filesystem::path& indexDir);

}  // namespace orvanta
